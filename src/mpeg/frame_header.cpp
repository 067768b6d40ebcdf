#include "mpeg/frame_header.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "mpeg/exact_analysis.h"
#include "mpeg/header_panel.h"
#include "mpeg/id3v2_tags.h"
#include "platform/console.h"
#include "startup/byte_order.h"
#include "startup/globals.h"
#include "startup/rounding.h"

namespace {

// Upper 16 bits: 11 sync bits set; FF FF (all ones) is refused as well.
constexpr std::uint32_t kSyncMask = 0xFFE0;
constexpr std::uint32_t kAllOnes = 0xFFFF;

constexpr std::int16_t kReservedLayer = 4;
constexpr std::int16_t kJointStereoMode = 1;
constexpr int kMpeg25RateIndex = 6;
// MPEG 2.5 sampling frequencies by frequency code 0..2 (code 3, reserved, reads
// SampleRateTable[kMpeg25RateIndex]).
constexpr std::int32_t kMpeg25Frequencies[3] = {11025, 12000, 8000};

// A field as the 16-bit number the record holds.
constexpr std::int16_t FieldAsInt16(std::uint32_t header, HeaderField field) {
  return static_cast<std::int16_t>(HeaderFieldValue(header, field));
}

std::int32_t ClampToInt32(double value) {
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  if (value > kHighest) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < kLowest) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// Bytes that follow the 4 header bytes in the frame; -1 when the size is unknown (the
// reserved layer, and free-format or forbidden bit rates, which carry no rate to divide by).
std::int16_t FrameSizeOf(const MpegHeaderInfo& info) {
  if (info.layer == kReservedLayer || info.bitRate <= 0 || info.frequency <= 0) {
    return -1;
  }
  const double rate = static_cast<double>(info.bitRate);
  const double frequency = static_cast<double>(info.frequency);
  double size = 0;
  if (info.layer == 1) {
    // Layer I frames count in 4-byte slots.
    size = 4 * (RoundHalfEven(12000 * rate / frequency) + info.padding) - 4;
  } else if (info.layer == 2) {
    size = RoundHalfEven(144000 * rate / frequency) + info.padding - 4;
  } else {
    // MPEG-2 and MPEG 2.5 Layer III frames hold half the samples of MPEG-1 ones.
    const double divisor = frequency * (info.versionIndex == 1 ? 2 : 1);
    size = RoundHalfEven(144000 * rate / divisor) + info.padding - 4;
  }
  return static_cast<std::int16_t>(size);
}

}  // namespace

void DecodeHeaderFields(std::uint32_t header, MpegHeaderInfo& info) {
  info.headerBits = header;
  if (FieldAsInt16(header, kVersionHighBit) == 0) {
    // The low version bit is not looked at: the reserved code 01 reads as MPEG 2.5 too.
    info.isMpeg25 = 1;
    info.versionIndex = 1;
  } else {
    info.isMpeg25 = 0;
    info.versionIndex = FieldAsInt16(header, kVersionLowBit) == 1 ? 0 : 1;
  }
  info.layer = static_cast<std::int16_t>(4 - FieldAsInt16(header, kLayerCode));
  info.crc = static_cast<std::int16_t>(1 ^ FieldAsInt16(header, kProtectionBit));
  const std::int16_t bitrateIndex = FieldAsInt16(header, kBitrateIndex);
  info.bitRate = info.layer == kReservedLayer
                     ? std::int16_t{0}
                     : BitrateTable[info.versionIndex][info.layer - 1][bitrateIndex];
  if (info.isMpeg25 == 1) {
    const std::uint32_t code = HeaderFieldValue(header, kFrequencyCode);
    info.frequency = code < 3 ? kMpeg25Frequencies[code] : SampleRateTable[kMpeg25RateIndex];
  } else {
    // The reserved code 3 reads the first rate of the next row (index 3 or 6).
    info.frequency = SampleRateTable[3 * info.versionIndex + FieldAsInt16(header, kFrequencyCode)];
  }
  info.padding = FieldAsInt16(header, kPaddingBit);
  info.privateBit = FieldAsInt16(header, kPrivateBit);
  info.mode = FieldAsInt16(header, kModeCode);
  info.channels = HeaderFieldValue(header, kModeCode) == kMonoModeCode ? 1 : 2;
  info.channelModeIndex =
      (info.mode == kJointStereoMode && info.layer == 3) ? std::int16_t{0} : info.mode;
  info.modeExt = FieldAsInt16(header, kModeExtension);
  info.copyright = FieldAsInt16(header, kCopyrightBit);
  info.original = FieldAsInt16(header, kOriginalBit);
  info.emphasis = FieldAsInt16(header, kEmphasisCode);

  info.frameSize = FrameSizeOf(info);
  const double dataLength = static_cast<double>(info.dataLength);
  if (info.frameSize < 0) {
    // No usable bit rate: no frame estimate and no playing time instead of a division by 0.
    info.frames = 0;
    info.length = 0;
  } else {
    // The data length over the length of a whole frame, its header included.
    info.frames = ClampToInt32(RoundHalfEven(dataLength / (info.frameSize + 4)));
    info.length = static_cast<float>(dataLength / (125.0 * info.bitRate));
  }
  if (info.headerCount == 0) {
    info.firstFrames = info.frames;
  }
  info.modeExtSum += info.modeExt;
}

void AnalyzeFrameHeader(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t show,
                        std::uint64_t dataEnd) {
  std::uint64_t start = 0;
  platform::RequireOk(platform::PositionOf(file, start), file.path);
  std::uint64_t fileLength = 0;
  platform::RequireOk(platform::LengthOf(file, fileLength), file.path);
  fileLength = std::min(fileLength, dataEnd);

  // ID3v2 tags at the start are passed over; the header must stand right behind them. The
  // window's room is kept from one analysis to the next (a walk analyses thousands).
  static FileWindow window;
  window.isRead = false;
  const LeadingTags tags = SkipId3v2Tags(file, start, fileLength, window);
  const std::uint64_t frameStart = tags.audioStart;
  if (tags.count > 0 && (tags.runsPastEnd || fileLength - frameStart < kHeaderBytes)) {
    info.valid = 0;  // a tag with no audio behind it
    ReportHeader(info, show);
    return;
  }

  info.dataLength = fileLength;
  if (fileLength > kTagBlockBytes + kHeaderBytes) {
    unsigned char tag[kTagBlockBytes] = {};
    std::size_t bytesRead = 0;
    platform::RequireOk(
        platform::ReadAt(file, fileLength - kTagBlockBytes, tag, kTagBlockBytes, bytesRead),
        file.path);
    if (bytesRead >= 3 && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') {
      info.dataLength -= kTagBlockBytes;
      info.hasTag = 1;
    } else {
      info.hasTag = 0;
    }
    // A start inside (or behind) the tag leaves no audio rather than a wrapped length.
    info.dataLength = info.dataLength > frameStart ? info.dataLength - frameStart : 0;
  } else {
    // A small file keeps its start position in the data length; only tags are left out.
    info.dataLength -= frameStart - start;
  }
  if (info.dataLength < kHeaderBytes) {
    return;
  }
  if (tags.count > 0) {
    info.hasTag = 1;  // an ID3v2 tag in front is a tag too
  }

  unsigned char bytes[kHeaderBytes] = {};
  if (window.Covers(frameStart, kHeaderBytes)) {
    std::copy_n(window.At(frameStart), kHeaderBytes, bytes);
  } else {
    std::size_t bytesRead = 0;
    platform::RequireOk(platform::ReadAt(file, frameStart, bytes, kHeaderBytes, bytesRead),
                        file.path);
    if (bytesRead < kHeaderBytes) {
      // Fewer than 4 bytes at the start position (a small file read from behind its start):
      // no header there, treated like a file too short to hold one.
      return;
    }
  }
  const std::uint32_t header = BigEndian32(bytes);
  const std::uint32_t upper = header >> 16;
  if ((upper & kSyncMask) == kSyncMask && upper != kAllOnes) {
    info.valid = 1;
    DecodeHeaderFields(header, info);
    // A Xing/Info or VBRI header in this frame gives the time and the average bit rate; its
    // frame is no audio frame.
    ExactStreamFacts facts;
    const std::uint64_t audioEnd = std::min(frameStart + info.dataLength, fileLength);
    if (info.layer == 3 && TakeVbrHeader(file, window, header, frameStart, audioEnd, info, facts)) {
      info.firstFrames = info.frames;
    }
  } else {
    info.valid = 0;
  }
  ReportHeader(info, show);
}

void ReportHeader(MpegHeaderInfo& info, std::int16_t show) {
  if (info.valid == 1) {
    if (show == 1) {
      ShowHeaderPanel(info);
    }
    info.headerCount += 1;
    return;
  }
  if (show == 1) {
    ShowInvalidHeaderPanel();
  }
  platform::Beep();
}
