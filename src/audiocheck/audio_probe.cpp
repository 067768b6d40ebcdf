/*
 * Hears a few byte windows of an MPEG stream and turns them into findings. Begin lays the windows
 * out, FeedAt passes the bytes that fall inside them to the decoder, and the decoder hands frames
 * to OnFrame, which adds them to the averaged spectrum. Begin comes first, bytes go in by rising
 * offset, and Finish closes the windows left over and judges the result. The decoder is restarted
 * for each window fed, while the spectrum and the frame sums run on across the windows.
 */
#include "audiocheck/audio_probe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kWindowSeconds = 2.0;
// Longer than the two seconds to be heard, since finding the frame chain and the frames passed
// over use up bytes before the first sample counts.
constexpr double kWindowByteSeconds = 2.5;
constexpr double kWholeStreamSeconds = 6.5;
constexpr std::array<double, 3> kWindowStarts = {0.2, 0.5, 0.8};
constexpr std::uint64_t kLeastWindowBytes = 16 * 1024;
constexpr std::uint64_t kUnknownRateWindowBytes = 100000;  // 2.5 s at 320 kbit/s
constexpr std::uint32_t kFramesNotHeard = 2;
// The whole stream, when it is short, is heard for no more than this.
constexpr double kMostSecondsHeard = 3 * kWindowSeconds + 1.0;

}  // namespace

std::vector<ByteWindow> ProbeWindows(std::uint64_t streamLength, double durationSeconds) {
  if (streamLength == 0) {
    return {};
  }
  const bool shortStream = durationSeconds > 0
                               ? durationSeconds <= kWholeStreamSeconds
                               : streamLength <= kWindowStarts.size() * kUnknownRateWindowBytes;
  if (shortStream) {
    return {ByteWindow{0, streamLength}};
  }
  std::uint64_t windowBytes = kUnknownRateWindowBytes;
  if (durationSeconds > 0) {
    windowBytes = static_cast<std::uint64_t>(
        std::ceil(static_cast<double>(streamLength) * kWindowByteSeconds / durationSeconds));
  }
  // At 8 kbit/s 2.5 seconds are only 2,500 bytes, which this raises to 16,384.
  windowBytes = std::max(windowBytes, kLeastWindowBytes);
  std::vector<ByteWindow> windows;
  for (double share : kWindowStarts) {
    const auto start = static_cast<std::uint64_t>(static_cast<double>(streamLength) * share);
    const std::uint64_t end = std::min(streamLength, start + windowBytes);
    // Windows of 2.5 seconds overlap in streams under about 8.3 seconds: at 7 seconds they begin
    // at 1.4, 3.5 and 5.6 and become one, from 1.4 to the end. Merging keeps the list in order and
    // free of overlaps, as FeedAt needs.
    if (!windows.empty() && start < windows.back().end) {
      windows.back().end = end;  // a short stream: the windows run into one another
    } else if (start < end) {
      windows.push_back({start, end});
    }
  }
  return windows;
}

void AudioProbe::Begin(std::uint64_t streamLength, double durationSeconds) {
  windows_ = ProbeWindows(streamLength, durationSeconds);
#ifdef SORBATIX_BENCH_NO_DECODING
  windows_.clear();  // the bench's build without decoding (src/CMakeLists.txt): nothing heard
#endif
  window_ = 0;
  windowStarted_ = false;
  fed_ = 0;
  framesInWindow_ = 0;
  samplesInWindow_ = 0;
  samplesWanted_ = 0;
  bitrateSum_ = 0;
  framesHeard_ = 0;
  firstBitrate_ = 0;
  // Restart leaves the decoder's damage count standing, so Finish subtracts this value to get the
  // stream's own.
  damagedBefore_ = decoder_.DamagedFrames();
  findings_ = AudioProbeFindings{};
  spectrum_.Clear();
}

void AudioProbe::FeedAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t at = offset;
  const std::uint64_t end = offset + size;
  if (at < fed_) {
    at = fed_;  // bytes fed already
  }
  while (at < end && window_ < windows_.size()) {
    const ByteWindow& window = windows_[window_];
    if (at >= window.end) {
      EndWindow();
      continue;
    }
    // The windows are in rising order, so a piece that ends before this one holds nothing for
    // later ones either.
    if (end <= window.start) {
      break;
    }
    at = std::max(at, window.start);
    if (!windowStarted_) {
      if (!decoder_.Restart()) {
        windows_.clear();  // mpg123 unusable: nothing heard
        break;
      }
      windowStarted_ = true;
      seekingSync_ = window.start > 0;
      framesInWindow_ = 0;
      samplesInWindow_ = 0;
    }
    std::uint64_t take = std::min(end, window.end) - at;
    if (seekingSync_) {
      // Inside a stream no header begins before a byte FFh: the bytes up to the window's first
      // one need no decoder (a window in a run of zeros costs a search for one byte).
      const std::uint8_t* from = bytes + (at - offset);
      const void* sync = std::memchr(from, 0xFF, static_cast<std::size_t>(take));
      const std::uint64_t skipped =
          sync == nullptr
              ? take
              : static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(sync) - from);
      at += skipped;
      take -= skipped;
      // With no FFh found, take is now 0, the decoder's Feed returns at once, and the search goes
      // on in the next piece.
      seekingSync_ = sync == nullptr;
    }
    decoder_.Feed(bytes + (at - offset), static_cast<std::size_t>(take), OnFrame, this);
    at += take;
    // samplesWanted_ is 0 until a frame has been handed on; without that test 0 >= 0 would end the
    // window before anything was heard.
    if (at >= window.end || (samplesWanted_ > 0 && samplesInWindow_ >= samplesWanted_)) {
      EndWindow();
    }
  }
  fed_ = std::max(fed_, end);
}

bool AudioProbe::OnFrame(void* context, const DecodedFrame& frame) {
  auto& probe = *static_cast<AudioProbe*>(context);
  AudioProbeFindings& findings = probe.findings_;
  ++findings.framesDecoded;
  // The first frame handed on sets the rate for the whole stream, though it is not heard itself:
  // its sinceBreak is 0.
  if (findings.sampleRateHz == 0) {
    findings.sampleRateHz = frame.sampleRateHz;
    findings.channels = frame.channels;
    const bool whole = probe.windows_.size() == 1 && probe.windows_[0].start == 0;
    probe.samplesWanted_ = static_cast<std::uint64_t>((whole ? kMostSecondsHeard : kWindowSeconds) *
                                                      frame.sampleRateHz);
  }
  ++probe.framesInWindow_;
  if (frame.sinceBreak == 0) {
    probe.spectrum_.EndRun();  // no block spans a break: its step would sound in every band
  }
  if (frame.sinceBreak < kFramesNotHeard || frame.sampleRateHz != findings.sampleRateHz) {
    return true;  // its reservoir lay before the window or a break; or another stream's
  }
  // A negative rate counts as 0, as the cast would turn it into a huge unsigned number.
  probe.bitrateSum_ += static_cast<std::uint64_t>(std::max(0, frame.bitrateKbps));
  if (probe.framesHeard_ == 0) {
    probe.firstBitrate_ = frame.bitrateKbps;
  } else if (frame.bitrateKbps != probe.firstBitrate_) {
    findings.variableRate = true;
  }
  ++probe.framesHeard_;
  probe.spectrum_.Add(frame.samples, frame.count);
  probe.samplesInWindow_ += frame.count;
  findings.samplesHeard += frame.count;
  // False makes the decoder's Feed return early. At 44,100 Hz a window wants 88,200 samples, so
  // with frames of 1,152 the 77th one heard ends it.
  return probe.samplesInWindow_ < probe.samplesWanted_;
}

void AudioProbe::EndWindow() {
  spectrum_.EndRun();
  windowStarted_ = false;
  ++window_;
}

const AudioProbeFindings& AudioProbe::Finish(std::int32_t encoderLowpassHz) {
  while (window_ < windows_.size()) {
    EndWindow();
  }
  findings_.decodeErrors = decoder_.DamagedFrames() - damagedBefore_;
  // Frames alone are not enough: fewer than 4,096 samples in a row leave no block, and then the
  // verdict stays kUnknown while the damage count still stands.
  findings_.heard = framesHeard_ > 0 && spectrum_.Blocks() > 0;
  if (!findings_.heard) {
    return findings_;
  }
  findings_.bitrateKbps = static_cast<std::int32_t>(bitrateSum_ / framesHeard_);
  findings_.meanSquare = spectrum_.MeanSquare();
  const std::vector<double> levels = spectrum_.BandLevelsDb(findings_.sampleRateHz);
  // Silence has no cut-off: every band is as empty as every other.
  findings_.cutoffHz = findings_.meanSquare < kSilenceMeanSquare ? -1 : CutoffHz(levels);
  TranscodeFacts facts;
  facts.bitrateKbps = findings_.bitrateKbps;
  facts.sampleRateHz = findings_.sampleRateHz;
  facts.channels = findings_.channels;
  facts.meanSquare = findings_.meanSquare;
  facts.cutoffHz = findings_.cutoffHz;
  facts.steepEdge = HasSteepEdge(levels, findings_.cutoffHz);
  facts.encoderLowpassHz = encoderLowpassHz;
  facts.variableRate = findings_.variableRate;
  findings_.steepEdge = facts.steepEdge;
  findings_.expectedCutoffHz =
      ExpectedMinimumCutoffHz(facts.bitrateKbps, facts.sampleRateHz, encoderLowpassHz);
  findings_.transcode = JudgeTranscode(facts);
  return findings_;
}
