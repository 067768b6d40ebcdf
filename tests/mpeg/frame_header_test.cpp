// Frame header decoding: the sync test, every field rule, the derived values and the
// tag-block rules, on synthetic headers and on the committed real files.
#include "mpeg/frame_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "startup/globals.h"
#include "support/tag_bytes.h"

namespace {

using test_support::Id3v2Head;
using test_support::Id3v2Tag;
using test_support::Padded;
using test_support::TempTree;
using test_support::WriteFile;

// Checks how an MPEG frame header is recognised and decoded, from single header words up to real
// files with tags around the audio. Some tests call DecodeHeaderFields on a number, with the data
// length filled in first; the others write or pick a file and go through Analyze, which opens it,
// moves to the start offset and lets AnalyzeFrameHeader read, decode and draw. The decoding
// tables, the console's screen and its beep count are shared state, so SetUp prepares them before
// each test, and tests that loop over files and look at the screen or the beeps reset the console
// for each row.
class FrameHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded before each test because the decoding goes by these tables, also where a test calls
    // DecodeHeaderFields without a file.
    LoadMpegTables();
    // A panel or a beep left by an earlier test would otherwise count for this one.
    platform::ResetConsoleForTest();
  }

  // Analyses path from start with the panel drawn at row 8, as MP3TOWAV does.
  MpegHeaderInfo Analyze(const std::string& path, std::uint64_t start = 0) {
    platform::FileHandle file;
    // Expectations are used here because the ASSERT_ macros can't stand in a function that returns
    // a value; a file that fails to open is reported with its path.
    EXPECT_TRUE(platform::OpenForReading(path, file).ok()) << path;
    // The analysis starts at the handle's position and is not told the offset separately, so this
    // has to come before it.
    EXPECT_TRUE(platform::SeekTo(file, start).ok());
    platform::GotoRowCol(8, 1);
    MpegHeaderInfo info;
    AnalyzeFrameHeader(file, info, 1);
    platform::CloseFile(file);
    return info;
  }

  // GotoRowCol counts rows from 1 and RowText from 0, so index 7 is row 8, where Analyze puts the
  // cursor. 0xDA is the upper left corner of a box in code page 437; it stands in the first column
  // only once the panel has been drawn.
  bool PanelDrawn() { return platform::RowText(platform::Screen(), 7)[0] == '\xDA'; }

  // GoogleTest builds a new fixture object for each test, so each test writes into a tree of its
  // own and may reuse file names from row to row.
  TempTree dir_;
};

TEST_F(FrameHeaderTest, JointStereo128kFileOf4180000BytesOnDisk) {
  const std::string path = dir_ / "example.mp3";
  WriteFile(path, "\xFF\xFB\x90\x64");
  // Growing the file fills it with zeros, so the length is real while just the four header bytes
  // had to be written.
  std::filesystem::resize_file(path, 4180000);

  const MpegHeaderInfo info = Analyze(path);

  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.versionIndex, 0);
  EXPECT_EQ(info.isMpeg25, 0);
  EXPECT_EQ(info.layer, 3);
  EXPECT_EQ(info.crc, 0);
  EXPECT_EQ(info.bitRate, 128);
  EXPECT_EQ(info.frequency, 44100);
  EXPECT_EQ(info.padding, 0);
  EXPECT_EQ(info.privateBit, 0);
  EXPECT_EQ(info.mode, 1);
  EXPECT_EQ(info.channelModeIndex, 0);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.modeExt, 2);
  EXPECT_EQ(info.copyright, 0);
  EXPECT_EQ(info.original, 1);
  EXPECT_EQ(info.emphasis, 0);
  EXPECT_EQ(info.dataLength, 4180000u);
  EXPECT_EQ(info.hasTag, 0);
  // 144000 x 128 / 44100 is 417.96, rounded to 418; the size leaves out the four header bytes,
  // which gives 414.
  EXPECT_EQ(info.frameSize, 414);
  EXPECT_EQ(info.frames, 10000);  // 4,180,000 bytes of 418-byte frames
  // 128 kbit/s are 16,000 bytes a second, and 4,180,000 / 16,000 = 261.25. The time comes from the
  // bytes and the rate, not from the rounded frame count.
  EXPECT_FLOAT_EQ(info.length, 261.25f);
  EXPECT_EQ(info.headerCount, 1);
  EXPECT_EQ(info.firstFrames, 10000);
  EXPECT_EQ(info.modeExtSum, 2);
  EXPECT_TRUE(PanelDrawn());
  EXPECT_EQ(platform::BeepCountForTest(), 0);
}

// The header is written with the file's first byte as the highest, so the bytes FF FB 90 64 are
// 0xFFFB9064. The fields stand in the order of the table's columns, and the rows fill them by
// position: a field moved or added here shifts the values behind it.
struct DecodeRow {
  const char* why;
  std::uint32_t header;
  std::uint64_t dataLength;
  std::int16_t versionIndex, isMpeg25, layer, crc, bitRate;
  std::int32_t frequency;
  std::int16_t padding, privateBit, mode, channelModeIndex, channels, modeExt;
  std::int16_t copyright, original, emphasis, frameSize;
  std::int32_t frames;
  float length;
};

TEST_F(FrameHeaderTest, DecodesEveryFieldRule) {
  // clang-format off
  const DecodeRow rows[] = {
    // why                                         header      dataLen  vi m25 L crc  kbit    Hz pad prv md cmi ch mx cp or em  size frames length
    {"128 kbit/s joint stereo, 4,180,000 bytes", 0xFFFB9064, 4180000, 0, 0, 3, 0, 128, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,  414, 10000, 261.25f},
    {"protection bit 0: a CRC follows",          0xFFFA9064, 4180000, 0, 0, 3, 1, 128, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,  414, 10000, 261.25f},
    {"padding adds one byte",                    0xFFFB9264, 4180000, 0, 0, 3, 0, 128, 44100, 1, 0, 1, 0, 2, 2, 0, 1, 0,  415,  9976, 261.25f},
    {"private, copyright, emphasis 3",           0xFFFB916B, 4180000, 0, 0, 3, 0, 128, 44100, 0, 1, 1, 0, 2, 2, 1, 0, 3,  414, 10000, 261.25f},
    {"mode 0 stereo",                            0xFFFB9004, 416,     0, 0, 3, 0, 128, 44100, 0, 0, 0, 0, 2, 0, 0, 1, 0,  414,     1, 0.026f},
    {"mode 2 dual channel, ext 3",               0xFFFB90B4, 416,     0, 0, 3, 0, 128, 44100, 0, 0, 2, 2, 2, 3, 0, 1, 0,  414,     1, 0.026f},
    {"mode 3 mono: one channel",                 0xFFFB90C4, 416,     0, 0, 3, 0, 128, 44100, 0, 0, 3, 3, 1, 0, 0, 1, 0,  414,     1, 0.026f},
    {"MPEG-1 32 kHz 64k mono",                   0xFFFB58C4, 8000,    0, 0, 3, 0,  64, 32000, 0, 0, 3, 3, 1, 0, 0, 1, 0,  284,    28, 1.0f},
    {"frequency code 3 in MPEG-1 reads 22050",   0xFFFB9C64, 8360,    0, 0, 3, 0, 128, 22050, 0, 0, 1, 0, 2, 2, 0, 1, 0,  832,    10, 0.5225f},
    {"MPEG-2 L3 64k 22050 mono: divisor x2",     0xFFF380C4, 20900,   1, 0, 3, 0,  64, 22050, 0, 0, 3, 3, 1, 0, 0, 1, 0,  205,   100, 2.6125f},
    {"frequency code 3 in MPEG-2 reads 11025",   0xFFF38CC4, 8000,    1, 0, 3, 0,  64, 11025, 0, 0, 3, 3, 1, 0, 0, 1, 0,  414,    19, 1.0f},
    {"MPEG 2.5: 11025 for code 0",               0xFFE340C4, 4000,    1, 1, 3, 0,  32, 11025, 0, 0, 3, 3, 1, 0, 0, 1, 0,  205,    19, 1.0f},
    {"MPEG 2.5: 12000 for code 1",               0xFFE344C4, 4000,    1, 1, 3, 0,  32, 12000, 0, 0, 3, 3, 1, 0, 0, 1, 0,  188,    21, 1.0f},
    {"MPEG 2.5: 8000 for code 2",                0xFFE348C4, 4000,    1, 1, 3, 0,  32,  8000, 0, 0, 3, 3, 1, 0, 0, 1, 0,  284,    14, 1.0f},
    {"MPEG 2.5: reserved code 3 reads 11025",    0xFFE34CC4, 4000,    1, 1, 3, 0,  32, 11025, 0, 0, 3, 3, 1, 0, 0, 1, 0,  205,    19, 1.0f},
    {"reserved version 01 reads as MPEG 2.5",    0xFFEB40C4, 4000,    1, 1, 3, 0,  32, 11025, 0, 0, 3, 3, 1, 0, 0, 1, 0,  205,    19, 1.0f},
    {"Layer II 192k 48 kHz, joint stays joint",  0xFFFDA444, 24000,   0, 0, 2, 0, 192, 48000, 0, 0, 1, 1, 2, 0, 0, 1, 0,  572,    42, 1.0f},
    {"Layer I 288k: 4-byte slots, CRC",          0xFFFE9064, 36000,   0, 0, 1, 1, 288, 44100, 0, 0, 1, 1, 2, 2, 0, 1, 0,  308,   115, 1.0f},
    {"Layer I with padding: one more slot",      0xFFFE9264, 36000,   0, 0, 1, 1, 288, 44100, 1, 0, 1, 1, 2, 2, 0, 1, 0,  312,   114, 1.0f},
    {"MPEG-2 Layer I 256k 16 kHz",               0xFFF7E804, 32000,   1, 0, 1, 0, 256, 16000, 0, 0, 0, 0, 2, 0, 0, 1, 0,  764,    42, 1.0f},
    // No usable bit rate: frame size -1 (unknown), no frames, no playing time.
    {"reserved layer 00: layer 4, rate 0",       0xFFF99064, 4000,    0, 0, 4, 0,   0, 44100, 0, 0, 1, 1, 2, 2, 0, 1, 0,   -1,     0, 0.0f},
    {"bitrate index 0 (free format)",            0xFFFB0064, 4000,    0, 0, 3, 0,   0, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,   -1,     0, 0.0f},
    {"bitrate index 15 (forbidden)",             0xFFFBF064, 4000,    0, 0, 3, 0,   0, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,   -1,     0, 0.0f},
    {"Layer I, index 0 and padding",             0xFFFE0264, 4000,    0, 0, 1, 1,   0, 44100, 1, 0, 1, 1, 2, 2, 0, 1, 0,   -1,     0, 0.0f},
    // frames = round(dataLength / 418), the whole frame: halves go to the even neighbour.
    {"frames 0.5 rounds down to 0",              0xFFFB9064, 209,     0, 0, 3, 0, 128, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,  414,     0, 0.0130625f},
    {"frames 1.5 rounds up to 2",                0xFFFB9064, 627,     0, 0, 3, 0, 128, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,  414,     2, 0.0391875f},
    {"frames 2.5 rounds down to 2",              0xFFFB9064, 1045,    0, 0, 3, 0, 128, 44100, 0, 0, 1, 0, 2, 2, 0, 1, 0,  414,     2, 0.0653125f},
  };
  // clang-format on
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(row.why);
    // A new record for each row, since decoding adds to sums in it that would otherwise carry
    // over.
    MpegHeaderInfo info;
    // Has to be set before the call, which works out the frame count and the playing time from it.
    info.dataLength = row.dataLength;
    DecodeHeaderFields(row.header, info);
    EXPECT_EQ(info.versionIndex, row.versionIndex);
    EXPECT_EQ(info.isMpeg25, row.isMpeg25);
    EXPECT_EQ(info.layer, row.layer);
    EXPECT_EQ(info.crc, row.crc);
    EXPECT_EQ(info.bitRate, row.bitRate);
    // The frequency code is read by version: code 0 gives 44100 in MPEG-1, 22050 in MPEG-2 and
    // 11025 in MPEG 2.5. The reserved code 3 still gives a usable number, so nothing is divided by
    // zero there.
    EXPECT_EQ(info.frequency, row.frequency);
    EXPECT_EQ(info.padding, row.padding);
    EXPECT_EQ(info.privateBit, row.privateBit);
    EXPECT_EQ(info.mode, row.mode);
    // Differs from mode in one case: joint stereo, mode 1, reads 0 in Layer III but stays 1 in the
    // other layers.
    EXPECT_EQ(info.channelModeIndex, row.channelModeIndex);
    EXPECT_EQ(info.channels, row.channels);
    EXPECT_EQ(info.modeExt, row.modeExt);
    EXPECT_EQ(info.copyright, row.copyright);
    EXPECT_EQ(info.original, row.original);
    EXPECT_EQ(info.emphasis, row.emphasis);
    EXPECT_EQ(info.frameSize, row.frameSize);
    EXPECT_EQ(info.frames, row.frames);
    // Compared within a few units of float precision, because values such as 0.026 have no exact
    // binary form.
    EXPECT_FLOAT_EQ(info.length, row.length);
    // Equal to the row's own numbers only because the record is new;
    // CountersAccumulateInTheCallersRecord has the case of a second header.
    EXPECT_EQ(info.firstFrames, row.frames);
    EXPECT_EQ(info.modeExtSum, row.modeExt);
  }
}

TEST_F(FrameHeaderTest, FrameSizeRoundsToNearestNotDown) {
  // 144000 x 128 / 44100 = 417.96: a frame of 418 bytes, 414 behind the header.
  MpegHeaderInfo info;
  info.dataLength = 1000;
  DecodeHeaderFields(0xFFFB9064, info);
  // Rounding down would give 417 here, as for a frame without its padding byte.
  EXPECT_EQ(info.frameSize + 4, 418);
}

TEST_F(FrameHeaderTest, CountersAccumulateInTheCallersRecord) {
  MpegHeaderInfo info;
  info.dataLength = 4180000;
  DecodeHeaderFields(0xFFFB9064, info);  // modeExt 2, frames 10000
  // The caller counts the headers, not the decoding. With the count at 1, the next call leaves
  // firstFrames alone.
  info.headerCount = 1;
  info.dataLength = 836;
  // The new length of 836 bytes gives 836 / 418 = 2 frames. The mode extensions add up to 2 + 3 =
  // 5, while firstFrames keeps the 10000 of the first call.
  DecodeHeaderFields(0xFFFB90B4, info);  // modeExt 3, frames 2
  EXPECT_EQ(info.firstFrames, 10000);
  EXPECT_EQ(info.frames, 2);
  EXPECT_EQ(info.modeExtSum, 5);
}

// The limits are 4 bytes for a header and 132 for a header with a tag block. Up to 132 bytes the
// end is not searched for a tag and the start is not subtracted; from 133 on both happen, so 133
// bytes from 72 leave 61.
struct TagRow {
  const char* why;
  std::size_t fileSize;
  std::uint64_t start;
  bool tagAtEnd;  // "TAG" at fileSize - 128 (when there is room)
  std::int16_t valid;
  std::int16_t hasTag;
  std::uint64_t dataLength;
  bool panel;
};

TEST_F(FrameHeaderTest, TagBlockRules) {
  // clang-format off
  const TagRow rows[] = {
    {"3 bytes: too short, silent",                 3,   0, false, 0, 0,   3, false},
    {"3 bytes from 72: too short, silent",         3,  72, false, 0, 0,   3, false},
    {"100 bytes: no tag check",                  100,   0, false, 1, 0, 100, true},
    {"100 bytes from 72: start not subtracted",  100,  72, false, 1, 0, 100, true},
    {"132 bytes: no tag check although TAG",     132,   0, true,  1, 0, 132, true},
    {"132 bytes from 72: whole length",          132,  72, true,  1, 0, 132, true},
    {"133 bytes: the tag is found",              133,   0, true,  1, 1,   5, true},
    {"133 bytes from 72: tag covers the start",  133,  72, true,  0, 1,   0, false},
    {"133 bytes without tag from 72",            133,  72, false, 1, 0,  61, true},
    {"200 bytes with tag",                       200,   0, true,  1, 1,  72, true},
    {"200 bytes with tag from 72: no audio",     200,  72, true,  0, 1,   0, false},
    {"200 bytes without tag from 72",            200,  72, false, 1, 0, 128, true},
  };
  // clang-format on
  const std::string header = "\xFF\xFB\x90\x64";
  for (const TagRow& row : rows) {
    SCOPED_TRACE(row.why);
    // The panel of the row before would still be on the screen and make PanelDrawn true for a file
    // refused silently.
    platform::ResetConsoleForTest();
    std::string bytes(row.fileSize, '\0');
    // Skipped where the header does not fit: replace throws if the position lies behind the
    // string's end, as 72 does in a file of 3 bytes.
    if (row.start + 4 <= row.fileSize) {
      bytes.replace(row.start, 4, header);
    }
    // Must come after the header is written. At 200 bytes from 72 both belong at offset 72, and
    // the tag has to win, since there the tag starts where the audio should.
    if (row.tagAtEnd && row.fileSize >= 128) {
      bytes.replace(row.fileSize - 128, 3, "TAG");
    }
    const std::string path = dir_ / "tag.mp3";
    WriteFile(path, bytes);
    const MpegHeaderInfo info = Analyze(path, row.start);
    EXPECT_EQ(info.valid, row.valid);
    EXPECT_EQ(info.hasTag, row.hasTag);
    // The tag's 128 bytes come off first, then the start: 200 - 128 = 72, and from 72 nothing is
    // left. Where the tag begins before the start, as at 133 bytes from 72, the result is held at
    // 0 and does not wrap around.
    EXPECT_EQ(info.dataLength, row.dataLength);
    EXPECT_EQ(PanelDrawn(), row.panel);
    // Files refused for their length stay silent; the beep belongs to bytes that were read and are
    // no header.
    EXPECT_EQ(platform::BeepCountForTest(), 0);
  }
}

TEST_F(FrameHeaderTest, FewerThanFourBytesAtTheStartAreNotAHeader) {
  // A 74-byte WAV-like file read from 72: the length rule lets it through, the read is short.
  const std::string path = dir_ / "short.wav";
  // The two bytes there are a good start of a header, so it is their number and not the sync test
  // that makes the file invalid.
  WriteFile(path, Padded("RIFF", 72) + "\xFF\xFB");
  const MpegHeaderInfo info = Analyze(path, 72);
  EXPECT_EQ(info.valid, 0);
  EXPECT_FALSE(PanelDrawn());
}

// The first byte must be FF and the second from E0 to FE. The rows stand on both sides of each
// limit: DF and E0 below, FE and FF above.
struct SyncRow {
  const char* why;
  const char* bytes;
  std::int16_t valid;
};

TEST_F(FrameHeaderTest, SyncTest) {
  const SyncRow rows[] = {
      {"FF FF is refused although the sync bits are set", "\xFF\xFF\x90\x64", 0},
      {"FF FE is the highest accepted", "\xFF\xFE\x90\x64", 1},
      {"FF E0 is the lowest accepted", "\xFF\xE0\x90\x64", 1},
      {"FF DF lacks a sync bit", "\xFF\xDF\x90\x64", 0},
      {"FE FB lacks the first byte's bit", "\xFE\xFB\x90\x64", 0},
      {"an empty ID3v2 tag in front is passed over; zeros behind it are no header", "ID3\x03", 0},
      {"junk", "abcd", 0},
  };
  for (const SyncRow& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    const std::string path = dir_ / "sync.mp3";
    // Exactly four bytes are taken from each row and zeros follow. Behind "ID3" and version 3
    // these zeros read as flags 0 and size 0, a tag of 10 bytes, so the header is looked for at
    // offset 10.
    WriteFile(path, Padded(std::string(row.bytes, 4), 1000));
    const MpegHeaderInfo info = Analyze(path);
    EXPECT_EQ(info.valid, row.valid);
    // A refused header is not counted, so the count equals valid in both cases.
    EXPECT_EQ(info.headerCount, row.valid);
    EXPECT_TRUE(PanelDrawn());
    // In contrast to a file that is too short, a refused header still draws the panel, and the
    // beep is what goes with it.
    EXPECT_EQ(platform::BeepCountForTest(), row.valid == 1 ? 0 : 1);
  }
}

TEST_F(FrameHeaderTest, InvalidHeaderBeepsOnceAndShowsTheInvalidPanel) {
  const MpegHeaderInfo info = Analyze(test_support::DataFile("today/tag-past-end.mp3"));
  EXPECT_EQ(info.valid, 0);
  EXPECT_EQ(platform::BeepCountForTest(), 1);
  // Skips the border in the first column and compares 38 columns with their trailing blanks, so
  // text left over behind a value would be noticed.
  EXPECT_EQ(test_support::RowBytes(8).substr(1, 38), "Valid        : No                     ");
  EXPECT_EQ(test_support::RowBytes(9).substr(1, 38), "Invalid      : Invalid                ");
  // The right half of the panel starts at column 40; column 39, between the halves, is not
  // compared.
  EXPECT_EQ(test_support::RowBytes(17).substr(40, 38), "Invalid      : Invalid                ");
}

// bitRate and frameSize need not belong together. Where the first frame is an Info or Xing frame,
// the size is that of this first header, while the rate is that of the stream.
struct RealFileRow {
  const char* why;
  const char* name;
  std::int16_t layer;
  std::int16_t bitRate;
  std::int32_t frequency;
  std::int16_t channels;
  std::int16_t isMpeg25;
  std::int16_t versionIndex;
  std::int16_t id3v1;      // an ID3v1 tag at the end
  std::int16_t frameSize;  // ffprobe's packet size of an unpadded frame, less 4 (rounded up)
  std::uint64_t tagBytes;  // the ID3v2 tags in front, as their heads give them
  float seconds;           // the data behind the tags at the first header's rate, or the
                           // VBR header's frame count
  std::int32_t frames;     // the panel's Frames: ffprobe's -count_packets
};

TEST_F(FrameHeaderTest, CommittedRealFiles) {
  // clang-format off
  const RealFileRow rows[] = {
    {"MPEG-1 L3 stereo",  "stereo-128k-44100.mp3",     3, 128, 44100, 2, 0, 0, 0, 414,   0, 1.044875f, 40},
    {"MPEG-1 L3 mono",    "mono-64k-32000.mp3",        3,  64, 32000, 1, 0, 0, 0, 284,   0, 1.044f, 29},
    {"MPEG-2 L3 mono",    "mpeg2-mono-64k-22050.mp3",  3,  64, 22050, 1, 0, 1, 0, 205,   0, 1.071f, 41},
    {"MPEG 2.5 L3 mono",  "mpeg25-mono-32k-11025.mp3", 3,  32, 11025, 1, 1, 1, 0, 205,   0, 1.14925f, 22},
    {"ID3v1 tag at end",  "id3v1-tag-128k.mp3",        3, 128, 44100, 2, 0, 0, 1, 414,   0, 1.044875f, 40},
    {"MPEG-1 Layer II",   "layer2-192k-48000.mp3",     2, 192, 48000, 2, 0, 0, 0, 572,   0, 1.008f, 42},
    // ID3v2 tags in front are passed over; the first header's estimate as without them.
    {"ID3v2.3 by lame",   "id3v2-in-front-128k.mp3",   3, 128, 44100, 2, 0, 0, 0, 414, 152, 1.044875f, 40},
    {"ID3v2.4 + footer",  "today/id3v24-footer.mp3",   3,  64, 32000, 1, 0, 0, 0, 284,  37, 1.044f, 29},
    {"ID3v2.3 + ID3v2.4", "today/two-tags.mp3",        3,  64, 32000, 1, 0, 0, 0, 284, 1165, 1.044f, 29},
    {"cover art, ID3v1",  "today/cover-art.mp3",       3,  64, 32000, 1, 0, 0, 1, 284, 30060, 1.044f, 29},
    // The first frame of ffmpeg's low-rate files is its Info frame, written at 56 and 24
    // kbit/s: its frame count gives ffprobe's time (41 and 16 frames), the frame behind it
    // the stream's rate; the 16 kbit/s file is MPEG 2.5 at 8,000 Hz.
    {"ffmpeg 32k 22050",  "today/ffmpeg-info-32k-22050.mp3", 3, 32, 22050, 1, 0, 1, 0, 179, 45, 1.0710204f, 41},
    {"ffmpeg 16k 8000",   "today/ffmpeg-info-16k-8000.mp3",  3, 16,  8000, 1, 1, 1, 0, 212, 45, 1.152f, 16},
    // A Xing frame (written at 128 kbit/s behind a CRC): ffprobe's 40 frames and 85 kbit/s.
    {"CRC VBR",           "today/crc-vbr.mp3",         3,  85, 44100, 2, 0, 0, 0, 414,   0, 1.0448979f, 40},
  };
  // clang-format on
  for (const RealFileRow& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    const std::string path = test_support::DataFile(row.name);
    const MpegHeaderInfo info = Analyze(path);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.layer, row.layer);
    EXPECT_EQ(info.bitRate, row.bitRate);
    EXPECT_EQ(info.frequency, row.frequency);
    EXPECT_EQ(info.channels, row.channels);
    EXPECT_EQ(info.isMpeg25, row.isMpeg25);
    EXPECT_EQ(info.versionIndex, row.versionIndex);
    // "TAGs": an ID3v1 tag at the end or ID3v2 tags in front.
    EXPECT_EQ(info.hasTag, row.id3v1 == 1 || row.tagBytes > 0 ? 1 : 0);
    // For the ffmpeg file at 32 kbit/s the first header says 56: 72000 x 56 / 22050 = 182.86, so
    // 183 bytes, less 4 is 179. The stream's own rate would give 104 and so 100.
    EXPECT_EQ(info.frameSize, row.frameSize);
    const std::uint64_t size = std::filesystem::file_size(path);
    // Tags at both ends come off the length. The ID3v1 tag has a fixed 128 bytes, those in front
    // are as long as the row says.
    EXPECT_EQ(info.dataLength, (row.id3v1 == 1 ? size - 128 : size) - row.tagBytes);
    // Without a VBR header this is bytes by rate: 8,352 bytes at 64 kbit/s are 1.044 s. With one
    // it is frames by samples: 40 x 1152 / 44100 = 1.0449 s.
    EXPECT_FLOAT_EQ(info.length, row.seconds);
    EXPECT_EQ(info.frames, row.frames);
    EXPECT_EQ(platform::BeepCountForTest(), 0);
  }
}

// The file is front, then after bytes beginning with the header. The dataLength column is compared
// for valid rows only; start is where the analysis begins, which differs from 0 when other bytes
// stand before the tag.
struct FrontTagRow {
  const char* why;
  std::string front;  // the bytes in front of the frame header
  std::size_t after;  // bytes from the header on (header, then zeros)
  std::uint64_t start;
  bool tagAtEnd;
  std::int16_t valid;
  std::uint64_t dataLength;
  bool panel;
  int beeps;
};

TEST_F(FrameHeaderTest, Id3v2TagsInFrontArePassedOver) {
  // Each tag is 10 bytes of head and 2,000 of content, so they start at 0, 2010, 4020, 6030 and
  // 8040. The last two heads lie behind the first 4,096 bytes and can't be found in a single read
  // of that size.
  const std::string stacked = Id3v2Tag(3, 2000) + Id3v2Tag(3, 2000) + Id3v2Tag(4, 2000) +
                              Id3v2Tag(4, 2000) + Id3v2Tag(2, 2000);
  // Ends at offset 72, so with that start the tag is the first thing the analysis meets.
  const std::string wavHead(72, 'w');
  const FrontTagRow rows[] = {
      {"no tag: the header at the start", "", 4000, 0, false, 1, 4000, true, 0},
      {"ID3v2.3 of 1010 bytes", Id3v2Tag(3, 1000), 4000, 0, false, 1, 4000, true, 0},
      {"ID3v2.2", Id3v2Tag(2, 1000), 4000, 0, false, 1, 4000, true, 0},
      {"ID3v2.4 with its footer", Id3v2Tag(4, 1000, 0x10), 4000, 0, false, 1, 4000, true, 0},
      {"an empty tag (size 0)", Id3v2Tag(4, 0), 4000, 0, false, 1, 4000, true, 0},
      {"two tags, one behind the other", Id3v2Tag(3, 100) + Id3v2Tag(4, 1000), 4000, 0, false, 1,
       4000, true, 0},
      {"five tags reaching past the first 4 KiB", stacked, 4000, 0, false, 1, 4000, true, 0},
      {"a tag larger than 64 KiB (cover art)", Id3v2Tag(3, 200000), 4000, 0, false, 1, 4000, true,
       0},
      {"the ID3v1 tag at the end is left out too", Id3v2Tag(3, 1000), 4000, 0, true, 1, 3872, true,
       0},
      {"from byte 72 (a WAV Layer III file written with its tag inside)",
       wavHead + Id3v2Tag(3, 1000), 4000, 72, false, 1, 4000, true, 0},
      {"a small file keeps its start, less the tag", Id3v2Tag(3, 20), 70, 0, false, 1, 70, true, 0},
      // What is not a tag stays where the header should be: not valid, as any other bytes.
      {"major version 5 is no tag", Id3v2Tag(5, 1000), 4000, 0, false, 0, 5010, true, 1},
      {"a size byte with its high bit set is no tag",
       std::string("ID3\x03\0\0\0\0\x08\x80", 10) + std::string(1024, 'b'), 4000, 0, false, 0, 5034,
       true, 1},
      {"junk behind the tag: no search", Id3v2Tag(3, 1000) + "junk", 4000, 0, false, 0, 4004, true,
       1},
      // A tag with no audio behind it is not valid, however short the rest.
      {"a tag running past the end", Id3v2Head(3, 100000) + std::string(1000, 'b'), 0, 0, false, 0,
       0, true, 1},
      {"a tag ending at the file's end", Id3v2Tag(3, 1000), 0, 0, false, 0, 0, true, 1},
      {"a tag and 3 bytes", Id3v2Tag(3, 1000), 3, 0, false, 0, 0, true, 1},
  };
  const std::string header = "\xFF\xFB\x90\x64";
  for (const FrontTagRow& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    // With fewer than four bytes behind the tag, only that many header bytes are written; the row
    // of 3 tests a header cut off by the file's end.
    std::string bytes = row.front + header.substr(0, std::min<std::size_t>(4, row.after));
    bytes.resize(row.front.size() + row.after, '\0');
    if (row.tagAtEnd) {
      // Needs at least 128 bytes in the file, or the subtraction would wrap around; the row that
      // sets tagAtEnd has 5,010.
      bytes.replace(bytes.size() - 128, 3, "TAG");
    }
    const std::string path = dir_ / "front.mp3";
    WriteFile(path, bytes);
    const MpegHeaderInfo info = Analyze(path, row.start);
    EXPECT_EQ(info.valid, row.valid);
    if (row.valid == 1) {
      // "TAGs" of a valid header: the ID3v1 tag at the end, or the tags passed over in front.
      const bool tagInFront = row.front.find("ID3") != std::string::npos;
      // The find above looks through the whole front, so the tag behind the 72 bytes of wavHead
      // counts as well.
      EXPECT_EQ(info.hasTag, row.tagAtEnd || tagInFront ? 1 : 0);
      EXPECT_EQ(info.dataLength, row.dataLength);
      EXPECT_EQ(info.bitRate, 128);
      // 128 kbit/s are 16,000 bytes a second: 4,000 bytes give 0.25 s, and the 3,872 left without
      // the ID3v1 tag give 0.242 s.
      EXPECT_FLOAT_EQ(info.length,
                      static_cast<float>(static_cast<double>(row.dataLength) / 16000.0));
    }
    EXPECT_EQ(PanelDrawn(), row.panel);
    // A tag with 3 bytes behind it draws the panel and beeps, while a file of 3 bytes alone in
    // TagBlockRules does neither: the length rule looks at the file before the tags are passed
    // over.
    EXPECT_EQ(platform::BeepCountForTest(), row.beeps);
  }
}

TEST_F(FrameHeaderTest, DataEndTakesTheFilesEndsPlace) {
  // A WAV Layer III file's data chunk ends before its "id3 " chunk: the tag block check and
  // the data length go by the chunk's end.
  std::string bytes(5000, '\0');
  bytes.replace(0, 4, "\xFF\xFB\x90\x64");
  // Puts the tag block at 2872, in the last 128 bytes before offset 3000. The file's own last 128
  // bytes are zeros, so the tag is found only when the end is taken to be 3000.
  bytes.replace(3000 - 128, 3, "TAG");
  const std::string path = dir_ / "end.mp3";
  WriteFile(path, bytes);
  struct Row {
    const char* why;
    std::uint64_t dataEnd;
    std::int16_t hasTag;
    std::uint64_t dataLength;
  };
  const Row rows[] = {
      {"the whole file", kDataToFileEnd, 0, 5000},
      {"a data end inside the file, its tag block found", 3000, 1, 2872},
      {"a data end behind the file's end is the file's end", 9000, 0, 5000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::FileHandle file;
    // Opened anew for each row, because the analysis reads from the handle's position and the row
    // before has moved it.
    ASSERT_TRUE(platform::OpenForReading(path, file).ok());
    MpegHeaderInfo info;
    AnalyzeFrameHeader(file, info, 0, row.dataEnd);
    platform::CloseFile(file);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.hasTag, row.hasTag);
    // The tag's 128 bytes come off the given end, 3000 - 128 = 2872. An end of 9000 is cut back to
    // the 5,000 bytes that exist.
    EXPECT_EQ(info.dataLength, row.dataLength);
  }
}

TEST_F(FrameHeaderTest, AnyBytesNeverCrashTheAnalysis) {
  // Every first byte pair with the sync bits, with both ends of every other field.
  const std::string path = dir_ / "any.mp3";
  // The counter is wider than a byte on purpose: an 8-bit one could never exceed 0xFF, and the
  // loop would not end.
  for (std::uint32_t second = 0xE0; second <= 0xFF; ++second) {
    // The values reach bit rate indexes 0 and 15 and frequency codes 0 and 3, the ones without a
    // usable rate or frequency, where a division by zero could come up.
    for (std::uint32_t third : {0x00u, 0x0Fu, 0xF0u, 0xFCu, 0xFFu}) {
      for (std::uint32_t fourth : {0x00u, 0xFFu}) {
        std::string bytes = {'\xFF', static_cast<char>(second), static_cast<char>(third),
                             static_cast<char>(fourth)};
        // Ten bytes pass the length rule and are too few for a tag check, so the four bytes under
        // test alone decide.
        WriteFile(path, Padded(bytes, 10));
        platform::ResetConsoleForTest();
        const MpegHeaderInfo info = Analyze(path);
        // Reserved versions, layers and rates still count as valid; the sync test refuses only a
        // second byte of 0xFF in this range.
        EXPECT_EQ(info.valid, second == 0xFF ? 0 : 1);
      }
    }
  }
}

}  // namespace
