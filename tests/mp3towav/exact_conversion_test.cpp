// MP3TOWAV through the real executable, with and without -Exact: the format chunk takes the
// first real frame's values (behind an ID3v2 tag, MPEG 2.5 at 8 kHz, a VBR average, the stream
// rate behind ffmpeg's Info frame), the data chunk holds every byte behind the ID3v2 tags and
// the tags follow in an "id3 " chunk.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "mpeg/mpeg_test_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::DataFile;
using test_support::Le32At;
using test_support::ReadFile;
using test_support::TempTree;

int RunSorbatix(const std::string& directory, const std::string& arguments) {
  const std::string commandLine = "cd '" + directory +
                                  "' && timeout 60 '" SORBATIX_EXECUTABLE "' " + arguments +
                                  " </dev/null >/dev/null 2>&1";
  const int status = std::system(commandLine.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint16_t Le16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(offset)) |
                                    (static_cast<std::uint8_t>(bytes.at(offset + 1)) << 8));
}

TEST(ExactConversion, FormatChunkFromTheFirstRealFrameDataBehindTheTags) {
  struct Row {
    const char* why;
    const char* source;
    const char* switches;
    std::uint16_t channels;
    std::uint32_t frequency;
    std::uint32_t bytesPerSecond;  // 0: not checked
    std::size_t tagBytes;          // the ID3v2 tags in front of the source's first frame
  };
  // Averages as ffprobe reports them: 128 kbit/s, 232.6 kbit/s (233 x 125 bytes a second),
  // 32 kbit/s for ffmpeg's file whose Info frame is written at 56; the same without -Exact.
  const Row rows[] = {
      {"ID3v2 tag in front, CBR", "id3v2-in-front-128k.mp3", "-Exact", 2, 44100, 16000, 152},
      {"ID3v2 tag in front, without -Exact", "id3v2-in-front-128k.mp3", "", 2, 44100, 16000, 152},
      {"VBR with ID3v2: the average", "exact/vbr-v0-id3v2.mp3", "-exact", 2, 44100, 29125, 99},
      {"MPEG 2.5 at 8 kHz", "exact/vbr-v6-mpeg25-8000.mp3", "-EXACT", 1, 8000, 0, 0},
      {"ffmpeg's Info frame: the stream's rate", "today/ffmpeg-info-32k-22050.mp3", "-Exact", 1,
       22050, 4000, 45},
      {"ffmpeg's Info frame without -Exact: the stream's rate too",
       "today/ffmpeg-info-32k-22050.mp3", "", 1, 22050, 4000, 45},
      {"VBR without -Exact: the Xing average as with it", "exact/vbr-v0-id3v2.mp3", "", 2, 44100,
       29125, 99},
      {"MPEG 2.5 at 8 kHz without -Exact: 8000 Hz", "exact/vbr-v6-mpeg25-8000.mp3", "", 1, 8000, 0,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TempTree dir;
    fs::copy_file(DataFile(row.source), dir / "in.mp3");
    ASSERT_EQ(RunSorbatix(dir.RootPath().string(), std::string("MP3TOWAV in.mp3 ") + row.switches),
              0);
    const std::string input = ReadFile(dir / "in.mp3");
    const std::string output = ReadFile(dir / "in.wav");
    const std::size_t dataSize = input.size() - row.tagBytes;
    const std::size_t tagChunk = row.tagBytes == 0 ? 0 : 8 + row.tagBytes + row.tagBytes % 2;
    ASSERT_EQ(output.size(), 72 + dataSize + (row.tagBytes == 0 ? 0 : dataSize % 2) + tagChunk);
    EXPECT_EQ(Le32At(output, 4), output.size() - 8);
    EXPECT_EQ(Le16At(output, 22), row.channels);
    EXPECT_EQ(Le32At(output, 24), row.frequency);
    if (row.bytesPerSecond != 0) {
      EXPECT_EQ(Le32At(output, 28), row.bytesPerSecond);
    }
    EXPECT_EQ(Le32At(output, 68), dataSize);
    EXPECT_EQ(output.substr(72, dataSize), input.substr(row.tagBytes));
    if (row.tagBytes > 0) {
      const std::size_t at = 72 + dataSize + dataSize % 2;
      EXPECT_EQ(output.substr(at, 4), "id3 ");
      EXPECT_EQ(Le32At(output, at + 4), row.tagBytes);
      EXPECT_EQ(output.substr(at + 8, row.tagBytes), input.substr(0, row.tagBytes));
    }
  }
}

TEST(ExactConversion, ATagRunningPastTheEndConvertsNothing) {
  for (const char* switches : {"", " -Exact"}) {
    SCOPED_TRACE(switches);
    TempTree dir;
    fs::copy_file(DataFile("today/tag-past-end.mp3"), dir / "in.mp3");
    ASSERT_EQ(RunSorbatix(dir.RootPath().string(), std::string("MP3TOWAV in.mp3") + switches), 2)
        << "an input refused";
    EXPECT_FALSE(fs::exists(dir / "in.wav"));
    EXPECT_FALSE(fs::exists(dir / "Quirn.wav"));
  }
}

}  // namespace
