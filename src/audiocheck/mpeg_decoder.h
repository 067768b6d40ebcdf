#pragma once
// Decoding MPEG audio with libmpg123 (Debian's libmpg123-dev, spoken to by mpeg_decoder.cpp
// alone): bytes fed in pieces, from anywhere in a stream, decoded frame by frame into mono
// samples (the channels mixed, full scale 1.0). A run starts with Restart; it is found
// wherever it begins, as three frames in a row of one stream (version, layer, sampling
// frequency), each beginning where the one before ends: the bytes before are no damage. From
// then on every frame must follow the one before it: a break (bytes mpg123 had to pass over,
// a frame it could not take or decode) is one damaged frame, and the run is found again behind
// it. A frame is handed on only once the next one is seen to follow it (the frame in front of
// a break took the break's bytes for its own and is not handed on), so the last frame of a run
// is never handed on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct DecodedFrame {
  const float* samples = nullptr;  // mono, full scale 1.0
  std::size_t count = 0;
  std::int32_t sampleRateHz = 0;
  std::int32_t bitrateKbps = 0;  // of this frame
  std::int16_t channels = 0;     // of the stream: 1 or 2
  std::uint32_t sinceBreak = 0;  // frames handed on since the run's start or its last break
};

class MpegDecoder {
 public:
  MpegDecoder();
  ~MpegDecoder();
  MpegDecoder(const MpegDecoder&) = delete;
  MpegDecoder& operator=(const MpegDecoder&) = delete;

  // Starts a new run (what was fed before is forgotten); false when mpg123 cannot.
  bool Restart();
  // Feeds the run's next bytes and decodes every frame they complete, handing each to
  // onFrame(context, frame); stops early when onFrame returns false.
  void Feed(const std::uint8_t* bytes, std::size_t size,
            bool (*onFrame)(void* context, const DecodedFrame& frame), void* context);

  // Damaged frames met since the decoder was made (see above).
  std::uint32_t DamagedFrames() const { return damaged_; }
  std::uint64_t Frames() const { return frames_; }
  bool Usable() const { return handle_ != nullptr; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  void Break();

  std::int64_t nextFrameAt_ = -1;  // where the next frame should begin, -1 before the first
  std::uint32_t signature_ = 0;    // the stream's header bits of the frame before
  bool locked_ = false;            // the run is found: frames are handed on, breaks counted
  std::uint32_t chain_ = 0;        // frames in a row while the run is being found
  bool holding_ = false;           // a decoded frame waits for the next one
  DecodedFrame held_;              // its facts; its samples in heldSamples_
  std::vector<float> heldSamples_;
  std::uint32_t sinceBreak_ = 0;
  std::uint32_t damaged_ = 0;
  std::uint64_t frames_ = 0;
};
