// Real clients read the converted files: ffprobe sees an MP3 stream in a WAV container with
// the source's channels, sample rate and (within 1 %) duration; ffmpeg decodes a converted
// tagged file to the very samples of the MP3 itself; ffprobe, mediainfo and exiftool read the
// title of its "id3 " chunk. Each check is skipped without its tool.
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

// "command -v" exits with 0 only when the shell finds the tool, so an absent one gives a non-zero
// status. The name enters the shell line unquoted: pass a plain word.
bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool HaveFfprobe() { return Have("ffprobe"); }

// Everything a command writes on its standard output, binary as it is.
std::string Output(const std::string& commandLine) {
  std::string output;
  FILE* pipe = popen(commandLine.c_str(), "r");
  // A command that cannot be started gives an empty string, the same as one that prints nothing,
  // so callers must check that they got something.
  if (pipe == nullptr) {
    return output;
  }
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    // Appending count bytes instead of a C string keeps the zero bytes that occur in PCM.
    output.append(buffer, count);
  }
  pclose(pipe);
  return output;
}

std::string Line(const std::string& commandLine) {
  std::string text = Output(commandLine);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// The 16-bit PCM that ffmpeg decodes from a file.
std::string DecodedPcm(const std::string& path) {
  // s16le has no header, so two outputs can be compared as plain bytes. ffmpeg's messages are
  // dropped here; a failed decode shows as an empty or short string.
  return Output("ffmpeg -v error -i '" + path + "' -f s16le - 2>/dev/null");
}

// key=value lines of ffprobe's stream and format entries.
std::map<std::string, std::string> Probe(const std::string& path) {
  // Standard error is joined in, so that ffprobe's complaints arrive as lines too.
  // "codec_name=mp3" becomes the entry codec_name with the value mp3, while a line without "=" is
  // gathered under "error".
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
  // ConvertMp3ToWav is called in this process, not through the executable, so the test fills the
  // tables and sets the copy block size itself before the first conversion.
  LoadMpegTables();
  CopyBlockSize = 16384;
  const InteropRow rows[] = {
      {"MPEG-1 stereo", "stereo-128k-44100.mp3", "2", "44100"},
      {"MPEG-2 mono", "mpeg2-mono-64k-22050.mp3", "1", "22050"},
      {"MPEG-1 mono 32 kHz", "mono-64k-32000.mp3", "1", "32000"},
      {"with ID3v1 tag", "id3v1-tag-128k.mp3", "2", "44100"},
      {"with an ID3v2 tag in front", "id3v2-in-front-128k.mp3", "2", "44100"},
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
    // operator[] makes an empty entry for a key ffprobe did not print, so no "error" line reads as
    // "" here, and a missing format or codec fails the comparisons below.
    EXPECT_EQ(converted["error"], "");
    EXPECT_EQ(converted["format_name"], "wav");
    EXPECT_EQ(converted["codec_name"], "mp3");
    EXPECT_EQ(converted["channels"], row.channels);
    EXPECT_EQ(converted["sample_rate"], row.sampleRate);
    const double expected = std::atof(source["duration"].c_str());
    const double actual = std::atof(converted["duration"].c_str());
    // atof turns a missing duration into 0, which would make the tolerance 0 and let two failed
    // probes agree; this assertion stops that. A source of 1.0 s allows 0.01 s either way.
    ASSERT_GT(expected, 0.5) << source["duration"];
    EXPECT_NEAR(actual, expected, expected * 0.01)
        << "source " << source["duration"] << ", converted " << converted["duration"];
  }
}

struct DecodeRow {
  const char* why;
  const char* name;
  bool hasInfoFrame;
};

TEST(Mp3ToWavInterop, ATaggedConversionDecodesToTheMp3sOwnSamples) {
  if (!Have("ffmpeg")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  LoadMpegTables();
  CopyBlockSize = 16384;
  // With a LAME Info frame ffmpeg leaves out the encoder delay (and the Info frame) for an
  // .mp3 only: the WAV file's samples hold the MP3's behind them.
  const DecodeRow rows[] = {
      {"lame -t, ID3v2.3", "id3v2-in-front-128k.mp3", false},
      {"lame -t, cover picture and ID3v1", "today/cover-art.mp3", false},
      {"ID3v2.4 with footer", "today/id3v24-footer.mp3", false},
      {"lame with its Info frame", "exact/cbr128-info-id3v2.mp3", true},
  };
  for (const DecodeRow& row : rows) {
    SCOPED_TRACE(row.why);
    test_support::TempTree dir;
    fs::copy_file(test_support::DataFile(row.name), dir / "in.mp3");
    platform::ResetConsoleForTest();
    ConvertMp3ToWav(dir / "in.mp3", dir.Slash());
    const std::string mp3 = DecodedPcm(dir / "in.mp3");
    const std::string wav = DecodedPcm(dir / "in.wav");
    // At 2 bytes a sample this asks for more than 20,000 samples, so two decodes that both came
    // out empty cannot pass as equal.
    ASSERT_GT(mp3.size(), 40000u);
    if (row.hasInfoFrame) {
      const std::size_t at = wav.find(mp3);
      // npos is itself greater than 0, so the next check alone would pass when nothing is found.
      // Together they ask for the MP3's samples as one unbroken run with extra samples in front.
      EXPECT_NE(at, std::string::npos);
      EXPECT_GT(at, 0u);
    } else {
      EXPECT_EQ(wav.size(), mp3.size());
      // Comparing inside EXPECT_TRUE keeps the raw samples out of the failure message.
      EXPECT_TRUE(wav == mp3) << "the decoded samples differ";
    }
  }
}

TEST(Mp3ToWavInterop, ClientsReadTheTitleOfTheId3Chunk) {
  LoadMpegTables();
  CopyBlockSize = 16384;
  test_support::TempTree dir;
  fs::copy_file(test_support::DataFile("id3v2-in-front-128k.mp3"), dir / "in.mp3");  // "Tone A"
  platform::ResetConsoleForTest();
  ConvertMp3ToWav(dir / "in.mp3", dir.Slash());
  const std::string wav = dir / "in.wav";
  struct Client {
    const char* tool;
    std::string commandLine;
  };
  // Each command prints the bare title without its key, so one expected text serves them all. The
  // single quotes keep the shell from ending the mediainfo command at its semicolon.
  const Client clients[] = {
      {"ffprobe",
       "ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 '" + wav + "'"},
      {"mediainfo", "mediainfo '--Inform=General;%Title%' '" + wav + "'"},
      {"exiftool", "exiftool -s3 -Title '" + wav + "'"},
  };
  int asked = 0;
  for (const Client& client : clients) {
    SCOPED_TRACE(client.tool);
    if (!Have(client.tool)) {
      continue;
    }
    ++asked;
    EXPECT_EQ(Line(client.commandLine), "Tone A");
  }
  if (asked == 0) {
    GTEST_SKIP() << "none of ffprobe, mediainfo and exiftool is installed";
  }
}

}  // namespace
