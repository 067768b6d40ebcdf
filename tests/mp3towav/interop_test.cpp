// A real client reads the converted files: ffprobe sees an MP3 stream in a WAV container
// with the source's channels, sample rate and (within 1 %) duration. Skipped without ffprobe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "mp3towav/wav_writer.h"
#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "startup/globals.h"

namespace {

namespace fs = std::filesystem;

bool HaveFfprobe() { return std::system("command -v ffprobe >/dev/null 2>&1") == 0; }

// key=value lines of ffprobe's stream and format entries.
std::map<std::string, std::string> Probe(const std::string& path) {
  const std::string commandLine =
      "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate:format=duration,"
      "format_name -of default=noprint_wrappers=1 '" +
      path + "' 2>&1";
  std::map<std::string, std::string> entries;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) {
    return entries;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.pop_back();
    }
    const auto equals = text.find('=');
    if (equals != std::string::npos) {
      entries[text.substr(0, equals)] = text.substr(equals + 1);
    } else {
      entries["error"] += text;
    }
  }
  pclose(pipe);
  return entries;
}

struct InteropRow {
  const char* why;
  const char* name;
  const char* channels;
  const char* sampleRate;
};

TEST(Mp3ToWavInterop, FfprobeReadsTheConvertedFiles) {
  if (!HaveFfprobe()) {
    GTEST_SKIP() << "ffprobe is not installed";
  }
  LoadMpegTables();
  CopyBlockSize = 16384;
  const InteropRow rows[] = {
      {"MPEG-1 stereo", "stereo-128k-44100.mp3", "2", "44100"},
      {"MPEG-2 mono", "mpeg2-mono-64k-22050.mp3", "1", "22050"},
      {"MPEG-1 mono 32 kHz", "mono-64k-32000.mp3", "1", "32000"},
      {"with ID3v1 tag", "id3v1-tag-128k.mp3", "2", "44100"},
  };
  for (const InteropRow& row : rows) {
    SCOPED_TRACE(row.why);
    test_support::TempTree dir;
    fs::copy_file(test_support::DataFile(row.name), dir / "in.mp3");
    platform::ResetConsoleForTest();
    ConvertMp3ToWav(dir / "in.mp3", dir.Slash());
    ASSERT_TRUE(fs::exists(dir / "in.wav"));

    auto source = Probe(dir / "in.mp3");
    auto converted = Probe(dir / "in.wav");
    EXPECT_EQ(converted["error"], "");
    EXPECT_EQ(converted["format_name"], "wav");
    EXPECT_EQ(converted["codec_name"], "mp3");
    EXPECT_EQ(converted["channels"], row.channels);
    EXPECT_EQ(converted["sample_rate"], row.sampleRate);
    const double expected = std::atof(source["duration"].c_str());
    const double actual = std::atof(converted["duration"].c_str());
    ASSERT_GT(expected, 0.5) << source["duration"];
    EXPECT_NEAR(actual, expected, expected * 0.01)
        << "source " << source["duration"] << ", converted " << converted["duration"];
  }
}

}  // namespace
