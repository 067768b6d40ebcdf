#include "mpeg/exact_analysis.h"

#include <algorithm>
#include <array>
#include <vector>

#include "mpeg/id3v2_tags.h"
#include "startup/byte_order.h"
#include "startup/globals.h"
#include "startup/rounding.h"

namespace {

constexpr std::size_t kCrcBytes = 2;
constexpr std::uint64_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000u;
// The tail read holds an APEv2 footer in front of an ID3v1 tag, and the last frames of a
// stream of up to 256 kbit/s (two of them to check the rate at the end): a listing's walk
// reads the last 1 KiB of each file ahead.
constexpr std::size_t kTailBytes = 1024;
// The first two windows are small; only a file with junk in front of its audio needs more.
constexpr std::size_t kSmallWindowBytes = 4096;
constexpr int kSmallWindows = 2;
// The longest frame with a bit rate: MPEG 2.5 Layer II at 160 kbit/s and 8 kHz, 2880 bytes
// and a padding byte. Free-format frames are taken up to the same length as the longest
// decoders accept.
constexpr std::size_t kLongestFrameBytes = 2881;
constexpr std::uint32_t kLongestFreeFormatBytes = 3456;
// Free-format headers whose frame length the search looks for, at most, in one file: each
// costs a scan of up to kLongestFreeFormatBytes, so junk full of such headers stays cheap.
constexpr int kMostFreeFormatSearches = 16;
// A frame found behind junk counts only with this many successors of its stream.
constexpr int kSuccessorsBehindJunk = 3;
// A walk keeps this many bytes ahead in its window: a frame and its successors to check.
constexpr std::size_t kWalkLookahead =
    (kSuccessorsBehindJunk + 1) * (kLongestFreeFormatBytes + 4) + kHeaderBytes;
// The Xing/Info and VBRI headers with their counts lie within a frame's first 54 bytes.
constexpr std::size_t kVbrHeaderReach = 64;
// An average above the highest bit rate of any layer (free format included) cannot be right.
constexpr double kHighestAverageKbits = 640;

// Version, layer and sampling frequency: what a stream's frames share.
constexpr std::uint32_t kStreamMask = 0xFFFE0C00u;
// The same with the bit rate index: what the frames of a free-format stream share.
constexpr std::uint32_t kFreeFormatMask = kStreamMask | 0xF000u;

// Sampling frequencies in Hz by version code (2.5, -, 2, 1) and frequency code, as the
// standard gives them.
// clang-format off
constexpr std::uint32_t kFrequencies[4][3] = {
  {11025, 12000,  8000},  // MPEG 2.5
  {    0,     0,     0},  // reserved
  {22050, 24000, 16000},  // MPEG-2
  {44100, 48000, 32000},  // MPEG-1
};
// clang-format on

struct FrameFacts {
  std::uint32_t versionCode = 0;
  std::uint32_t layer = 0;  // 1, 2 or 3
  std::uint32_t bitRateKbits = 0;
  std::uint32_t frequency = 0;
  std::uint32_t samplesPerFrame = 0;
  std::uint32_t lengthBytes = 0;
};

// Bytes of a frame per bit per second of its rate, times 1000 (the length of a frame at
// 1 kbit/s before rounding down); Layer I in 4-byte slots.
std::uint32_t LengthFactor(const FrameFacts& facts) {
  if (facts.layer == 1) {
    return 12;
  }
  return facts.layer == 3 && facts.versionCode != kMpeg1Code ? 72 : 144;
}

// Decodes header into facts and tells whether it starts a frame the stream can have: sync
// set, no reserved version or layer, a sampling frequency, a bit rate from the table (not
// the forbidden index) and a frame longer than its header. Free format (index 0) is a frame
// only of a stream whose frames are freeFormatBytes long without padding; with
// freeFormatBytes set, only free-format frames are.
bool DecodeFrame(std::uint32_t header, std::uint32_t freeFormatBytes, FrameFacts& facts) {
  if (HeaderFieldValue(header, kSync) != kSync.mask) {
    return false;
  }
  facts.versionCode = HeaderFieldValue(header, kVersionCode);
  const std::uint32_t layerCode = HeaderFieldValue(header, kLayerCode);
  const std::uint32_t bitrateIndex = HeaderFieldValue(header, kBitrateIndex);
  const std::uint32_t frequencyCode = HeaderFieldValue(header, kFrequencyCode);
  if (facts.versionCode == kReservedVersionCode || layerCode == 0 || bitrateIndex == 15 ||
      frequencyCode == 3 || (bitrateIndex == 0) != (freeFormatBytes > 0)) {
    return false;
  }
  facts.layer = 4 - layerCode;
  const int versionIndex = facts.versionCode == kMpeg1Code ? 0 : 1;
  facts.frequency = kFrequencies[facts.versionCode][frequencyCode];
  facts.samplesPerFrame =
      facts.layer == 1 ? 384 : (facts.layer == 3 && versionIndex == 1 ? 576 : 1152);
  const std::uint32_t padding = HeaderFieldValue(header, kPaddingBit);
  const std::uint32_t factor = LengthFactor(facts);
  if (bitrateIndex == 0) {
    // The rate whose frame length is the stream's, in whole kbit/s.
    const std::uint32_t slots = facts.layer == 1 ? freeFormatBytes / 4 : freeFormatBytes;
    facts.bitRateKbits = static_cast<std::uint32_t>(
        RoundHalfEven(static_cast<double>(slots) * facts.frequency / factor / 1000.0));
    facts.lengthBytes = freeFormatBytes + padding * (facts.layer == 1 ? 4 : 1);
    return facts.lengthBytes > kHeaderBytes;
  }
  facts.bitRateKbits = static_cast<std::uint32_t>(
      std::max<std::int16_t>(0, BitrateTable[versionIndex][facts.layer - 1][bitrateIndex]));
  if (facts.bitRateKbits == 0 || facts.frequency == 0) {
    return false;
  }
  const std::uint32_t bitsPerSecond = facts.bitRateKbits * 1000;
  // Frame lengths are cut to whole bytes (Layer I to whole 4-byte slots); padding adds one.
  if (facts.layer == 1) {
    facts.lengthBytes = (factor * bitsPerSecond / facts.frequency + padding) * 4;
  } else {
    facts.lengthBytes = factor * bitsPerSecond / facts.frequency + padding;
  }
  return facts.lengthBytes > kHeaderBytes;
}

bool DecodeUsableFrame(std::uint32_t header, FrameFacts& facts) {
  return DecodeFrame(header, 0, facts);
}

// The shortest frame of a stream: the lowest bit rate, no padding.
std::uint32_t ShortestFrameBytes(std::uint32_t header) {
  FrameFacts facts;
  const std::uint32_t lowest = (header & ~(0xFu << 12) & ~(1u << 9)) | (1u << 12);
  return DecodeUsableFrame(lowest, facts) ? facts.lengthBytes : 1;
}

bool HasText(const std::uint8_t* bytes, const char* text, std::size_t size) {
  return std::equal(bytes, bytes + size, reinterpret_cast<const std::uint8_t*>(text));
}

using Window = FileWindow;

void ReadWindow(platform::FileHandle& file, std::uint64_t offset, std::size_t size, Window& window,
                ExactStreamFacts& facts) {
  ReadFileWindow(file, offset, size, window);
  facts.readCount += 1;
}

// True when window holds the bytes from position up to want further on, or up to end.
bool HoldsAhead(const Window& window, std::uint64_t position, std::size_t want, std::uint64_t end) {
  if (!window.isRead || position < window.offset) {
    return false;
  }
  const std::uint64_t windowEnd = window.offset + window.bytes.size();
  return std::min<std::uint64_t>(position + want, end) <= windowEnd &&
         position + kHeaderBytes <= windowEnd;
}

enum class Chain { kYes, kNo, kNeedMore };

// Whether the frame at position (header, a frame of the stream) is followed by successors
// frames of the same stream that window holds, each starting where the one before ends; a
// chain ending exactly at audioEnd counts too when it has a successor, and with
// mayEndAtAudioEnd also a lone frame ending there; with cutByAudioEnd a frame cut short by it
// ends a chain too. kNeedMore when the window ends first.
Chain ChainsFrom(const Window& window, std::uint64_t position, std::uint32_t header,
                 std::uint32_t freeFormatBytes, std::uint64_t audioEnd, int successors,
                 bool mayEndAtAudioEnd, bool cutByAudioEnd = false) {
  const std::uint32_t mask = freeFormatBytes > 0 ? kFreeFormatMask : kStreamMask;
  std::uint64_t at = position;
  std::uint32_t current = header;
  for (int checked = 0;; ++checked) {
    FrameFacts frame;
    if (!DecodeFrame(current, freeFormatBytes, frame)) {
      return Chain::kNo;
    }
    const std::uint64_t next = at + frame.lengthBytes;
    if (next == audioEnd && (checked > 0 || mayEndAtAudioEnd)) {
      return Chain::kYes;
    }
    if (next > audioEnd && cutByAudioEnd) {
      return Chain::kYes;  // a frame cut short by the end of the audio
    }
    if (checked == successors) {
      return Chain::kYes;
    }
    if (next + kHeaderBytes > audioEnd) {
      return Chain::kNo;
    }
    if (!window.Covers(next, kHeaderBytes)) {
      return Chain::kNeedMore;
    }
    const std::uint32_t following = BigEndian32(window.At(next));
    if ((following & mask) != (header & mask)) {
      return Chain::kNo;
    }
    at = next;
    current = following;
  }
}

// For a free-format header at position: the frame length without padding that makes the next
// header of the stream follow it, checked over successors frames; kNeedMore when the window
// ends first.
Chain FreeFormatChain(const Window& window, std::uint64_t position, std::uint32_t header,
                      std::uint64_t audioEnd, int successors, std::uint32_t& freeFormatBytes) {
  const std::uint32_t padding = HeaderFieldValue(header, kPaddingBit);
  const std::uint32_t slot = HeaderFieldValue(header, kLayerCode) == 3 ? 4 : 1;  // Layer I
  for (std::uint64_t next = position + kHeaderBytes + 1;
       next <= position + kLongestFreeFormatBytes + slot; ++next) {
    if (next + kHeaderBytes > audioEnd) {
      return Chain::kNo;
    }
    if (!window.Covers(next, kHeaderBytes)) {
      return Chain::kNeedMore;
    }
    if ((BigEndian32(window.At(next)) & kFreeFormatMask) != (header & kFreeFormatMask)) {
      continue;
    }
    const std::uint64_t distance = next - position;
    if (distance <= padding * slot || (distance - padding * slot) % slot != 0) {
      continue;
    }
    const auto candidate = static_cast<std::uint32_t>(distance - padding * slot);
    const Chain chain =
        ChainsFrom(window, position, header, candidate, audioEnd, successors, false);
    if (chain == Chain::kYes) {
      freeFormatBytes = candidate;
      return chain;
    }
    if (chain == Chain::kNeedMore) {
      return chain;
    }
  }
  return Chain::kNo;
}

// Moves audioEnd in front of an ID3v1 tag and an APEv2 tag at the end of the file; the
// head window serves when it already holds the file's end.
// tail is left holding the bytes read at the end (isRead false when head served).
void FindTrailingTags(platform::FileHandle& file, std::uint64_t fileLength, const Window& head,
                      ExactStreamFacts& facts, Window& read) {
  facts.audioEnd = fileLength;
  const std::uint64_t available = fileLength - facts.audioStart;
  if (available < kApeFooterBytes) {
    return;
  }
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(kTailBytes, available));
  if (!head.Covers(fileLength - tailSize, tailSize)) {
    ReadWindow(file, fileLength - tailSize, tailSize, read, facts);
  }
  const Window& tail = read.isRead ? read : head;
  if (!tail.Covers(fileLength - tailSize, tailSize)) {
    return;
  }
  if (tailSize >= kTagBlockBytes && HasText(tail.At(fileLength - kTagBlockBytes), "TAG", 3)) {
    facts.hasId3v1 = 1;
    facts.audioEnd -= kTagBlockBytes;
  }
  if (!tail.Covers(facts.audioEnd - std::min(facts.audioEnd, kApeFooterBytes), kApeFooterBytes) ||
      facts.audioEnd - facts.audioStart < kApeFooterBytes) {
    return;
  }
  const std::uint8_t* footer = tail.At(facts.audioEnd - kApeFooterBytes);
  if (!HasText(footer, "APETAGEX", 8)) {
    return;
  }
  // The size counts the items and the footer; the header, when flagged, comes on top.
  const std::uint64_t size = LittleEndian32(footer + 12);
  const std::uint32_t flags = LittleEndian32(footer + 20);
  const std::uint64_t total = size + ((flags & kApeHasHeaderFlag) != 0 ? kApeFooterBytes : 0);
  if (size < kApeFooterBytes || total > facts.audioEnd - facts.audioStart) {
    return;  // a size that cannot be right: the bytes stay audio
  }
  facts.apeTagBytes = total;
  facts.audioEnd -= total;
}

// The first position from audioStart on holding a frame of a stream: right at audioStart a
// frame whose successor starts with a header of the same version, layer and frequency (or
// that ends exactly at audioEnd); further on, behind junk, one with three such successors.
// The first windows are small, the rest of the search reads kLongReadBytes at a time, to the
// end of the audio if need be. False when there is none.
bool FindFirstFrame(platform::FileHandle& file, Window& window, ExactStreamFacts& facts,
                    std::uint32_t& header) {
  int windowsRead = 1;
  int freeFormatSearches = 0;
  std::uint64_t position = facts.audioStart;
  while (position + kHeaderBytes <= facts.audioEnd) {
    Chain chain = Chain::kNeedMore;
    std::uint32_t freeFormatBytes = 0;
    if (window.Covers(position, kHeaderBytes)) {
      header = BigEndian32(window.At(position));
      const bool atStart = position == facts.audioStart;
      const int successors = atStart ? 1 : kSuccessorsBehindJunk;
      if (HeaderFieldValue(header, kSync) != kSync.mask) {
        chain = Chain::kNo;
      } else if (HeaderFieldValue(header, kBitrateIndex) == 0) {
        chain = freeFormatSearches < kMostFreeFormatSearches
                    ? FreeFormatChain(window, position, header, facts.audioEnd,
                                      kSuccessorsBehindJunk, freeFormatBytes)
                    : Chain::kNo;
        freeFormatSearches += chain == Chain::kNeedMore ? 0 : 1;
      } else {
        chain = ChainsFrom(window, position, header, 0, facts.audioEnd, successors, atStart);
      }
    }
    if (chain == Chain::kYes) {
      FrameFacts frame;
      DecodeFrame(header, freeFormatBytes, frame);
      facts.firstFrameOffset = position;
      facts.frameLengthBytes = frame.lengthBytes;
      facts.freeFormatBytes = freeFormatBytes;
      return true;
    }
    if (chain == Chain::kNo) {
      position += 1;
      continue;
    }
    // A long window read at this very position that still falls short: the file is shorter
    // than it was measured.
    if (window.isRead && window.offset == position && window.bytes.size() >= kLongReadBytes) {
      return false;
    }
    const bool again = window.isRead && window.offset == position;
    const std::size_t size =
        windowsRead < kSmallWindows && !again ? kSmallWindowBytes : kLongReadBytes;
    const auto left = static_cast<std::size_t>(
        std::min<std::uint64_t>(facts.audioEnd - position, kLongReadBytes));
    ReadWindow(file, position, std::min(size, left), window, facts);
    windowsRead += 1;
    if (!window.Covers(position, kHeaderBytes)) {
      return false;
    }
  }
  return false;
}

// The most bytes a walk passes over between two frames of its stream before it takes the rest
// of the file for no audio of it: damage and junk inside a stream are kilobytes, and a sparse
// file's hole would otherwise be searched byte by byte to its end.
constexpr std::uint64_t kMostBytesBetweenFrames = 1024 * 1024;

// Whole frames of one stream counted header to header.
struct FrameCount {
  std::uint64_t frames = 0;
  std::uint64_t bytes = 0;
  bool variableRate = false;
};

// Counts the whole frames of the stream of streamHeader from `from` to audioEnd, each by the
// length its own header gives, in reads of kLongReadBytes; a frame cut short by audioEnd is
// not counted. Bytes that are no frame of the stream are passed over up to the next frame
// with three successors, at most kMostBytesBetweenFrames of them in a row.
FrameCount WalkFrames(platform::FileHandle& file, std::uint64_t from, std::uint64_t audioEnd,
                      std::uint32_t streamHeader, std::uint32_t freeFormatBytes,
                      ExactStreamFacts& facts) {
  FrameCount count;
  Window window;
  const std::uint32_t mask = freeFormatBytes > 0 ? kFreeFormatMask : kStreamMask;
  const std::uint32_t firstRate = HeaderFieldValue(streamHeader, kBitrateIndex);
  bool inStep = true;
  std::uint64_t bytesOutOfStep = 0;
  std::uint64_t position = from;
  while (position + kHeaderBytes <= audioEnd) {
    if (!HoldsAhead(window, position, kWalkLookahead, audioEnd)) {
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(audioEnd - position, kLongReadBytes));
      ReadWindow(file, position, size, window, facts);
      if (!window.Covers(position, kHeaderBytes)) {
        break;  // the file is shorter than it was measured
      }
    }
    const std::uint32_t header = BigEndian32(window.At(position));
    FrameFacts frame;
    const bool ofStream =
        (header & mask) == (streamHeader & mask) && DecodeFrame(header, freeFormatBytes, frame);
    if (ofStream && !inStep) {
      inStep = ChainsFrom(window, position, header, freeFormatBytes, audioEnd,
                          kSuccessorsBehindJunk, false) == Chain::kYes;
    }
    if (!ofStream || !inStep) {
      inStep = false;
      position += 1;
      if (++bytesOutOfStep > kMostBytesBetweenFrames) {
        break;  // no stream goes on behind that much: the rest is no audio of it
      }
      continue;
    }
    bytesOutOfStep = 0;
    if (frame.lengthBytes > audioEnd - position) {
      break;  // the last frame, cut short
    }
    count.frames += 1;
    count.bytes += frame.lengthBytes;
    if (HeaderFieldValue(header, kBitrateIndex) != firstRate) {
      count.variableRate = true;
    }
    position += frame.lengthBytes;
  }
  facts.walked = true;
  facts.walkedFrames = count.frames;
  facts.variableRate = facts.variableRate || count.variableRate;
  return count;
}

// Playing time, frames and average bit rate of info from a walk's count.
void TakeFrameCount(const FrameCount& count, const FrameFacts& frame, MpegHeaderInfo& info) {
  const double seconds = static_cast<double>(count.frames) * frame.samplesPerFrame /
                         static_cast<double>(frame.frequency);
  info.length = static_cast<float>(seconds);
  info.frames =
      static_cast<std::int32_t>(std::min(static_cast<double>(count.frames), 2147483647.0));
  if (seconds > 0) {
    info.bitRate = static_cast<std::int16_t>(
        RoundHalfEven(static_cast<double>(count.bytes) * 8 / seconds / 1000));
  }
}

// Whether the frames of window from position on (as far as it holds them, up to audioEnd) all
// have the bit rate index of streamHeader; the first frame of the stream in the window is
// looked for when position is not at one (a sample inside the audio).
bool FramesShareRate(const Window& window, std::uint64_t position, std::uint64_t audioEnd,
                     std::uint32_t streamHeader, bool search, bool* lastCutShort = nullptr) {
  const std::uint64_t windowEnd = std::min(window.offset + window.bytes.size(), audioEnd);
  if (search) {
    while (position + kHeaderBytes <= windowEnd) {
      const std::uint32_t header = BigEndian32(window.At(position));
      // A frame that ends the audio exactly counts on its own: the tail holds one or two.
      if ((header & kStreamMask) == (streamHeader & kStreamMask) &&
          ChainsFrom(window, position, header, 0, audioEnd, kSuccessorsBehindJunk, true, true) ==
              Chain::kYes) {
        break;
      }
      position += 1;
    }
  }
  const std::uint32_t rate = HeaderFieldValue(streamHeader, kBitrateIndex);
  while (position + kHeaderBytes <= windowEnd) {
    const std::uint32_t header = BigEndian32(window.At(position));
    FrameFacts frame;
    if ((header & kStreamMask) != (streamHeader & kStreamMask) ||
        !DecodeUsableFrame(header, frame)) {
      break;
    }
    if (HeaderFieldValue(header, kBitrateIndex) != rate) {
      return false;
    }
    if (lastCutShort != nullptr && frame.lengthBytes > audioEnd - position) {
      *lastCutShort = true;
    }
    position += frame.lengthBytes;
  }
  return true;
}

// True when the frames from the one at `from` (header) on may have other bit rates than it, or
// the last of them is cut short, so that only a walk counts them: the frames the head window
// holds differ, or those the tail window holds at the end of the audio (where a stream of one
// rate has frames of that rate too) differ or end in a cut frame. Nothing more is read.
bool RateMayVary(const Window& head, const Window& tail, std::uint64_t from, std::uint32_t header,
                 const ExactStreamFacts& facts) {
  bool lastCutShort = false;
  if (!head.Covers(from, kHeaderBytes) ||
      !FramesShareRate(head, from, facts.audioEnd, header, false, &lastCutShort) || lastCutShort) {
    return true;
  }
  const Window& end = tail.isRead ? tail : head;
  if (!end.isRead || end.offset + end.bytes.size() < facts.audioEnd) {
    return false;
  }
  const std::uint64_t tailStart = std::max(from, end.offset);
  if (tailStart >= facts.audioEnd ||
      head.Covers(tailStart, static_cast<std::size_t>(facts.audioEnd - tailStart))) {
    return false;  // the head window held those frames already
  }
  return !FramesShareRate(end, tailStart, facts.audioEnd, header, true, &lastCutShort) ||
         lastCutShort;
}

// Fills info from the first frame, the tags and a usable Xing/Info or VBRI header, else from
// a walk over the frames or the data over the bit rate.
void FillExactValues(platform::FileHandle& file, std::uint32_t header, Window& window,
                     const Window& tail, MpegHeaderInfo& info, ExactStreamFacts& facts) {
  FrameFacts frame;
  DecodeFrame(header, facts.freeFormatBytes, frame);
  const std::uint64_t dataLength = facts.audioEnd - facts.firstFrameOffset;
  info.valid = 1;
  info.dataLength = dataLength;
  info.hasTag = (facts.hasId3v1 == 1 || facts.apeTagBytes > 0 || facts.id3v2Tags > 0) ? 1 : 0;
  DecodeHeaderFields(header, info);
  // The stream's own frame size and bit rate (free format has none in its header).
  info.frameSize = static_cast<std::int16_t>(frame.lengthBytes - kHeaderBytes);
  info.bitRate = static_cast<std::int16_t>(frame.bitRateKbits);
  info.variableRate = 0;

  if (facts.freeFormatBytes == 0 &&
      TakeVbrHeader(file, window, header, facts.firstFrameOffset, facts.audioEnd, info, facts)) {
    info.firstFrames = info.frames;
    return;
  }
  // A VBR header whose counts were not believed stands in a frame that is no audio either.
  std::uint64_t audioFrom = facts.firstFrameOffset;
  std::uint32_t audioHeader = header;
  const std::uint64_t second = facts.firstFrameOffset + facts.frameLengthBytes;
  if (facts.freeFormatBytes > 0 && window.Covers(facts.firstFrameOffset, kVbrHeaderReach)) {
    facts.vbr = ReadVbrHeader(window.At(facts.firstFrameOffset),
                              std::min<std::size_t>(frame.lengthBytes, kVbrHeaderReach));
  }
  if (facts.vbr.kind != VbrHeaderKind::kNone && window.Covers(second, kHeaderBytes)) {
    FrameFacts following;
    const std::uint32_t followingHeader = BigEndian32(window.At(second));
    if ((followingHeader & kStreamMask) == (header & kStreamMask) &&
        DecodeFrame(followingHeader, facts.freeFormatBytes, following)) {
      audioFrom = second;
      audioHeader = followingHeader;
    }
  }
  if (facts.freeFormatBytes > 0 || RateMayVary(window, tail, audioFrom, audioHeader, facts)) {
    const FrameCount count =
        WalkFrames(file, audioFrom, facts.audioEnd, audioHeader, facts.freeFormatBytes, facts);
    TakeFrameCount(count, frame, info);
    info.variableRate = count.variableRate ? 1 : 0;
  } else {
    FrameFacts audioFrame;
    if (DecodeUsableFrame(audioHeader, audioFrame)) {
      info.bitRate = static_cast<std::int16_t>(audioFrame.bitRateKbits);
    }
    const double seconds = static_cast<double>(dataLength) / (125.0 * info.bitRate);
    info.length = static_cast<float>(seconds);
    const double frameCount = seconds * frame.frequency / frame.samplesPerFrame;
    info.frames = static_cast<std::int32_t>(std::min(RoundHalfEven(frameCount), 2147483647.0));
  }
  if (facts.vbr.kind == VbrHeaderKind::kXing || facts.vbr.kind == VbrHeaderKind::kVbri) {
    info.variableRate = 1;
  }
  info.firstFrames = info.frames;
}

}  // namespace

bool TakeVbrHeader(platform::FileHandle& file, FileWindow& window, std::uint32_t header,
                   std::uint64_t firstFrame, std::uint64_t audioEnd, MpegHeaderInfo& info,
                   ExactStreamFacts& facts) {
  // A free-format frame's length is not in its header: the counts alone serve.
  const bool freeFormat = HeaderFieldValue(header, kBitrateIndex) == 0;
  FrameFacts frame;
  if (!DecodeFrame(header, freeFormat ? kLongestFreeFormatBytes : 0, frame) || frame.layer != 3 ||
      firstFrame >= audioEnd) {
    return false;
  }
  const std::uint64_t dataLength = audioEnd - firstFrame;
  const std::size_t frameBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(frame.lengthBytes, dataLength));
  const std::size_t reach = std::min(frameBytes, kVbrHeaderReach);
  if (!window.Covers(firstFrame, reach)) {
    ReadWindow(file, firstFrame,
               static_cast<std::size_t>(std::min<std::uint64_t>(kSmallWindowBytes, dataLength)),
               window, facts);
    if (!window.Covers(firstFrame, reach)) {
      return false;
    }
  }
  facts.vbr = ReadVbrHeader(window.At(firstFrame), reach);
  if (facts.vbr.kind == VbrHeaderKind::kNone) {
    return false;
  }
  // An Info frame may be written at a higher rate than the stream's (a 16-32 kbit/s MPEG-2
  // frame is too short to hold it): the constant rate is that of the frame behind it.
  std::uint32_t streamKbits = frame.bitRateKbits;
  const std::uint64_t secondFrame = firstFrame + frame.lengthBytes;
  if (facts.vbr.kind == VbrHeaderKind::kInfo && !freeFormat &&
      secondFrame + kHeaderBytes <= audioEnd) {
    std::array<std::uint8_t, kHeaderBytes> bytes{};
    bool have = false;
    if (window.Covers(secondFrame, kHeaderBytes)) {
      std::copy_n(window.At(secondFrame), kHeaderBytes, bytes.begin());
      have = true;
    } else {
      std::size_t bytesRead = 0;
      platform::RequireOk(
          platform::ReadAt(file, secondFrame, bytes.data(), kHeaderBytes, bytesRead), file.path);
      facts.readCount += 1;
      have = bytesRead == kHeaderBytes;
    }
    FrameFacts following;
    const std::uint32_t followingHeader = BigEndian32(bytes.data());
    if (have && DecodeUsableFrame(followingHeader, following) &&
        (followingHeader & kStreamMask) == (header & kStreamMask)) {
      streamKbits = following.bitRateKbits;
    }
  }

  // A count of 0, one beyond the record's 32-bit signed frame count (years of audio), or more
  // frames than the data could hold even at the lowest bit rate, is not believed; nor an
  // average outside every layer's bit rates.
  const double frequency = frame.frequency;
  const double frames = facts.vbr.frames;
  const bool cutShort = facts.vbr.bytes > dataLength;
  if (facts.vbr.frames == 0 || facts.vbr.frames > 0x7FFFFFFFu ||
      (freeFormat && (cutShort || facts.vbr.bytes == 0)) ||
      (!cutShort && frames * ShortestFrameBytes(header) > static_cast<double>(dataLength))) {
    return false;
  }
  const double streamSeconds = frames * frame.samplesPerFrame / frequency;
  double streamBytes = facts.vbr.bytes > 0 ? facts.vbr.bytes : static_cast<double>(dataLength);
  if (freeFormat) {
    // The average of the audio frames, as the walk of -Exact counts them: the byte count less
    // the header's frame, whose length is the distance to the next header.
    std::uint32_t freeFormatBytes = 0;
    if (FreeFormatChain(window, firstFrame, header, audioEnd, 1, freeFormatBytes) != Chain::kYes ||
        facts.vbr.bytes <= freeFormatBytes) {
      return false;
    }
    const std::uint32_t padding = HeaderFieldValue(header, kPaddingBit);
    streamBytes -= freeFormatBytes + padding;
  }
  const double averageKbits = streamBytes * 8 / streamSeconds / 1000;
  if (averageKbits < 1 || averageKbits > kHighestAverageKbits) {
    return false;
  }
  facts.usedVbrHeader = true;
  const bool variable = facts.vbr.kind != VbrHeaderKind::kInfo;
  info.variableRate = variable ? 1 : 0;
  if (cutShort) {
    // A byte count above the bytes present is a file cut short: the header describes the
    // whole stream, of which the frames present are counted (the header's frame is none).
    const FrameCount count = WalkFrames(file, secondFrame, audioEnd, header, 0, facts);
    TakeFrameCount(count, frame, info);
    if (!variable) {
      info.bitRate = static_cast<std::int16_t>(streamKbits);
    }
    return true;
  }
  info.frames = static_cast<std::int32_t>(facts.vbr.frames);
  // "Info" marks a constant bit rate: the stream's rate is the exact one (free format has it
  // in no header: the average).
  info.bitRate =
      static_cast<std::int16_t>(variable || freeFormat ? RoundHalfEven(averageKbits) : streamKbits);
  info.length = static_cast<float>(streamSeconds);
  return true;
}

bool IsUsableFrameHeader(std::uint32_t header, std::uint32_t& frameLengthBytes) {
  FrameFacts facts;
  if (!DecodeUsableFrame(header, facts)) {
    return false;
  }
  frameLengthBytes = facts.lengthBytes;
  return true;
}

std::int32_t ActualSampleRate(std::uint32_t header) {
  const std::uint32_t versionCode = HeaderFieldValue(header, kVersionCode);
  const std::uint32_t frequencyCode = HeaderFieldValue(header, kFrequencyCode);
  if (frequencyCode == 3) {
    return 0;
  }
  return static_cast<std::int32_t>(kFrequencies[versionCode][frequencyCode]);
}

VbrHeader ReadVbrHeader(const std::uint8_t* frame, std::size_t frameSize) {
  VbrHeader result;
  if (frameSize < kHeaderBytes) {
    return result;
  }
  const std::uint32_t header = BigEndian32(frame);
  FrameFacts facts;
  // A free-format frame (no bit rate in its header) may hold one too.
  const bool freeFormat = HeaderFieldValue(header, kBitrateIndex) == 0;
  if (!DecodeFrame(header, freeFormat ? kLongestFreeFormatBytes : 0, facts) || facts.layer != 3) {
    return result;
  }
  // Xing/Info stands behind the side information: 32 or 17 bytes for MPEG-1 stereo or mono,
  // 17 or 9 for MPEG-2 and 2.5.
  const bool mono = HeaderFieldValue(header, kModeCode) == kMonoModeCode;
  const bool mpeg1 = facts.versionCode == kMpeg1Code;
  const std::size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  // Behind a CRC the header belongs 2 bytes further on; lame writes it where it would stand
  // without one, so a protected frame is looked at in both places.
  const bool hasCrc = HeaderFieldValue(header, kProtectionBit) == 0;
  const std::size_t plainOffset = kHeaderBytes + sideInfo;
  for (const std::size_t xing : {plainOffset + (hasCrc ? kCrcBytes : 0), plainOffset}) {
    // "Xing"/"Info", flags (1 frames, 2 bytes, 4 table, 8 quality), then the flagged counts.
    if (xing + 8 <= frameSize &&
        (HasText(frame + xing, "Xing", 4) || HasText(frame + xing, "Info", 4))) {
      const VbrHeaderKind kind = frame[xing] == 'X' ? VbrHeaderKind::kXing : VbrHeaderKind::kInfo;
      const std::uint32_t flags = BigEndian32(frame + xing + 4);
      std::size_t at = xing + 8;
      std::uint32_t frames = 0;
      std::uint32_t bytes = 0;
      if ((flags & 1) != 0) {
        if (at + 4 > frameSize) {
          return result;
        }
        frames = BigEndian32(frame + at);
        at += 4;
      }
      if ((flags & 2) != 0) {
        if (at + 4 > frameSize) {
          return result;
        }
        bytes = BigEndian32(frame + at);
      }
      result.kind = kind;
      result.frames = frames;
      result.bytes = bytes;
      return result;
    }
    if (!hasCrc) {
      break;
    }
  }
  // VBRI stands 32 bytes behind the header: "VBRI", version, delay, quality (2 bytes each),
  // bytes, frames (4 each).
  constexpr std::size_t kVbri = kHeaderBytes + 32;
  if (kVbri + 18 <= frameSize && HasText(frame + kVbri, "VBRI", 4)) {
    result.kind = VbrHeaderKind::kVbri;
    result.bytes = BigEndian32(frame + kVbri + 10);
    result.frames = BigEndian32(frame + kVbri + 14);
  }
  return result;
}

void ExamineMpegStream(platform::FileHandle& file, MpegHeaderInfo& info, ExactStreamFacts& facts,
                       std::uint64_t dataEnd) {
  std::uint64_t start = 0;
  platform::RequireOk(platform::PositionOf(file, start), file.path);
  std::uint64_t fileLength = 0;
  platform::RequireOk(platform::LengthOf(file, fileLength), file.path);
  fileLength = std::min(fileLength, dataEnd);
  facts.audioEnd = fileLength;
  facts.audioStart = start;
  if (start >= fileLength || fileLength - start < kHeaderBytes) {
    facts.audioStart = std::min(start, fileLength);
    facts.tooShort = true;
    return;
  }

  Window window;
  const LeadingTags tags = SkipId3v2Tags(file, start, fileLength, window);
  facts.readCount += tags.readCount;
  facts.id3v2Tags = tags.count;
  facts.audioStart = tags.audioStart;
  if (tags.runsPastEnd || tags.audioStart >= fileLength) {
    facts.audioEnd = fileLength;  // the tags claim the rest of the file: no audio
    return;
  }

  Window tail;
  FindTrailingTags(file, fileLength, window, facts, tail);
  std::uint32_t header = 0;
  if (FindFirstFrame(file, window, facts, header)) {
    FillExactValues(file, header, window, tail, info, facts);
  }
}

void AnalyzeFrameHeaderExact(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t show,
                             std::uint64_t dataEnd, ExactStreamFacts* factsOut) {
  ExactStreamFacts facts;
  ExamineMpegStream(file, info, facts, dataEnd);
  if (factsOut != nullptr) {
    *factsOut = facts;
  }
  if (info.valid != 1 && facts.tooShort) {
    return;  // fewer than 4 bytes at the start position: nothing to show, as without -Exact
  }
  ReportHeader(info, show);
}
