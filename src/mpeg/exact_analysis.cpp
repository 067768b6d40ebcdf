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
// The tail read holds an APEv2 footer in front of an ID3v1 tag.
constexpr std::size_t kTailBytes = kTagBlockBytes + kApeFooterBytes;
// The first two windows are small; only a file with junk in front of its audio needs a third
// one over the rest of the search span.
constexpr std::size_t kSmallWindowBytes = 4096;
constexpr int kSmallWindows = 2;
// The longest frame: MPEG 2.5 Layer II at 160 kbit/s and 8 kHz, 2880 bytes and a padding byte.
constexpr std::size_t kLongestFrameBytes = 2881;
// An average above the highest bit rate of any layer (free format included) cannot be right.
constexpr double kHighestAverageKbits = 640;

// Version, layer and sampling frequency: what a stream's frames share.
constexpr std::uint32_t kStreamMask = 0xFFFE0C00u;

// Sampling frequencies in Hz by version code (2.5, -, 2, 1) and frequency code, as the
// standard gives them. The plain analysis reads SampleRateTable instead, which knows one
// MPEG 2.5 rate only and reads the reserved code 3 as the next row's first rate.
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

// Decodes header into facts and tells whether it starts a frame the stream can have: sync
// set, no reserved version or layer, a bit rate from the table (neither free format nor the
// forbidden index), a sampling frequency, and a frame longer than its header.
bool DecodeUsableFrame(std::uint32_t header, FrameFacts& facts) {
  if (HeaderFieldValue(header, kSync) != kSync.mask) {
    return false;
  }
  facts.versionCode = HeaderFieldValue(header, kVersionCode);
  const std::uint32_t layerCode = HeaderFieldValue(header, kLayerCode);
  const std::uint32_t bitrateIndex = HeaderFieldValue(header, kBitrateIndex);
  const std::uint32_t frequencyCode = HeaderFieldValue(header, kFrequencyCode);
  if (facts.versionCode == kReservedVersionCode || layerCode == 0 || bitrateIndex == 0 ||
      bitrateIndex == 15 || frequencyCode == 3) {
    return false;
  }
  facts.layer = 4 - layerCode;
  const int versionIndex = facts.versionCode == kMpeg1Code ? 0 : 1;
  facts.bitRateKbits = static_cast<std::uint32_t>(
      std::max<std::int16_t>(0, BitrateTable[versionIndex][facts.layer - 1][bitrateIndex]));
  facts.frequency = kFrequencies[facts.versionCode][frequencyCode];
  if (facts.bitRateKbits == 0 || facts.frequency == 0) {
    return false;
  }
  const std::uint32_t padding = HeaderFieldValue(header, kPaddingBit);
  const std::uint32_t bitsPerSecond = facts.bitRateKbits * 1000;
  // Frame lengths are cut to whole bytes (Layer I to whole 4-byte slots); padding adds one.
  if (facts.layer == 1) {
    facts.samplesPerFrame = 384;
    facts.lengthBytes = (12 * bitsPerSecond / facts.frequency + padding) * 4;
  } else if (facts.layer == 2) {
    facts.samplesPerFrame = 1152;
    facts.lengthBytes = 144 * bitsPerSecond / facts.frequency + padding;
  } else if (versionIndex == 0) {
    facts.samplesPerFrame = 1152;
    facts.lengthBytes = 144 * bitsPerSecond / facts.frequency + padding;
  } else {
    // MPEG-2 and 2.5 Layer III frames hold 576 samples.
    facts.samplesPerFrame = 576;
    facts.lengthBytes = 72 * bitsPerSecond / facts.frequency + padding;
  }
  return facts.lengthBytes > kHeaderBytes;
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

// Moves audioEnd in front of an ID3v1 tag and an APEv2 tag at the end of the file; the
// head window serves when it already holds the file's end.
void FindTrailingTags(platform::FileHandle& file, std::uint64_t fileLength, const Window& head,
                      ExactStreamFacts& facts) {
  facts.audioEnd = fileLength;
  const std::uint64_t available = fileLength - facts.audioStart;
  if (available < kApeFooterBytes) {
    return;
  }
  const std::size_t tailSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(kTailBytes, available));
  Window read;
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

// The first position in [audioStart, audioStart + span) holding a frame whose successor
// starts with a header of the same version, layer and frequency (or a frame at audioStart
// that ends exactly at audioEnd); false when there is none.
bool FindFirstFrame(platform::FileHandle& file, Window& window, ExactStreamFacts& facts,
                    std::uint32_t& header) {
  const std::uint64_t searchEnd = std::min(facts.audioStart + kExactSearchSpan, facts.audioEnd);
  int windowsRead = 1;
  std::uint64_t position = facts.audioStart;
  while (position < searchEnd && position + kHeaderBytes <= facts.audioEnd) {
    std::uint32_t length = 0;
    bool needMore = !window.Covers(position, kHeaderBytes);
    if (!needMore) {
      header = BigEndian32(window.At(position));
      if (IsUsableFrameHeader(header, length)) {
        const std::uint64_t next = position + length;
        if (next == facts.audioEnd && position == facts.audioStart) {
          facts.firstFrameOffset = position;
          facts.frameLengthBytes = length;
          return true;
        }
        if (next + kHeaderBytes <= facts.audioEnd) {
          if (window.Covers(next, kHeaderBytes)) {
            const std::uint32_t following = BigEndian32(window.At(next));
            std::uint32_t followingLength = 0;
            if (IsUsableFrameHeader(following, followingLength) &&
                (following & kStreamMask) == (header & kStreamMask)) {
              facts.firstFrameOffset = position;
              facts.frameLengthBytes = length;
              return true;
            }
          } else {
            needMore = true;
          }
        }
      }
    }
    if (needMore) {
      // A window read at this very position that still falls short ends at the file's end.
      if (window.isRead && window.offset == position) {
        return false;
      }
      const std::size_t size =
          windowsRead < kSmallWindows
              ? kSmallWindowBytes
              : static_cast<std::size_t>(searchEnd - position) + kLongestFrameBytes + kHeaderBytes;
      ReadWindow(file, position, std::max(size, kSmallWindowBytes), window, facts);
      windowsRead += 1;
      continue;
    }
    position += 1;
  }
  return false;
}

// Fills info from the first frame, the tags and a usable Xing/Info or VBRI header.
void FillExactValues(std::uint32_t header, const Window& window, MpegHeaderInfo& info,
                     ExactStreamFacts& facts) {
  FrameFacts frame;
  DecodeUsableFrame(header, frame);
  const std::uint64_t dataLength = facts.audioEnd - facts.firstFrameOffset;
  info.valid = 1;
  info.dataLength = dataLength;
  info.hasTag = (facts.hasId3v1 == 1 || facts.apeTagBytes > 0) ? 1 : 0;
  DecodeHeaderFields(header, info);
  // The decoding above names every MPEG 2.5 stream 11025 Hz and rounds frame sizes; the
  // stream's own values replace those.
  info.frequency = static_cast<std::int32_t>(frame.frequency);
  info.frameSize = static_cast<std::int16_t>(frame.lengthBytes - kHeaderBytes);
  info.bitRate = static_cast<std::int16_t>(frame.bitRateKbits);

  if (window.Covers(facts.firstFrameOffset, facts.frameLengthBytes)) {
    facts.vbr = ReadVbrHeader(window.At(facts.firstFrameOffset), facts.frameLengthBytes);
  }
  // An Info frame may be written at a higher rate than the stream's (a 16-32 kbit/s MPEG-2
  // frame is too short to hold it): the constant rate is that of the frame behind it.
  std::uint32_t streamKbits = frame.bitRateKbits;
  const std::uint64_t secondFrame = facts.firstFrameOffset + facts.frameLengthBytes;
  if (facts.vbr.kind == VbrHeaderKind::kInfo && window.Covers(secondFrame, kHeaderBytes)) {
    FrameFacts following;
    const std::uint32_t followingHeader = BigEndian32(window.At(secondFrame));
    if (DecodeUsableFrame(followingHeader, following) &&
        (followingHeader & kStreamMask) == (header & kStreamMask)) {
      streamKbits = following.bitRateKbits;
    }
  }
  info.bitRate = static_cast<std::int16_t>(streamKbits);

  const double frequency = frame.frequency;
  // A byte count above the bytes present is a file cut short: the header describes the whole
  // stream, of which only the share present is there to play. The count includes the frame
  // that holds the header, which is no audio frame: the share is that of the frames behind it.
  double presentShare = 1;
  if (facts.vbr.bytes > dataLength) {
    const double headerFrame = facts.frameLengthBytes;
    const double present = static_cast<double>(dataLength);
    const double counted = facts.vbr.bytes;
    presentShare = counted > headerFrame + 1 && present > headerFrame
                       ? (present - headerFrame) / (counted - headerFrame)
                       : present / counted;
  }
  // A count of 0, or more frames than the data could hold even at the lowest bit rate, is
  // not believed; nor an average outside every layer's bit rates.
  const double frames = static_cast<double>(facts.vbr.frames) * presentShare;
  if (facts.vbr.kind != VbrHeaderKind::kNone && facts.vbr.frames > 0 &&
      frames * ShortestFrameBytes(header) <= static_cast<double>(dataLength)) {
    const double streamSeconds =
        static_cast<double>(facts.vbr.frames) * frame.samplesPerFrame / frequency;
    const double streamBytes =
        facts.vbr.bytes > 0 ? facts.vbr.bytes : static_cast<double>(dataLength);
    const double averageKbits = streamBytes * 8 / streamSeconds / 1000;
    if (averageKbits >= 1 && averageKbits <= kHighestAverageKbits) {
      facts.usedVbrHeader = true;
      info.frames = static_cast<std::int32_t>(RoundHalfEven(frames));
      // "Info" marks a constant bit rate: the stream's rate is the exact one.
      if (facts.vbr.kind != VbrHeaderKind::kInfo) {
        info.bitRate = static_cast<std::int16_t>(RoundHalfEven(averageKbits));
      }
      info.length = static_cast<float>(streamSeconds * presentShare);
    }
  }
  if (!facts.usedVbrHeader) {
    const double seconds = static_cast<double>(dataLength) / (125.0 * streamKbits);
    info.length = static_cast<float>(seconds);
    const double frameCount = seconds * frequency / frame.samplesPerFrame;
    info.frames = static_cast<std::int32_t>(std::min(RoundHalfEven(frameCount), 2147483647.0));
  }
  info.firstFrames = info.frames;
}

}  // namespace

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
  if (!DecodeUsableFrame(header, facts) || facts.layer != 3) {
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

  FindTrailingTags(file, fileLength, window, facts);
  std::uint32_t header = 0;
  if (FindFirstFrame(file, window, facts, header)) {
    FillExactValues(header, window, info, facts);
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
