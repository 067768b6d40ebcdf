// The chunks of the WAV Layer III file for inputs with ID3v2 tags in front: the data chunk
// holds every byte behind the tags, the tags follow unchanged in an "id3 " chunk, every chunk
// starts at an even offset and every size field is right; an input without tags gives the
// 72-byte header and its bytes as before. Also the inputs the writer refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mp3towav/wav_writer.h"
#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "startup/globals.h"
#include "support/tag_bytes.h"

namespace {

namespace fs = std::filesystem;
using test_support::DataFile;
using test_support::ExitCodeOf;
using test_support::Id3v2Head;
using test_support::Id3v2Tag;
using test_support::Le32At;
using test_support::ReadFile;
using test_support::RowBytes;
using test_support::TempTree;
using test_support::WriteFile;

struct Chunk {
  std::string id;
  std::uint32_t size = 0;
  std::size_t bodyOffset = 0;
};

// The chunks of a RIFF WAVE file in order; a chunk that overruns the file ends the walk (and
// the test, through the checks of the caller).
std::vector<Chunk> ChunksOf(const std::string& file) {
  std::vector<Chunk> chunks;
  std::size_t at = 12;
  while (at + 8 <= file.size()) {
    Chunk chunk{file.substr(at, 4), Le32At(file, at + 4), at + 8};
    chunks.push_back(chunk);
    at = chunk.bodyOffset + chunk.size;
    if (at % 2 == 1 && at < file.size()) {
      at += 1;  // the pad byte of an odd chunk
    }
  }
  return chunks;
}

// length bytes of MPEG-1 Layer III audio at 128 kbit/s: the header, then bytes 'a'.
std::string Audio(std::size_t length) {
  std::string audio = "\xFF\xFB\x90\x64";
  audio.resize(length, 'a');
  return audio;
}

class WavChunksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMpegTables();
    CopyBlockSize = 16384;
    platform::ResetConsoleForTest();
  }

  // Runs the conversion; returns the exit code when it ended the program, -1 otherwise.
  int Convert(const std::string& input, std::int16_t exact = 0) {
    return ExitCodeOf([&] { ConvertMp3ToWav(input, dir_.Slash(), exact); });
  }

  TempTree dir_;
};

struct LayoutRow {
  const char* why;
  std::string tags;   // the ID3v2 tags in front
  std::string audio;  // everything behind them
  std::size_t fileSize;
  std::vector<std::string> ids;  // the chunks behind "WAVE"
};

TEST_F(WavChunksTest, TagsInFrontGoIntoAnId3ChunkBehindTheData) {
  const std::string v1 = "TAG" + std::string(125, 'v');
  const std::vector<std::string> plain = {"fmt ", "fact", "data"};
  const std::vector<std::string> tagged = {"fmt ", "fact", "data", "id3 "};
  // clang-format off
  const LayoutRow rows[] = {
    {"no tag, even: the 72-byte header and the input",   "", Audio(1000), 1072, plain},
    {"no tag, odd: as always, no pad byte",              "", Audio(1001), 1073, plain},
    {"even tag, even data",                              Id3v2Tag(3, 1000), Audio(1000), 2090, tagged},
    {"even tag, odd data: a pad byte behind the data",   Id3v2Tag(3, 1000), Audio(1001), 2092, tagged},
    {"odd tag (ID3v2.4 + footer): a pad byte behind it", Id3v2Tag(4, 17, 0x10), Audio(1000), 1118, tagged},
    {"odd tag, odd data: two pad bytes",                 Id3v2Tag(4, 17, 0x10), Audio(1001), 1120, tagged},
    {"two tags together in one chunk",                   Id3v2Tag(3, 95) + Id3v2Tag(4, 1050), Audio(1000), 2246, tagged},
    {"a trailing ID3v1 tag stays in the data",           Id3v2Tag(3, 1000), Audio(1000) + v1, 2218, tagged},
    {"junk behind the tag: no frame, nothing written",   Id3v2Tag(3, 1000), "junk" + Audio(1000), 0, {}},
  };
  // clang-format on
  for (const LayoutRow& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    const std::string input = dir_ / "in.mp3";
    WriteFile(input, row.tags + row.audio);
    fs::remove(dir_ / "in.wav");
    // Nothing converted ends the program with exit code 2 (an input refused).
    ASSERT_EQ(Convert(input), row.fileSize == 0 ? 2 : -1);
    if (row.fileSize == 0) {
      EXPECT_FALSE(fs::exists(dir_ / "in.wav"));
      continue;
    }
    const std::string output = ReadFile(dir_ / "in.wav");
    ASSERT_EQ(output.size(), row.fileSize);
    EXPECT_EQ(output.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32At(output, 4), row.fileSize - 8);
    EXPECT_EQ(output.substr(8, 4), "WAVE");
    const std::vector<Chunk> chunks = ChunksOf(output);
    std::vector<std::string> ids;
    for (const Chunk& chunk : chunks) {
      ids.push_back(chunk.id);
      EXPECT_EQ(chunk.bodyOffset % 2, 0u) << chunk.id;
    }
    ASSERT_EQ(ids, row.ids);
    EXPECT_EQ(chunks[2].bodyOffset, 72u);
    EXPECT_EQ(output.substr(chunks[2].bodyOffset, chunks[2].size), row.audio);
    if (!row.tags.empty()) {
      EXPECT_EQ(output.substr(chunks[3].bodyOffset, chunks[3].size), row.tags);
      // The pad bytes are zeros and the last chunk (and its pad) ends the file.
      const std::size_t dataEnd = chunks[2].bodyOffset + chunks[2].size;
      if (dataEnd % 2 == 1) {
        EXPECT_EQ(output[dataEnd], '\0');
      }
      const std::size_t tagEnd = chunks[3].bodyOffset + chunks[3].size;
      EXPECT_EQ(output.size(), tagEnd + tagEnd % 2);
      if (tagEnd % 2 == 1) {
        EXPECT_EQ(output.back(), '\0');
      }
    }
  }
}

TEST_F(WavChunksTest, RealTaggedFilesByteForByte) {
  struct Row {
    const char* why;
    const char* name;
    std::uint32_t riffSize;
    std::uint32_t dataSize;
    std::uint32_t tagSize;
  };
  // Sizes from the files' bytes: lame's ID3v2.3 tag of 152 bytes before 16,718 bytes of
  // frames; a 30,060-byte tag with a cover picture before 8,352 bytes of frames and the
  // 128-byte ID3v1 tag; 105 + 1,060 bytes of tags before 8,352 bytes; ffmpeg's 45-byte
  // ID3v2.4 tag before 4,466 bytes.
  const Row rows[] = {
      {"ID3v2.3 by lame", "id3v2-in-front-128k.mp3", 16942, 16718, 152},
      {"cover art and ID3v1", "today/cover-art.mp3", 38612, 8480, 30060},
      {"two tags", "today/two-tags.mp3", 9590, 8352, 1165},
      {"ffmpeg: odd tag", "today/ffmpeg-info-32k-22050.mp3", 4584, 4466, 45},
      {"ffmpeg at 8 kHz", "today/ffmpeg-info-16k-8000.mp3", 2638, 2520, 45},
      {"ID3v2.4 with footer: odd tag", "today/id3v24-footer.mp3", 8462, 8352, 37},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    const std::string input = dir_ / "real.mp3";
    fs::remove(input);
    fs::copy_file(DataFile(row.name), input);
    ASSERT_EQ(Convert(input), -1);
    const std::string source = ReadFile(input);
    const std::string output = ReadFile(dir_ / "real.wav");
    ASSERT_EQ(output.size(), std::size_t{row.riffSize} + 8);
    EXPECT_EQ(Le32At(output, 4), row.riffSize);
    EXPECT_EQ(output.substr(64, 4), "data");
    EXPECT_EQ(Le32At(output, 68), row.dataSize);
    EXPECT_EQ(output.substr(72, row.dataSize), source.substr(row.tagSize));
    const std::size_t tagChunk = 72 + row.dataSize + row.dataSize % 2;
    EXPECT_EQ(output.substr(tagChunk, 4), "id3 ");
    EXPECT_EQ(Le32At(output, tagChunk + 4), row.tagSize);
    EXPECT_EQ(output.substr(tagChunk + 8, row.tagSize), source.substr(0, row.tagSize));
  }
}

TEST_F(WavChunksTest, RealFilesWithoutTagsInFrontAsBefore) {
  // The 72-byte header, then the input: no pad byte, no other chunk.
  for (const char* name : {"stereo-128k-44100.mp3", "id3v1-tag-128k.mp3", "today/crc-vbr.mp3",
                           "today/truncated-info.mp3", "today/truncated-vbr.mp3"}) {
    SCOPED_TRACE(name);
    for (const std::int16_t exact : {std::int16_t{0}, std::int16_t{1}}) {
      platform::ResetConsoleForTest();
      const std::string input = dir_ / "plain.mp3";
      fs::remove(input);
      fs::copy_file(DataFile(name), input);
      ASSERT_EQ(Convert(input, exact), -1);
      const std::string source = ReadFile(input);
      const std::string output = ReadFile(dir_ / "plain.wav");
      ASSERT_EQ(output.size(), source.size() + 72);
      EXPECT_EQ(Le32At(output, 4), source.size() + 64);
      EXPECT_EQ(Le32At(output, 68), source.size());
      EXPECT_EQ(output.substr(72), source);
    }
  }
}

TEST_F(WavChunksTest, ExactAnalysisSplitsTheSameWay) {
  // -Exact finds the first frame behind 100 bytes of junk behind the tag; the junk stays in
  // the data chunk, which starts where the tags end.
  const std::string tag = Id3v2Tag(3, 1000);
  std::string audio = std::string(100, 'j');
  for (int i = 0; i < 20; ++i) {
    audio += Audio(417);
  }
  const std::string input = dir_ / "junk.mp3";
  WriteFile(input, tag + audio);
  ASSERT_EQ(Convert(input, 1), -1);
  const std::string output = ReadFile(dir_ / "junk.wav");
  EXPECT_EQ(Le32At(output, 68), audio.size());
  EXPECT_EQ(output.substr(72, audio.size()), audio);
  EXPECT_EQ(output.substr(72 + audio.size(), 4), "id3 ");
  EXPECT_EQ(output.substr(80 + audio.size()), tag);
}

TEST_F(WavChunksTest, LayerOneAndTwoAreRefusedAndNothingIsWritten) {
  // Layer I at 288 kbit/s, 44.1 kHz: 312-byte frames.
  std::string layerOne;
  for (int i = 0; i < 20; ++i) {
    std::string frame = "\xFF\xFE\x90\x64";
    frame.resize(312, '\0');
    layerOne += frame;
  }
  struct Row {
    const char* why;
    std::string bytes;
    std::int16_t exact;
    const char* message;
  };
  const std::string path = dir_ / "l2.mp3";
  const Row rows[] = {
      {"Layer II", ReadFile(DataFile("layer2-192k-48000.mp3")), 0,
       " holds MPEG Layer 2 audio, not Layer III"},
      {"Layer II with -Exact", ReadFile(DataFile("layer2-192k-48000.mp3")), 1,
       " holds MPEG Layer 2 audio, not Layer III"},
      {"Layer I behind an ID3v2 tag", Id3v2Tag(3, 100) + layerOne, 0,
       " holds MPEG Layer 1 audio, not Layer III"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    WriteFile(path, row.bytes);
    WriteFile(dir_ / "l2.wav", "the earlier output");
    EXPECT_EQ(Convert(path, row.exact), 2);
    std::string screen;
    for (int r = 1; r <= platform::kScreenRows; ++r) {
      screen += RowBytes(r);
    }
    const std::string message = "Message: File " + path + row.message;
    EXPECT_NE(screen.find(message), std::string::npos) << screen;
    EXPECT_EQ(screen.find(message + "."), std::string::npos) << "no final period";
    EXPECT_EQ(ReadFile(dir_ / "l2.wav"), "the earlier output");
    EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
  }
}

TEST_F(WavChunksTest, TagPastTheEndConvertsNothing) {
  const std::string input = dir_ / "cut.mp3";
  fs::copy_file(DataFile("today/tag-past-end.mp3"), input);
  ASSERT_EQ(Convert(input), 2);
  EXPECT_FALSE(fs::exists(dir_ / "cut.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
  EXPECT_EQ(RowBytes(8).substr(1, 20), "Valid        : No   ");
}

TEST_F(WavChunksTest, TaggedInputTooLargeForRiffIsRefusedWithItsOwnLimit) {
  // 4,294,967,213 bytes fit behind the header with the tag chunk's head and two pad bytes;
  // one byte more does not. A sparse file: nothing is read behind the tag and the header.
  const std::string input = dir_ / "huge.mp3";
  WriteFile(input, Id3v2Tag(3, 1000) + Audio(4));
  fs::resize_file(input, 4294967214ull);
  EXPECT_EQ(Convert(input), 2);
  std::string screen;
  for (int r = 1; r <= platform::kScreenRows; ++r) {
    screen += RowBytes(r);
  }
  EXPECT_NE(screen.find("is too large for a WAV file (at most 4,294,967,213 bytes)"),
            std::string::npos)
      << screen;
  EXPECT_FALSE(fs::exists(dir_ / "huge.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
}

}  // namespace
