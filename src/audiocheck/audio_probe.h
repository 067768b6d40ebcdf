#pragma once
// The audio of an MPEG stream, heard in a few short windows: damaged frames, the cut-off of
// the averaged spectrum and whether the file is a transcode (transcode_rule.h). Fed bytes of
// the stream in order, from any thread (each probe its own), in memory bounded by a piece fed,
// a few frames and one spectrum whatever the stream's length.
//
// The windows: three of two seconds, beginning at 20 %, 50 % and 80 % of the stream's bytes
// (its time, for a constant bit rate); the whole stream (up to seven seconds of it) when it
// plays 6.5 seconds or less. A
// window ends after two seconds of samples or when its bytes (the bytes of 2.5 seconds at the
// stream's mean rate, at least 16 KiB) are fed. The first two frames of a window, and of the
// run after a damaged frame, are decoded but not heard: their bit reservoir lay before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audiocheck/band_levels.h"
#include "audiocheck/mpeg_decoder.h"
#include "audiocheck/transcode_rule.h"

struct AudioProbeFindings {
  bool heard = false;              // frames were decoded in the windows
  std::uint32_t decodeErrors = 0;  // damaged frames in the windows (mpeg_decoder.h)
  std::int32_t cutoffHz = -1;      // CutoffHz of the averaged spectrum, -1 when there is none
  TranscodeVerdict transcode = TranscodeVerdict::kUnknown;
  std::int32_t bitrateKbps = 0;  // the mean of the frames heard
  std::int32_t sampleRateHz = 0;
  std::int16_t channels = 0;
  std::uint64_t framesDecoded = 0;
  std::uint64_t samplesHeard = 0;
  double meanSquare = 0;      // of the samples heard
  bool steepEdge = false;     // HasSteepEdge at the cut-off
  bool variableRate = false;  // the frames heard have more than one bit rate
  // The lowest cut-off the file was judged to need (ExpectedMinimumCutoffHz), 0 where none.
  std::int32_t expectedCutoffHz = 0;
};

struct ByteWindow {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // one past the last byte
};

// The windows of a stream of streamLength bytes playing durationSeconds (0 when not known:
// windows of 100,000 bytes, 2.5 seconds at 320 kbit/s, and the whole stream up to 300,000).
std::vector<ByteWindow> ProbeWindows(std::uint64_t streamLength, double durationSeconds);

class AudioProbe {
 public:
  // Starts a stream (its first byte is offset 0, ID3v2 tags in front included, the tags at
  // its end left out).
  void Begin(std::uint64_t streamLength, double durationSeconds);
  // The bytes of the stream from offset on; bytes outside the windows, and bytes before what
  // was fed already, are passed over. Feed is FeedAt at the end of what was fed.
  void FeedAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size);
  void Feed(const std::uint8_t* bytes, std::size_t size) { FeedAt(fed_, bytes, size); }
  // True when every window is done: no later byte is needed.
  bool Done() const { return window_ >= windows_.size(); }
  // The findings, valid until the next Begin. encoderLowpassHz: the lowpass the stream's
  // encoder wrote in its LAME tag (0 where there is none), which the verdict goes by then.
  const AudioProbeFindings& Finish(std::int32_t encoderLowpassHz = 0);

  const std::vector<ByteWindow>& Windows() const { return windows_; }

 private:
  static bool OnFrame(void* context, const DecodedFrame& frame);
  void EndWindow();

  MpegDecoder decoder_;
  AveragedSpectrum spectrum_;
  std::vector<ByteWindow> windows_;
  std::size_t window_ = 0;  // the window being fed
  bool windowStarted_ = false;
  bool seekingSync_ = false;  // no byte FFh fed yet in a window that is not the stream's start
  std::uint64_t fed_ = 0;     // the end of what was fed
  std::uint32_t framesInWindow_ = 0;
  std::uint64_t samplesInWindow_ = 0;
  std::uint64_t samplesWanted_ = 0;  // per window, 0 until the first frame gives the rate
  std::uint64_t bitrateSum_ = 0;     // of the frames heard
  std::uint64_t framesHeard_ = 0;
  std::int32_t firstBitrate_ = 0;  // of the frames heard
  std::uint32_t damagedBefore_ = 0;
  AudioProbeFindings findings_;
};
