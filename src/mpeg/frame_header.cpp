#include "mpeg/frame_header.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "mpeg/header_panel.h"
#include "platform/console.h"
#include "startup/byte_order.h"
#include "startup/globals.h"
#include "startup/rounding.h"

namespace {

// ID3 version 1 tag: the last 128 bytes of the file, beginning with "TAG".
constexpr std::uint64_t kTagBlockSize = 128;
constexpr std::uint64_t kHeaderSize = 4;

// Upper 16 bits: 11 sync bits set; FF FF (all ones) is refused as well.
constexpr std::uint32_t kSyncMask = 0xFFE0;
constexpr std::uint32_t kAllOnes = 0xFFFF;

constexpr std::int16_t kReservedLayer = 4;
constexpr std::int16_t kMonoMode = 3;
constexpr std::int16_t kJointStereoMode = 1;
constexpr int kMpeg25RateIndex = 6;

// A field as the 16-bit number the record holds.
constexpr std::int16_t Extract(std::uint32_t header, HeaderField field) {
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

void FatalOnFailure(const platform::FileStatus& status, const platform::FileHandle& file) {
  if (!status.ok()) {
    platform::FatalFileError(status, file.path);
  }
}

}  // namespace

void DecodeHeaderFields(std::uint32_t header, MpegHeaderInfo& info) {
  if (Extract(header, kVersionHighBit) == 0) {
    // The low version bit is not looked at: the reserved code 01 reads as MPEG 2.5 too.
    info.isMpeg25 = 1;
    info.versionIndex = 1;
  } else {
    info.isMpeg25 = 0;
    info.versionIndex = Extract(header, kVersionLowBit) == 1 ? 0 : 1;
  }
  info.layer = static_cast<std::int16_t>(4 - Extract(header, kLayerCode));
  info.crc = static_cast<std::int16_t>(1 ^ Extract(header, kProtectionBit));
  const std::int16_t bitrateIndex = Extract(header, kBitrateIndex);
  info.bitRate = info.layer == kReservedLayer
                     ? std::int16_t{0}
                     : BitrateTable[info.versionIndex][info.layer - 1][bitrateIndex];
  if (info.isMpeg25 == 1) {
    info.frequency = SampleRateTable[kMpeg25RateIndex];
  } else {
    // The reserved code 3 reads the first rate of the next row (index 3 or 6).
    info.frequency = SampleRateTable[3 * info.versionIndex + Extract(header, kFrequencyCode)];
  }
  info.padding = Extract(header, kPaddingBit);
  info.privateBit = Extract(header, kPrivateBit);
  info.mode = Extract(header, kModeCode);
  info.channels = info.mode == kMonoMode ? 1 : 2;
  info.channelModeIndex =
      (info.mode == kJointStereoMode && info.layer == 3) ? std::int16_t{0} : info.mode;
  info.modeExt = Extract(header, kModeExtension);
  info.copyright = Extract(header, kCopyrightBit);
  info.original = Extract(header, kOriginalBit);
  info.emphasis = Extract(header, kEmphasisCode);

  info.frameSize = FrameSizeOf(info);
  const double dataLength = static_cast<double>(info.dataLength);
  if (info.frameSize < 0) {
    // No usable bit rate: no frame estimate and no playing time instead of a division by 0.
    info.frames = 0;
    info.length = 0;
  } else {
    // Twice the data length over the frame size plus 2 (not over the frame length).
    info.frames = ClampToInt32(RoundHalfEven(2 * dataLength / (info.frameSize + 2)));
    info.length = static_cast<float>(dataLength / (125.0 * info.bitRate));
  }
  if (info.headerCount == 0) {
    info.firstFrames = info.frames;
  }
  info.modeExtSum += info.modeExt;
}

void AnalyzeFrameHeader(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t show) {
  std::uint64_t start = 0;
  FatalOnFailure(platform::PositionOf(file, start), file);
  std::uint64_t fileLength = 0;
  FatalOnFailure(platform::LengthOf(file, fileLength), file);
  info.dataLength = fileLength;

  if (fileLength > kTagBlockSize + kHeaderSize) {
    unsigned char tag[kTagBlockSize] = {};
    std::size_t bytesRead = 0;
    FatalOnFailure(
        platform::ReadAt(file, fileLength - kTagBlockSize, tag, kTagBlockSize, bytesRead), file);
    if (bytesRead >= 3 && tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') {
      info.dataLength -= kTagBlockSize;
      info.hasTag = 1;
    } else {
      info.hasTag = 0;
    }
    // A start inside (or behind) the tag leaves no audio rather than a wrapped length.
    info.dataLength = info.dataLength > start ? info.dataLength - start : 0;
  }
  if (info.dataLength < kHeaderSize) {
    return;
  }

  unsigned char bytes[kHeaderSize] = {};
  std::size_t bytesRead = 0;
  FatalOnFailure(platform::ReadAt(file, start, bytes, kHeaderSize, bytesRead), file);
  if (bytesRead < kHeaderSize) {
    // Fewer than 4 bytes at the start position (a small file read from behind its start):
    // no header there, treated like a file too short to hold one.
    return;
  }
  const std::uint32_t header = BigEndian32(bytes);
  const std::uint32_t upper = header >> 16;
  if ((upper & kSyncMask) == kSyncMask && upper != kAllOnes) {
    info.valid = 1;
    DecodeHeaderFields(header, info);
    if (show == 1) {
      ShowHeaderPanel(info);
    }
    info.headerCount += 1;
  } else {
    info.valid = 0;
    if (show == 1) {
      ShowInvalidHeaderPanel();
    }
    platform::Beep();
  }
}
