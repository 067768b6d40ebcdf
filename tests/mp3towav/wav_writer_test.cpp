// The WAV Layer III writer on real files in temporary directories: the 72-byte header byte
// for byte, the copy in blocks, the progress line, the names, and every way it refuses.
#include "mp3towav/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "startup/globals.h"

namespace {

namespace fs = std::filesystem;
using test_support::DataFile;
using test_support::ExitCodeOf;
using test_support::Le32At;
using test_support::Padded;
using test_support::ReadFile;
using test_support::Repeat;
using test_support::RowBytes;
using test_support::ScreenRow;
using test_support::TempTree;
using test_support::WriteFile;

// A frame header for MPEG-1 Layer III at 128 kbit/s and 44,100 Hz. None of its four bytes is zero,
// so building the string from a literal keeps all of them.
const std::string kJointStereo128kHeader = "\xFF\xFB\x90\x64";

// Takes ints and appends them one at a time, so zero bytes survive and values above 7Fh need no
// cast in the lists. A string built from a plain literal would end at the first zero: the size
// field 8E 41 00 00 would lose its last two bytes.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

// Shared ground for the writer tests. Googletest builds a new fixture for each test, so every test
// starts with its own directory, while the console, the block size and the injected faults are
// shared state that SetUp and TearDown have to put back.
class WavWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMpegTables();
    // The expected progress rows and fault positions below are written in blocks of 16,384 bytes;
    // another size here would move all of them.
    CopyBlockSize = 16384;
    platform::ResetConsoleForTest();
    platform::InjectWriteFaultForTest(0, 0);
  }
  // A failed ASSERT leaves a test body at once and skips the lines behind it, so the faults are
  // taken back here as well and cannot reach the next test.
  void TearDown() override {
    platform::InjectWriteFaultForTest(0, 0);
    platform::InjectReadFaultForTest(0, 0);
  }

  // Runs the conversion; returns the exit code when it ended the program, -1 otherwise.
  int Convert(const std::string& inputName, const std::string& outputDirectory) {
    // Besides -1, the tests meet two codes: 1 for the fatal report after a failed read or write,
    // and 2 for an input that was refused.
    return ExitCodeOf([&] { ConvertMp3ToWav(inputName, outputDirectory); });
  }

  // Converts a long input with a fault injected after `bytesBefore` bytes of the copy: the run
  // ends in the fatal report, the progress line shows `blocksShown` whole blocks, the earlier
  // output is untouched and no temporary file is left.
  void ExpectFailedCopyKeepsTheEarlierOutput(void (*inject)(int, std::uint64_t), int errorNumber,
                                             std::uint64_t bytesBefore, std::uint64_t blocksShown);

  // True when text stands on the screen, also when it wraps from one row to the next.
  bool ScreenShows(const std::string& text) {
    std::string screen;
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      screen += RowBytes(row);
    }
    return screen.find(text) != std::string::npos;
  }

  // Without options copy_file throws when the destination exists, so a name can be used only once
  // in a directory. Tests that need the same name for several rows make a TempTree per row
  // instead.
  std::string Copied(const std::string& dataName, const std::string& name) {
    const std::string path = dir_ / name;
    fs::copy_file(DataFile(dataName), path);
    return path;
  }

  TempTree dir_;
};

// Both size fields follow from the input length: RIFF size is input + 72 - 8, so 16,718 gives
// 16,782 (418Eh, stored as 8E 41), and data size is the input itself. Bytes per second are the bit
// rate divided by 8: 128,000 / 8 = 16,000. The fields from 417 on are the same in both rows
// although rate and channels differ.
TEST_F(WavWriterTest, HeaderByteForByte) {
  struct Row {
    const char* why;
    const char* dataFile;
    std::uint64_t inputBytes;
    std::string header;
  };
  // clang-format off
  const Row rows[] = {
    {"MPEG-1 stereo, 128 kbit/s, 44100 Hz", "stereo-128k-44100.mp3", 16718, Bytes({
      'R',  'I',  'F',  'F',  0x8E, 0x41, 0x00, 0x00,                          // RIFF size 16782
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  0x20, 0x00, 0x00, 0x00,  // format body 32
      0x55, 0x00,                                                              // MPEG Layer III
      0x02, 0x00,                                                              // 2 channels
      0x44, 0xAC, 0x00, 0x00,                                                  // 44100 Hz
      0x80, 0x3E, 0x00, 0x00,                                                  // 16000 bytes/s
      0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
      0xA1, 0x01, 0x01, 0x00, 0x71, 0x05, 0x43, 0xAD,                          // 417, 1, 1393, filler
      'f',  'a',  'c',  't',  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      'd',  'a',  't',  'a',  0x4E, 0x41, 0x00, 0x00,                          // data size 16718
    })},
    {"MPEG-2 mono, 64 kbit/s, 22050 Hz", "mpeg2-mono-64k-22050.mp3", 8568, Bytes({
      'R',  'I',  'F',  'F',  0xB8, 0x21, 0x00, 0x00,                          // RIFF size 8632
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  0x20, 0x00, 0x00, 0x00,  // format body 32
      0x55, 0x00,                                                              // MPEG Layer III
      0x01, 0x00,                                                              // 1 channel
      0x22, 0x56, 0x00, 0x00,                                                  // 22050 Hz
      0x40, 0x1F, 0x00, 0x00,                                                  // 8000 bytes/s
      0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
      0xA1, 0x01, 0x01, 0x00, 0x71, 0x05, 0x43, 0xAD,                          // 417, 1, 1393, filler
      'f',  'a',  'c',  't',  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      'd',  'a',  't',  'a',  0x78, 0x21, 0x00, 0x00,                          // data size 8568
    })},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TempTree dir;
    const std::string input = dir / "song.mp3";
    fs::copy_file(DataFile(row.dataFile), input);
    ASSERT_EQ(Convert(input, dir.Slash()), -1);

    const std::string output = ReadFile(dir / "song.wav");
    ASSERT_EQ(output.size(), 72u + row.inputBytes);
    EXPECT_EQ(output.substr(0, 72), row.header);
    EXPECT_EQ(output.substr(72), ReadFile(input));
    EXPECT_FALSE(fs::exists(dir / "Quirn.wav"));
  }
}

// Row 19 after the last block: nothing left and a full bar.
std::string FinishedProgressRow() {
  // The row adds up to 80 cells: 17 for the label, 13 for the right-aligned number, 3 blanks, 45
  // for the bar and 2 blanks. The bar therefore starts at offset 33, which is column 34.
  return "Bytes remaining :" + std::string(12, ' ') + "0" + "   " + std::string(45, '\xDB') + "  ";
}

// One million bytes are 61 whole blocks (999,424 bytes) and a short one of 576, so the run also
// covers a partial last block. The RIFF size is 1,000,000 + 64.
TEST_F(WavWriterTest, MillionBytesGiveTheRiffAndDataSizes) {
  const std::string input = dir_ / "big.mp3";
  WriteFile(input, Padded(kJointStereo128kHeader, 1000000));
  ASSERT_EQ(Convert(input, dir_.Slash()), -1);

  const std::string output = ReadFile(dir_ / "big.wav");
  EXPECT_EQ(output.size(), 1000072u);
  EXPECT_EQ(Le32At(output, 4), 1000064u);
  EXPECT_EQ(Le32At(output, 68), 1000000u);
  EXPECT_EQ(output.substr(72, 4), kJointStereo128kHeader);
  EXPECT_EQ(RowBytes(19), FinishedProgressRow());
}

// The fault position counts output bytes, header included. 61 x 16,384 - 1 stops one byte before
// the end of the 61st turn's write, and 1,000,071 stops at the very last byte of the 1,000,072,
// when the line is already full. In each case the output from before must survive, which holds
// only if the new file takes its name after the last write.
TEST_F(WavWriterTest, DiskFullIsFatalAndKeepsTheEarlierOutput) {
  struct Row {
    const char* why;
    std::uint64_t bytesBeforeFailure;
    std::string progressRow;  // row 19 as the fatal error report leaves it
  };
  const Row rows[] = {
      {"inside the 72-byte header: no progress line yet", 10, std::string(80, ' ')},
      // The write after block 61 fails: the line still shows what was left after block 60,
      // 1,000,000 - 60 x 16,384 = 16,960, and 983,040 of 1,000,000 copied: 44.24 of 45 cells.
      {"at a block boundary", 61 * 16384 - 1,
       "Bytes remaining :" + std::string(7, ' ') + "16,960" + "   " + std::string(44, '\xDB') +
           " " + "  "},
      {"at the last bytes", 1000071, FinishedProgressRow()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TempTree dir;
    const std::string input = dir / "big.mp3";
    WriteFile(input, Padded(kJointStereo128kHeader, 1000000));
    WriteFile(dir / "big.wav", "the earlier output");
    platform::ResetConsoleForTest();
    platform::InjectWriteFaultForTest(ENOSPC, row.bytesBeforeFailure);

    EXPECT_EQ(Convert(input, dir.Slash()), 1);  // the fatal error report

    EXPECT_EQ(RowBytes(19), row.progressRow);
    EXPECT_EQ(ReadFile(dir / "big.wav"), "the earlier output");
    EXPECT_FALSE(fs::exists(dir / "Quirn.wav"));
    platform::InjectWriteFaultForTest(0, 0);
  }
}

// Row 19 as the block-by-block copy leaves it after `blocks` blocks of 16,384 bytes of total:
// the remaining bytes grouped by thousands in 13 columns, then the bar of 45 cells.
std::string ProgressRowAfter(std::uint64_t blocks, std::uint64_t total) {
  // The last block is usually short, so blocks x 16,384 can pass the total; without the cap the
  // unsigned subtraction below would wrap around.
  const std::uint64_t done = std::min<std::uint64_t>(blocks * 16384, total);
  std::string digits = std::to_string(total - done);
  // Commas go in from the right, so an insertion never shifts the places still to come: 1234567
  // becomes 1234,567 and then 1,234,567. Three digits or fewer skip the loop and get no leading
  // comma.
  for (std::size_t at = digits.size(); at > 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  // Kept in 32-bit float on purpose: in double a share close to a cell border could round to the
  // other side and predict a different bar.
  const float share = 45.0f * static_cast<float>(done) / static_cast<float>(total);
  const int full = static_cast<int>(share);
  // Doubling the fraction gives 0 below half a cell and 1 from half a cell on, so at most one half
  // cell is drawn.
  const int half = static_cast<int>(2 * (share - static_cast<float>(full)));
  return "Bytes remaining :" + std::string(13 - digits.size(), ' ') + digits + "   " +
         std::string(static_cast<std::size_t>(full), '\xDB') +
         std::string(static_cast<std::size_t>(half), '\xDD') +
         std::string(static_cast<std::size_t>(45 - full - half), ' ') + "  ";
}

// Input bytes that differ from block to block, so a byte copied to a wrong place shows.
std::string CountingInput(std::size_t size) {
  std::string bytes = Padded(kJointStereo128kHeader, size);
  // The first four bytes stay a valid frame header. 16,384 x 7 is a multiple of 256, so i * 7
  // alone would repeat in every block; i / 16384 adds the block number. Byte 100 is 188 and byte
  // 16,484, the same place one block later, is 189. Blocks are distinct up to 256 of them, and the
  // longest input here has 193.
  for (std::size_t i = 4; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 16384) & 0xFF);
  }
  return bytes;
}

// The sizes sit on and beside the borders of a block (16,384), a large read (8 blocks) and 64
// blocks. The header shifts the output by 72 bytes against the input, so 49,102 input bytes, 50
// short of three blocks, give 49,174 output bytes, 22 past them.
TEST_F(WavWriterTest, LargeReadsAndWritesCopyEveryByteToItsPlace) {
  struct Row {
    const char* why;
    std::size_t size;
  };
  const Row rows[] = {
      {"less than a block", 1000},
      {"one block short of a byte", 16383},
      {"one block and a byte", 16385},
      {"a block short of the header's 72 bytes: the last turn writes nothing", 16384 * 3 - 50},
      {"8 blocks, one large read", 8 * 16384},
      {"8 blocks and a byte", 8 * 16384 + 1},
      {"64 blocks, eight large reads", 64 * 16384},
      {"64 blocks and a byte", 64 * 16384 + 1},
      {"192 blocks and a part", 3 * 64 * 16384 + 5000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    const std::string input = dir_ / "long.mp3";
    const std::string bytes = CountingInput(row.size);
    WriteFile(input, bytes);
    ASSERT_EQ(Convert(input, dir_.Slash()), -1);
    const std::string output = ReadFile(dir_ / "long.wav");
    ASSERT_EQ(output.size(), row.size + 72);
    EXPECT_EQ(Le32At(output, 4), row.size + 64);
    EXPECT_EQ(Le32At(output, 68), row.size);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, and
    // they run to 3 MiB.
    EXPECT_TRUE(output.substr(72) == bytes);
    // Nothing left; the bar as the 32-bit float share of the last block gives it.
    EXPECT_EQ(RowBytes(19), ProgressRowAfter((row.size + 16383) / 16384, row.size));
  }
}

// 3 MiB and 5,000 bytes: 193 blocks, the turns of the first 192 write 16,384 bytes each, the
// last 5,072 bytes go out after the last turn.
constexpr std::size_t kLongInput = 3 * 64 * 16384 + 5000;

void WavWriterTest::ExpectFailedCopyKeepsTheEarlierOutput(void (*inject)(int, std::uint64_t),
                                                          int errorNumber,
                                                          std::uint64_t bytesBefore,
                                                          std::uint64_t blocksShown) {
  platform::ResetConsoleForTest();
  const std::string input = dir_ / "long.mp3";
  WriteFile(input, CountingInput(kLongInput));
  WriteFile(dir_ / "long.wav", "the earlier output");
  // The fault is armed after both files have been prepared and taken back before they are checked,
  // so it is set only while the conversion runs. Passing the injector as a pointer lets read and
  // write failures share these checks.
  inject(errorNumber, bytesBefore);
  EXPECT_EQ(Convert(input, dir_.Slash()), 1);
  inject(0, 0);
  // With no finished block the line was never drawn, so the row must be blank. ProgressRowAfter(0,
  // ...) would instead give a row with the full byte count and an empty bar.
  EXPECT_EQ(RowBytes(19),
            blocksShown == 0 ? std::string(80, ' ') : ProgressRowAfter(blocksShown, kLongInput));
  EXPECT_EQ(ReadFile(dir_ / "long.wav"), "the earlier output");
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
}

// Turn n writes output bytes (n - 1) x 16,384 up to n x 16,384 - 1, so up to the last turn the
// blocks shown are bytesWritten / 16,384: 129 x 16,384 + 5 gives 129. That must hold even when
// several turns go out in one large write. In the last row all 193 turns are over and only the
// remaining 5,072 bytes fail, so the line is full.
TEST_F(WavWriterTest, FailedWriteShowsTheLineOfTheTurnBeforeIt) {
  struct Row {
    const char* why;
    std::uint64_t bytesWritten;  // before the write fails (the 72 header bytes included)
    std::uint64_t blocksShown;
  };
  const Row rows[] = {
      {"the first turn's write: no line yet", 100, 0},
      {"the last byte of the 8th turn's write", 8 * 16384 - 1, 7},
      {"the 9th turn's write, the second large write", 8 * 16384, 8},
      {"the last byte of the 64th turn's write", 64 * 16384 - 1, 63},
      {"the 65th turn's write, the first of a large write", 64 * 16384, 64},
      {"the 101st turn's write, inside a large write", 100 * 16384, 100},
      {"in the 130th turn's write", 129 * 16384 + 5, 129},
      {"the write after the last turn: the line is full", 192 * 16384 + 10, 193},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ExpectFailedCopyKeepsTheEarlierOutput(platform::InjectWriteFaultForTest, ENOSPC,
                                          row.bytesWritten, row.blocksShown);
  }
}

// Only blocks read completely count: 8 x 16,384 + 100 shows 8, although the failure lies inside a
// read of several blocks. In the last row 4,999 of the final 5,000 bytes arrive, so block 193 is
// not shown.
TEST_F(WavWriterTest, FailedReadShowsTheLineOfTheLastWholeBlock) {
  struct Row {
    const char* why;
    std::uint64_t bytesRead;  // of the copy, before the read fails
    std::uint64_t blocksShown;
  };
  const Row rows[] = {
      {"the first block", 0, 0},
      {"a byte short of the first block", 16383, 0},
      {"the second block", 16384, 1},
      {"inside the second large read", 8 * 16384 + 100, 8},
      {"inside a later large read", 64 * 16384 + 100, 64},
      {"the short last block", 192 * 16384 + 4999, 192},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    ExpectFailedCopyKeepsTheEarlierOutput(platform::InjectReadFaultForTest, EIO, row.bytesRead,
                                          row.blocksShown);
  }
}

TEST_F(WavWriterTest, ExactlyOneBlockGivesAFullBar) {
  const std::string input = dir_ / "block.mp3";
  WriteFile(input, Padded(kJointStereo128kHeader, 16384));
  ASSERT_EQ(Convert(input, dir_.Slash()), -1);
  EXPECT_EQ(fs::file_size(dir_ / "block.wav"), 16456u);
  EXPECT_EQ(RowBytes(19), FinishedProgressRow());
  // The progress line's colours: label light cyan on black, number yellow, bar on cyan.
  EXPECT_EQ(test_support::ColourRow(19, false).substr(0, 33),
            std::string(17, 'B') + std::string(13, 'E') + "777");
  // ColourRow gives one hex digit per cell, the foreground for false and the background for true:
  // B is 11, E is 14 and 3 is cyan. Offset 33 is where the bar begins.
  EXPECT_EQ(test_support::ColourRow(19, false).substr(33, 45), std::string(45, 'B'));
  EXPECT_EQ(test_support::ColourRow(19, true).substr(33, 45), std::string(45, '3'));
  EXPECT_EQ(test_support::ColourRow(19, true).substr(0, 30), std::string(30, '0'));
}

// The leftover has 200,000 bytes and the new output 16,790. Writing over the old file without
// emptying it would leave its tail behind the audio.
TEST_F(WavWriterTest, LongerLeftoverTemporaryFileDoesNotLengthenTheOutput) {
  const std::string input = Copied("stereo-128k-44100.mp3", "song.mp3");
  WriteFile(dir_ / "Quirn.wav", std::string(200000, 'x'));
  ASSERT_EQ(Convert(input, dir_.Slash()), -1);
  const std::string output = ReadFile(dir_ / "song.wav");
  EXPECT_EQ(output.size(), 72u + 16718u);
  EXPECT_EQ(output.substr(72), ReadFile(input));
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
}

TEST_F(WavWriterTest, ExistingOutputIsReplacedByOneRename) {
  const std::string input = Copied("stereo-128k-44100.mp3", "song.mp3");
  WriteFile(dir_ / "song.wav", "the earlier output");
  fs::permissions(dir_ / "song.wav", fs::perms::owner_read);  // read-only
  // A second name of the old file: a rename leaves it as it was; rewriting in place would not.
  fs::create_hard_link(dir_ / "song.wav", dir_ / "old.wav");

  // The read-only mode belongs to the old file, while a rename needs write permission on the
  // directory, so the conversion must succeed.
  ASSERT_EQ(Convert(input, dir_.Slash()), -1);

  EXPECT_EQ(ReadFile(dir_ / "old.wav"), "the earlier output");
  EXPECT_EQ(fs::file_size(dir_ / "song.wav"), 72u + 16718u);
  // A link count of 1 shows that song.wav is a new inode; the old one lives on under old.wav
  // alone.
  EXPECT_EQ(fs::hard_link_count(dir_ / "song.wav"), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
}

TEST_F(WavWriterTest, TrailingTagIsCopied) {
  const std::string input = Copied("id3v1-tag-128k.mp3", "tagged.mp3");  // 16846 bytes
  ASSERT_EQ(Convert(input, dir_.Slash()), -1);
  const std::string source = ReadFile(input);
  const std::string output = ReadFile(dir_ / "tagged.wav");
  EXPECT_EQ(Le32At(output, 68), 16846u);
  EXPECT_EQ(output.substr(output.size() - 128, 3), "TAG");
  EXPECT_EQ(output.substr(72), source);
}

struct NameRow {
  const char* why;
  const char* typed;
  const char* output;
};

// Three rows expect the same song.wav, so each row gets a fresh directory; otherwise the output of
// an earlier row could satisfy a later one.
TEST_F(WavWriterTest, NamesFindTheMp3) {
  const NameRow rows[] = {
      {"full name", "song.mp3", "song.wav"},
      {"final dot dropped", "song.", "song.wav"},
      {"without extension", "song", "song.wav"},
      {"an existing name keeps its own extension", "take.two.mp3", "take.two.wav"},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.why);
    TempTree dir;
    fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir / "song.mp3");
    fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir / "take.two.mp3");
    platform::ResetConsoleForTest();
    ASSERT_EQ(Convert(dir / row.typed, dir.Slash()), -1);
    EXPECT_EQ(fs::file_size(dir / row.output), 72u + 16718u);
  }
}

TEST_F(WavWriterTest, TargetDirectoryReceivesTheOutputAndTheNameLines) {
  const std::string input = Copied("stereo-128k-44100.mp3", "song.mp3");
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(Convert(input, dir_ / "out/"), -1);
  EXPECT_TRUE(fs::exists(dir_ / "out/song.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "song.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "out/Quirn.wav"));

  // Each line is 14 cells of label, 64 of value and 2 blanks. The text must have at most 64
  // characters, since the subtraction is unsigned.
  auto padded = [](const std::string& text) { return text + std::string(64 - text.size(), ' '); };
  EXPECT_EQ(RowBytes(3), " Input Path : " + padded(dir_.Slash()) + std::string(80 - 78, ' '));
  EXPECT_EQ(RowBytes(4), " Input File : " + padded("song") + "  ");
  EXPECT_EQ(RowBytes(5), " Output Path: " + padded(dir_ / "out/") + "  ");
  EXPECT_EQ(RowBytes(6), " Output File: " + padded("song") + "  ");
  EXPECT_EQ(test_support::ColourRow(3, false).substr(1, 77),
            std::string(13, 'F') + std::string(64, 'E'));
  EXPECT_EQ(test_support::ColourRow(6, true).substr(1, 77), std::string(77, '1'));
  // The panel follows on rows 7 to 18.
  EXPECT_EQ(RowBytes(8).substr(1, 20), "Valid        : Yes  ");
}

TEST_F(WavWriterTest, LongNamesShowTheirLastCharacters) {
  const std::string name = std::string(70, 'n');
  const std::string input = Copied("stereo-128k-44100.mp3", name + ".mp3");
  ASSERT_EQ(Convert(input, dir_.Slash()), -1);
  // Three dots and 61 characters fill the 64 columns of the value. The shortening concerns the
  // display only: the file is still found under its full name.
  EXPECT_EQ(RowBytes(4).substr(14, 64), "..." + std::string(61, 'n'));
  EXPECT_EQ(RowBytes(6).substr(14, 64), "..." + std::string(61, 'n'));
}

TEST_F(WavWriterTest, OutputIsNamedFromTheNativeNameAndTheLinesShowTheDisplayForm) {
  // "Sigur Rós – Hoppípolla.mp3" on disk; its display form has ó A2h, í A1h and "_" for the
  // en dash, which CP437 cannot show.
  const std::string native = "Sigur R\xC3\xB3s \xE2\x80\x93 Hopp\xC3\xADpolla";
  const std::string display = "Sigur R\xA2s _ Hopp\xA1polla";
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir_ / (native + ".mp3"));
  fs::create_directory(dir_ / "out");
  ASSERT_EQ(Convert(dir_ / (display + ".mp3"), dir_ / "out/"), -1);
  EXPECT_EQ(fs::file_size(dir_ / ("out/" + native + ".wav")), 72u + 16718u);
  // Two wrong names are ruled out: the display bytes used as they are, and the display form turned
  // back into UTF-8, where the en dash would already be lost as "_".
  EXPECT_FALSE(fs::exists(dir_ / ("out/" + display + ".wav")));
  EXPECT_FALSE(fs::exists(dir_ / "out/Sigur R\xC3\xB3s _ Hopp\xC3\xADpolla.wav"));
  const std::string shown = display + std::string(64 - display.size(), ' ');
  EXPECT_EQ(RowBytes(4).substr(14, 64), shown);
  EXPECT_EQ(RowBytes(6).substr(14, 64), shown);
}

// The information panel is drawn before the refusal, so row 8 says "No", while row 19 stays blank
// because the copy never begins.
TEST_F(WavWriterTest, InvalidHeaderConvertsNothingAndLeavesTheOutput) {
  const std::string input = Copied("today/tag-past-end.mp3", "song.mp3");
  WriteFile(dir_ / "song.wav", "the earlier output");
  ASSERT_EQ(Convert(input, dir_.Slash()), 2) << "an input refused: nothing was written";
  EXPECT_EQ(ReadFile(dir_ / "song.wav"), "the earlier output");
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));  // made by this run, so removed
  EXPECT_EQ(RowBytes(8).substr(1, 20), "Valid        : No   ");
  EXPECT_EQ(platform::BeepCountForTest(), 1);
  EXPECT_EQ(RowBytes(19), std::string(80, ' '));
}

TEST_F(WavWriterTest, InvalidHeaderTakesOverAndRemovesAnEarlierTemporaryFile) {
  const std::string input = dir_ / "junk.mp3";
  WriteFile(input, "not an mpeg file at all");
  WriteFile(dir_ / "Quirn.wav", "left from before");
  ASSERT_EQ(Convert(input, dir_.Slash()), 2);
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "junk.wav"));
}

// Three bytes are one fewer than a frame header. This refusal is silent, unlike the invalid header
// above, which beeps once.
TEST_F(WavWriterTest, TooShortInputConvertsNothing) {
  const std::string input = dir_ / "tiny.mp3";
  WriteFile(input, "\xFF\xFB\x90");
  ASSERT_EQ(Convert(input, dir_.Slash()), 2);
  EXPECT_FALSE(fs::exists(dir_ / "tiny.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
  EXPECT_EQ(platform::BeepCountForTest(), 0);
}

TEST_F(WavWriterTest, MissingInputIsReportedUnderItsMp3Name) {
  // Typed with its ".mp3" (any case) it is named as typed; without, with ".mp3" added.
  for (const char* typed : {"song.mp3", "song.Mp3", "song"}) {
    SCOPED_TRACE(typed);
    platform::ResetConsoleForTest();
    EXPECT_EQ(Convert(dir_ / typed, dir_.Slash()), 2);
    const std::string shown = std::string(typed) == "song" ? "song.mp3" : typed;
    EXPECT_TRUE(ScreenShows("File " + dir_.Path(shown) + " not found."));
    EXPECT_FALSE(ScreenShows(".mp3.mp3"));
    // An empty directory also proves that no temporary file was left behind.
    EXPECT_TRUE(fs::is_empty(dir_.RootPath()));
  }
}

// The "./" row names the same directory with a different string, so comparing the path texts would
// not be enough to notice that input and output are one file.
TEST_F(WavWriterTest, WavInputThatWouldBeItsOwnOutputIsRefused) {
  struct Row {
    const char* why;
    std::string outputDirectory;
  };
  const Row rows[] = {
      {"its own directory", dir_.Slash()},
      {"the same directory by another name", dir_ / "./"},
  };
  const std::string input = dir_ / "song.wav";
  WriteFile(input, Padded(kJointStereo128kHeader, 1000));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    EXPECT_EQ(Convert(input, row.outputDirectory), 2);
    EXPECT_TRUE(ScreenShows("would be replaced by its own conversion"));
    EXPECT_EQ(ReadFile(input), Padded(kJointStereo128kHeader, 1000));
    EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
  }
  // Into another directory it converts.
  fs::create_directory(dir_ / "out");
  EXPECT_EQ(Convert(input, dir_ / "out/"), -1);
  EXPECT_EQ(fs::file_size(dir_ / "out/song.wav"), 1072u);
}

TEST_F(WavWriterTest, InputTooLargeForRiffIsRefusedBeforeWriting) {
  const std::string input = dir_ / "huge.mp3";
  WriteFile(input, kJointStereo128kHeader);
  // Sparse: 72 + 4,294,967,224 is one byte more than 32 bits hold.
  fs::resize_file(input, 4294967224ull);
  EXPECT_EQ(Convert(input, dir_.Slash()), 2);
  EXPECT_TRUE(ScreenShows("is too large for a WAV file"));
  EXPECT_FALSE(fs::exists(dir_ / "huge.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
}

TEST_F(WavWriterTest, TemporaryFileIsAFreshFileNeverALinkPlantedUnderItsName) {
  struct Row {
    const char* why;
    bool isHardLink;
  };
  const Row rows[] = {
      {"a symbolic link is removed, not followed", false},
      {"a hard link is removed, its other name keeps the inode", true},
  };
  const std::string input = Copied("stereo-128k-44100.mp3", "song.mp3");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    WriteFile(dir_ / "victim", "must stay");
    // Removed so that the size check below sees the output of this row and not of the one before.
    fs::remove(dir_ / "song.wav");
    if (row.isHardLink) {
      fs::create_hard_link(dir_ / "victim", dir_ / "Quirn.wav");
    } else {
      fs::create_symlink(dir_ / "victim", dir_ / "Quirn.wav");
    }
    EXPECT_EQ(Convert(input, dir_.Slash()), -1);
    EXPECT_EQ(ReadFile(dir_ / "victim"), "must stay");
    // If the planted hard link had been written to and renamed, song.wav would share the inode and
    // the count would be 2.
    EXPECT_EQ(fs::hard_link_count(dir_ / "victim"), 1u);
    EXPECT_EQ(fs::file_size(dir_ / "song.wav"), fs::file_size(input) + 72);
    // symlink_status looks at the name itself, so a link left behind would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "Quirn.wav")));
  }
}

// 45 x 50 / 100 is 22.5 cells: 22 full, one half and 22 blank. The call leaves the cursor hidden
// and the colours at 14 on 1, which whoever prints next has to reckon with.
TEST_F(WavWriterTest, ProgressBarAtHalfShows22FullAndOneHalf) {
  DrawProgressBar(34, 19, 50, 100, 45);
  EXPECT_EQ(RowBytes(19),
            std::string(33, ' ') + std::string(22, '\xDB') + "\xDD" + std::string(22, ' ') + "  ");
  // ScreenRow returns UTF-8, where the full block takes three bytes; the 33 blanks before it take
  // one each, so the offset still fits.
  EXPECT_EQ(ScreenRow(19).substr(33, 3), "█");
  EXPECT_EQ(test_support::ColourRow(19, false), std::string(33, '7') + std::string(45, 'B') + "77");
  EXPECT_EQ(test_support::ColourRow(19, true), std::string(33, '0') + std::string(45, '3') + "00");
  EXPECT_FALSE(platform::Screen().cursorVisible);
  EXPECT_EQ(platform::Screen().fg, 14);
  EXPECT_EQ(platform::Screen().bg, 1);
}

// 45 x 3 / 90 is 1.5, one full cell and a half. 45 x 3 / 4 is 33.75, so 33 full cells, a half and
// 11 blanks; its value and maximum are both beyond a signed 32-bit integer.
TEST_F(WavWriterTest, ProgressBarEnds) {
  struct Row {
    const char* why;
    std::int64_t value;
    std::int64_t maximum;
    std::string bar;
  };
  const Row rows[] = {
      {"empty", 0, 100, std::string(45, ' ')},
      {"full", 100, 100, std::string(45, '\xDB')},
      {"one cell and a half", 3, 90, "\xDB\xDD" + std::string(43, ' ')},
      {"beyond 2 GiB", 3000000000ll, 4000000000ll,
       std::string(33, '\xDB') + "\xDD" + std::string(11, ' ')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    DrawProgressBar(34, 19, row.value, row.maximum, 45);
    EXPECT_EQ(RowBytes(19).substr(33, 45), row.bar);
  }
}

// A maximum of zero would mean dividing by zero. The call returns before it touches anything, so
// the cursor stays visible and the colours stay 11 on 3 instead of the 14 on 1 a drawn bar leaves.
TEST_F(WavWriterTest, ProgressBarOfNothingDrawsNothing) {
  platform::GotoRowCol(5, 5);
  DrawProgressBar(34, 19, 0, 0, 45);
  EXPECT_EQ(RowBytes(19), std::string(80, ' '));
  EXPECT_TRUE(platform::Screen().cursorVisible);
  EXPECT_EQ(platform::Screen().fg, 11);
  EXPECT_EQ(platform::Screen().bg, 3);
}

}  // namespace
