#pragma once
// MPEG audio frame header decoding at one file position, with the tag-block check.
//
// Header bits, bit 31 first (big-endian):
//   AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM
//   A sync (11), B version (2), C layer (2), D protection, E bitrate index (4),
//   F sampling-frequency code (2), G padding, H private, I mode (2), J mode extension (2),
//   K copyright, L original, M emphasis (2)

#include <cstdint>

#include "platform/files.h"

struct MpegHeaderInfo {
  std::int16_t valid = 0;
  std::int16_t layer = 0;
  std::int16_t padding = 0;
  std::int16_t privateBit = 0;
  std::int16_t mode = 0;
  std::int16_t modeExt = 0;
  std::int16_t copyright = 0;
  std::int16_t original = 0;
  std::int16_t emphasis = 0;
  std::int32_t frequency = 0;
  std::int16_t crc = 0;
  float length = 0;
  std::int16_t frameSize = 0;
  std::int32_t frames = 0;
  std::int16_t bitRate = 0;
  std::int16_t versionIndex = 0;
  std::int16_t isMpeg25 = 0;
  std::int16_t channelModeIndex = 0;
  std::int16_t channels = 0;
  std::uint64_t dataLength = 0;  // 64-bit on this host: files of 4 GiB and more exist
  std::int16_t hasTag = 0;
  std::int32_t firstFrames = 0;
  std::int32_t headerCount = 0;
  std::int32_t modeExtSum = 0;
};

// Analyses the header at the file's current position into info (reset by the caller);
// with show = 1 draws the header panel at the cursor (valid or invalid form; an invalid
// header also beeps). Fewer than 4 bytes of data at the start are no header: valid stays 0,
// nothing is drawn. Any bytes are safe to analyse. The file position is left unspecified.
void AnalyzeFrameHeader(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t show);
// Fills the decoded and derived fields of a header that passed the sync test; dataLength
// must be set. Without a usable bit rate (index 0 or 15, reserved layer) the frame size is
// -1 (unknown) and frames and length are 0, so nothing divides by zero.
void DecodeHeaderFields(std::uint32_t header, MpegHeaderInfo& info);
