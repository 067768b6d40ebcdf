// Real clients agree with the -Exact analysis: for every committed MP3 file the playing time
// is within 0.1 % (or 50 ms) and the bit rate within 1 kbit/s of what ffprobe reports.
// Skipped without ffprobe. SORBATIX_EXACT_EXTRA_DIR adds the files of that directory (made by
// tests/mpeg/make_exact_fixtures.sh --large); the table printed also shows mediainfo's view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mpeg/exact_analysis.h"
#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "startup/globals.h"

namespace {

namespace fs = std::filesystem;

// The shell's own lookup decides: exit status 0 means that the tool was found. The name goes into
// the command line as it is, so it must be a plain program name.
bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command prints. A command that cannot be started or prints nothing gives an
// empty string, which the callers take as "not reported".
std::string Run(const std::string& commandLine) {
  std::string output;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[512];
  // A line longer than the buffer arrives in several pieces and is joined again here.
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  pclose(pipe);
  // Only line ends at the very end are removed; those between ffprobe's two values stay.
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
    output.pop_back();
  }
  return output;
}

// The zeros remain where a tool reports no value.
struct ClientView {
  double seconds = 0;
  double bitsPerSecond = 0;
};

// The audio stream's duration and bit rate as ffprobe gives them.
ClientView Ffprobe(const std::string& path) {
  ClientView view;
  const std::string text =
      Run("ffprobe -v error -select_streams a:0 -show_entries stream=duration,bit_rate "
          "-of default=noprint_wrappers=1 '" +
          path + "' 2>/dev/null");
  // The values are found by name, so their order does not matter. Both names have 9 characters
  // with the equals sign, and atof stops at the line's end.
  std::size_t at = text.find("duration=");
  if (at != std::string::npos) {
    view.seconds = std::atof(text.c_str() + at + 9);
  }
  at = text.find("bit_rate=");
  if (at != std::string::npos) {
    view.bitsPerSecond = std::atof(text.c_str() + at + 9);
  }
  return view;
}

ClientView Mediainfo(const std::string& path) {
  ClientView view;
  // The quotes keep the shell from ending the command at the semicolon.
  const std::string text = Run("mediainfo '--Inform=Audio;%Duration% %BitRate%' '" + path + "'");
  std::sscanf(text.c_str(), "%lf %lf", &view.seconds, &view.bitsPerSecond);
  // mediainfo gives milliseconds, the view holds seconds.
  view.seconds /= 1000;
  return view;
}

std::vector<std::string> Mp3FilesIn(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code error;
  // With the error argument a missing directory yields an empty list instead of an exception.
  // Subdirectories are not entered.
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".mp3") {
      files.push_back(entry.path().string());
    }
  }
  // The directory's own order is unspecified; sorting keeps the table the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ExactInterop, PlayingTimeAndBitRateAgreeWithFfprobe) {
  if (!Have("ffprobe")) {
    GTEST_SKIP() << "ffprobe is not installed";
  }
  LoadMpegTables();
  // mediainfo only fills its columns of the table. No check depends on it.
  const bool haveMediainfo = Have("mediainfo");
  std::vector<std::string> files = Mp3FilesIn(test_support::DataFile("exact"));
  const std::vector<std::string> samples = Mp3FilesIn(test_support::DataFile(""));
  files.insert(files.end(), samples.begin(), samples.end());
  if (const char* extra = std::getenv("SORBATIX_EXACT_EXTRA_DIR")) {
    const std::vector<std::string> more = Mp3FilesIn(extra);
    files.insert(files.end(), more.begin(), more.end());
  }
  // Guards against a test that passes because no file was found, as a wrong directory raises no
  // error above.
  ASSERT_GE(files.size(), 9u);

  std::string table =
      "| file | ours s | ffprobe s | mediainfo s | ours kbit/s | ffprobe | mediainfo |\n"
      "|---|---|---|---|---|---|---|\n";
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    platform::ResetConsoleForTest();
    platform::FileHandle file;
    ASSERT_TRUE(platform::OpenForReading(path, file).ok());
    MpegHeaderInfo info;
    ExactStreamFacts facts;
    ExamineMpegStream(file, info, facts);
    platform::CloseFile(file);

    const ClientView probe = Ffprobe(path);
    const ClientView media = haveMediainfo ? Mediainfo(path) : ClientView{};
    char line[512];
    std::snprintf(line, sizeof line, "| %s | %.3f | %.3f | %.3f | %d | %.1f | %.1f |\n",
                  fs::path(path).filename().c_str(), info.length, probe.seconds, media.seconds,
                  info.bitRate, probe.bitsPerSecond / 1000, media.bitsPerSecond / 1000);
    table += line;

    EXPECT_EQ(info.valid, 1);
    // The 50 ms count up to a playing time of 50 s, the 0.1 % above it: a file of 1 s may differ
    // by 50 ms, one of 300 s by 300 ms.
    const double allowedSeconds = std::max(0.001 * probe.seconds, 0.050);
    EXPECT_NEAR(info.length, probe.seconds, allowedSeconds);
    EXPECT_NEAR(info.bitRate, probe.bitsPerSecond / 1000, 1.0);
  }
  // Printed after the loop, so files that miss the limits are in the table too.
  std::printf("%s", table.c_str());
}

}  // namespace
