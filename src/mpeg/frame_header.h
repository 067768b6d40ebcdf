#pragma once
// MPEG audio frame header decoding at one file position, with the tag-block check.
//
// Header bits, bit 31 first (big-endian):
//   AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM
//   A sync (11), B version (2), C layer (2), D protection, E bitrate index (4),
//   F sampling-frequency code (2), G padding, H private, I mode (2), J mode extension (2),
//   K copyright, L original, M emphasis (2)

#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/files.h"

// One field of the header: the position of its lowest bit and its mask after the shift.
struct HeaderField {
  int shift = 0;
  std::uint32_t mask = 0;
};
// clang-format off
inline constexpr HeaderField kSync           {21, 0x7FF};  // A
inline constexpr HeaderField kVersionCode    {19, 0x3};    // B: 00 2.5, 01 reserved, 10 MPEG-2, 11 MPEG-1
inline constexpr HeaderField kVersionHighBit {20, 0x1};    // B, high bit: 0 = MPEG 2.5
inline constexpr HeaderField kVersionLowBit  {19, 0x1};    // B, low bit: 1 = MPEG-1, 0 = MPEG-2
inline constexpr HeaderField kLayerCode      {17, 0x3};    // C: 01 III, 10 II, 11 I, 00 reserved
inline constexpr HeaderField kProtectionBit  {16, 0x1};    // D: 0 = a CRC follows the header
inline constexpr HeaderField kBitrateIndex   {12, 0xF};    // E: 0 free format, 15 forbidden
inline constexpr HeaderField kFrequencyCode  {10, 0x3};    // F: 3 reserved
inline constexpr HeaderField kPaddingBit     { 9, 0x1};    // G
inline constexpr HeaderField kPrivateBit     { 8, 0x1};    // H
inline constexpr HeaderField kModeCode       { 6, 0x3};    // I: 3 = mono
inline constexpr HeaderField kModeExtension  { 4, 0x3};    // J
inline constexpr HeaderField kCopyrightBit   { 3, 0x1};    // K
inline constexpr HeaderField kOriginalBit    { 2, 0x1};    // L
inline constexpr HeaderField kEmphasisCode   { 0, 0x3};    // M
// clang-format on

// The value of one field of header.
constexpr std::uint32_t HeaderFieldValue(std::uint32_t header, HeaderField field) {
  return (header >> field.shift) & field.mask;
}

// Sizes and field codes that both analyses read.
inline constexpr std::size_t kHeaderBytes = 4;  // one frame header
inline constexpr std::size_t kTagBlockBytes =
    128;                                        // ID3 version 1: the last 128 bytes, "TAG" first
inline constexpr std::uint32_t kMpeg1Code = 3;  // kVersionCode of MPEG-1
inline constexpr std::uint32_t kReservedVersionCode = 1;  // kVersionCode 01
inline constexpr std::uint32_t kMonoModeCode = 3;         // kModeCode of one channel

// One decoded frame header and the values derived from it. The caller resets it to zeros
// before every analysis; the three counters at the end go on across analyses of one record.
struct MpegHeaderInfo {
  std::int16_t valid = 0;         // 1 when the 4 bytes passed the sync test and were decoded
  std::int16_t layer = 0;         // 1, 2 or 3; 4 for the reserved layer code 00
  std::int16_t padding = 0;       // the padding bit: 1 when the frame has one extra slot
  std::int16_t privateBit = 0;    // the private bit, as stored
  std::int16_t mode = 0;          // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  std::int16_t modeExt = 0;       // the 2-bit mode extension, as stored
  std::int16_t copyright = 0;     // the copyright bit, as stored
  std::int16_t original = 0;      // the original bit, as stored
  std::int16_t emphasis = 0;      // the 2-bit emphasis code, as stored
  std::int32_t frequency = 0;     // sampling frequency in Hz, from SampleRateTable
  std::int16_t crc = 0;           // 1 when a CRC follows the header (protection bit 0)
  float length = 0;               // playing time in seconds; 0 without a usable bit rate
  std::int16_t frameSize = 0;     // bytes of the frame after its 4 header bytes; -1 unknown
  std::int32_t frames = 0;        // the frame estimate over dataLength; 0 without a bit rate
  std::int16_t bitRate = 0;       // kbit/s from BitrateTable; 0 free format, forbidden, reserved
  std::int16_t versionIndex = 0;  // 0 MPEG-1, 1 MPEG-2 and MPEG 2.5 (the table row)
  std::int16_t isMpeg25 = 0;      // 1 for MPEG 2.5 (the high version bit 0)
  std::int16_t channelModeIndex = 0;  // index into ChannelModeNames (joint Layer III: 0)
  std::int16_t channels = 0;          // 1 for mono, else 2
  // Bytes from the header (behind any ID3v2 tags in front) to the end of the audio, the tag
  // block excluded; 64 bits on this host, where files of 4 GiB and more exist.
  std::uint64_t dataLength = 0;
  // 1 when a 128-byte "TAG" block (-Exact: or an APE tag) ends the file or an ID3v2 tag
  // stands in front (the panel's "TAGs")
  std::int16_t hasTag = 0;
  std::int32_t firstFrames = 0;  // frames of the first header decoded into this record
  std::int32_t headerCount = 0;  // counts the valid headers decoded into this record
  std::int32_t modeExtSum = 0;   // adds up modeExt over those headers
  std::uint32_t headerBits = 0;  // the four header bytes last decoded, bit 31 first
  // 1 when the frames have more than one bit rate (a Xing or VBRI header says so, or the
  // -Exact walk saw it), 0 when they share one (an Info header, or the -Exact analysis), -1
  // when not known.
  std::int16_t variableRate = -1;
};

// The end of the audio data when nothing but the file's end limits it.
inline constexpr std::uint64_t kDataToFileEnd = std::numeric_limits<std::uint64_t>::max();

// Analyses the header at the file's current position into info (reset by the caller);
// with show = 1 draws the header panel at the cursor (valid or invalid form; an invalid
// header also beeps). ID3v2 tags at that position are passed over and the header must stand
// right behind them; a tag running past the end, or with no audio behind it, is not valid.
// Fewer than 4 bytes of data at the start are no header: valid stays 0, nothing is drawn.
// dataEnd, when before the file's end, takes the file's end's place (the end of a WAV data
// chunk). Any bytes are safe to analyse. The file position is left unspecified.
// A Xing/Info or VBRI header in that first frame gives the time, the average bit rate and the
// frame count as -Exact takes them (TakeVbrHeader); without one the time is the data over
// the header's bit rate and the frame count the data over the frame length.
void AnalyzeFrameHeader(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t show,
                        std::uint64_t dataEnd = kDataToFileEnd);
// The end of every header analysis: a decoded header (valid = 1) is counted in headerCount
// and, with show = 1, drawn in the header panel at the cursor; any other gives the invalid
// panel (show = 1) and a beep.
void ReportHeader(MpegHeaderInfo& info, std::int16_t show);
// Fills the decoded and derived fields of a header that passed the sync test; dataLength
// must be set. Without a usable bit rate (index 0 or 15, reserved layer) the frame size is
// -1 (unknown) and frames and length are 0, so nothing divides by zero.
void DecodeHeaderFields(std::uint32_t header, MpegHeaderInfo& info);
