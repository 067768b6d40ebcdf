// The MP3TOWAV command line through the real executable, run without a terminal in a
// temporary directory: every refusal of the usage screen, and conversions that succeed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mpeg/mpeg_test_files.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::DataFile;
using test_support::TempTree;
using test_support::WriteFile;

// What one run of the program left behind. The default exitCode of -1 lies outside the 0 to 255 a
// process can return, so a run without a normal exit can't match an expected status.
struct RunResult {
  std::string output;  // standard output and standard error
  int exitCode = -1;
};

using test_support::ShellQuote;

// Runs the program in directory with arguments (already shell-quoted where needed).
RunResult RunSorbatix(const std::string& directory, const std::string& arguments) {
  // The directory and the program path are quoted here, but arguments goes in as it stands, so the
  // shell splits it into words and the callers quote blanks and wildcards themselves. Input from
  // /dev/null ends any read at once, and timeout ends a run that hangs after 60 seconds with
  // status 124, which no test expects.
  const std::string commandLine = "cd " + ShellQuote(directory) + " && timeout 60 " +
                                  ShellQuote(SORBATIX_EXECUTABLE) + " " + arguments +
                                  " </dev/null 2>&1";
  const test_support::ShellResult run = test_support::RunShell(commandLine);
  RunResult result;
  result.output = run.output;
  // The value -1 is no wait status, so it is ruled out before the macros decode it. A shell ended
  // by a signal gives -1 as well.
  result.exitCode = run.status != -1 && WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
  return result;
}

// Every test gets a fresh fixture object and so its own directory, which the program runs in.
// Relative names in the arguments therefore resolve against these entries.
class Mp3ToWavCommandTest : public ::testing::Test {
 protected:
  // Five entries are made here: song.mp3, l2.mp3, music, out and afile. The count of six in the
  // test of WAV inputs rests on them, so adding an entry here means changing it there.
  void SetUp() override {
    fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir_ / "song.mp3");
    fs::copy_file(DataFile("layer2-192k-48000.mp3"), dir_ / "l2.mp3");
    fs::create_directory(dir_ / "music");
    fs::create_directory(dir_ / "out");
    WriteFile(dir_ / "afile", "not a directory");
  }
  TempTree dir_;
};

// One refused command line. The arguments are a piece of shell text with its own quotes, and
// message is searched for as a substring; where it ends in a newline, nothing may follow it on
// that line.
struct RefusalRow {
  const char* why;
  const char* arguments;
  const char* message;
};

// All rows run one after another in the same directory, so a file left behind by one row would
// also fail the checks of the rows after it.
TEST_F(Mp3ToWavCommandTest, EveryRefusalEndsOnTheUsageScreenWithExitStatus2) {
  // clang-format off
  const RefusalRow rows[] = {
    {"second file name",          "MP3TOWAV a.mp3 b.mp3",          "Message: Duplicate files to convert. Only one FILENAME is allowed"},
    {"unknown switch upper-cased", "MP3TOWAV -x",                  "Message: Parameter X unknow for command MP3TOWAV"},
    {"unknown switch with value",  "mp32wav song -Targ=out",       "Message: Parameter TARG=OUT unknow for command MP3TOWAV"},
    {"nothing given",             "MP3TOWAV",                      "Message: Insuficient parameters for command"},
    {"missing target",            "MP3TOWAV song.mp3 -Target=nosuch", "Message: -Target MUST be a existing DIRECTORY"},
    {"target is a file",          "MP3TOWAV song.mp3 -Target=afile",  "Message: -Target MUST be a existing DIRECTORY"},
    {"bad target before wildcard", "MP3TOWAV '*.mp3' -Target=nosuch", "Message: -Target MUST be a existing DIRECTORY"},
    {"wildcard name",             "MP3TOWAV '*.mp3'",              "Message: Multiple files not supported now"},
    {"question mark",             "MP3TOWAV 'so?g.mp3'",           "Message: Multiple files not supported now"},
    {"wildcard in the extension", "MP3TOWAV 'song.*'",             "Message: Multiple files not supported now"},
    {"directory with final /",    "MP3TOWAV music/",               "Message: Multiple files not supported now"},
    {"directory",                 "MP3WAV music",                  "Message: Multiple files not supported now"},
    {"missing file typed with .mp3", "MP3TOWAV nosong.mp3",        "Message: File nosong.mp3 not found.\n"},
    {"missing file typed with .MP3", "MP3TOWAV nosong.MP3",        "Message: File nosong.MP3 not found.\n"},
    {"missing file without ext",  "MP3TOWAV nosong",               "Message: File nosong.mp3 not found."},
    {"target alone",              "MP3TOWAV -Target=out",          "Message: File .mp3 not found."},
    {"the root is a directory",   "MP3TOWAV nosong -Target=/",     "Message: File nosong.mp3 not found."},
    {"Layer II is no Layer III",  "MP3TOWAV l2",                   "Message: File l2.mp3 holds MPEG Layer 2 audio, not Layer III\n"},
    {"Layer II with -Exact",      "MP3TOWAV l2.mp3 -Exact",        "Message: File l2.mp3 holds MPEG Layer 2 audio, not Layer III\n"},
    // No byte left for a frame header: told so, not an invalid panel alone.
    {"an empty file",             "MP3TOWAV empty.mp3",            "Message: File empty.mp3 holds no MPEG audio\n"},
    {"an empty file with -Exact", "MP3TOWAV empty -Exact",         "Message: File empty.mp3 holds no MPEG audio\n"},
    {"3 bytes of a header",       "MP3TOWAV three.mp3",            "Message: File three.mp3 holds no MPEG audio\n"},
    {"an ID3v2 tag alone",        "MP3TOWAV tag.mp3",              "Message: File tag.mp3 holds no MPEG audio\n"},
    {"ID3v2 and ID3v1 tags alone", "MP3TOWAV tags.mp3",            "Message: File tags.mp3 holds no MPEG audio\n"},
    {"an ID3v1 tag alone",        "MP3TOWAV v1.mp3",               "Message: File v1.mp3 holds no MPEG audio\n"},
    {"a tag and 3 bytes",         "MP3TOWAV tag3.mp3",             "Message: File tag3.mp3 holds no MPEG audio\n"},
  };
  // clang-format on
  const std::string id3v2 = std::string("ID3\x03\0\0\0\0\0\x14", 10) + std::string(20, 'i');
  // The ID3v2 header above gives a body size of 0x14, which is 20 and matches the 20 filler bytes,
  // so that tag is 30 bytes long. Its literal needs the explicit length 10 because it contains
  // zero bytes. An ID3v1 tag has a fixed size of 128 bytes, here 3 + 125.
  const std::string id3v1 = "TAG" + std::string(125, 't');
  WriteFile(dir_ / "empty.mp3", "");
  WriteFile(dir_ / "three.mp3", "\xFF\xFB\x90");
  WriteFile(dir_ / "tag.mp3", id3v2);
  WriteFile(dir_ / "tags.mp3", id3v2 + id3v1);
  WriteFile(dir_ / "v1.mp3", id3v1);
  // Behind the 30 tag bytes only 3 are left, one short of the 4 bytes of an MPEG frame header.
  WriteFile(dir_ / "tag3.mp3", id3v2 + "\xFF\xFB\x90");
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.why);
    const RunResult run = RunSorbatix(dir_.RootPath().string(), row.arguments);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(row.message), std::string::npos) << run.output;
    // This holds for the rows typed as mp32wav and MP3WAV too: the output gives the command as
    // MP3TOWAV.
    EXPECT_NE(run.output.find("MP3TOWAV"), std::string::npos) << run.output;
    // Quirn.wav is the temporary name of the output, so both it and the final names have to be
    // absent after a refusal.
    EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
    EXPECT_FALSE(fs::exists(dir_ / "song.wav"));
    EXPECT_FALSE(fs::exists(dir_ / "l2.wav"));
    for (const char* name : {"empty", "three", "tag", "tags", "v1", "tag3"}) {
      EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + ".wav"))) << name;
    }
  }
}

// Asking for help is a success with status 0, unlike the refusals with 2, and it wins over a file
// name that could be converted: the second row names song.mp3, yet no song.wav may appear. The
// quotes around -? keep the shell from taking the question mark as a wildcard.
TEST_F(Mp3ToWavCommandTest, HelpSwitchesShowTheUsageAlone) {
  // A lone "-" is no word on this host's command line; the in-process tests cover it.
  for (const char* arguments : {"MP3TOWAV -help", "MP3TOWAV song.mp3 '-?'", "MP3TOWAV -H"}) {
    SCOPED_TRACE(arguments);
    const RunResult run = RunSorbatix(dir_.RootPath().string(), arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.find("Message:"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "song.wav"));
  }
}

// The output takes the input's name with the extension .wav, so take.wav would be written over
// itself. The content is MP3 data, which leaves the name as the reason for the refusal.
TEST_F(Mp3ToWavCommandTest, WavInputInItsOwnDirectoryIsRefused) {
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir_ / "take.wav");
  const RunResult run = RunSorbatix(dir_.RootPath().string(), "MP3TOWAV take.wav");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("Message: File take.wav would be replaced by its own conversion"),
            std::string::npos)
      << run.output;
  // The unchanged size shows that the input was not replaced; a conversion would have 72 + 16,718
  // = 16,790 bytes.
  EXPECT_EQ(fs::file_size(dir_ / "take.wav"), 16718u);
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
}

TEST_F(Mp3ToWavCommandTest, ConvertsNextToTheInputAndShowsTheFinishedProgressLine) {
  const RunResult run = RunSorbatix(dir_.RootPath().string(), "MP3TOWAV song.mp3");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // The file is 72 bytes of headers and then the whole input. This MP3 has no ID3v2 tag in front,
  // so no "id3 " chunk follows the data.
  EXPECT_EQ(fs::file_size(dir_ / "song.wav"), 72u + 16718u);
  EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
  EXPECT_NE(run.output.find(" Input File : song"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(" Output File: song"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Valid        : Yes"), std::string::npos) << run.output;
  // The finished bar is 45 full blocks, each of three bytes in UTF-8. The blanks before it and the
  // newline behind it in the search text make a shorter or longer bar fail.
  std::string bar;
  for (int i = 0; i < 45; ++i) {
    bar += "█";
  }
  EXPECT_NE(run.output.find("Bytes remaining :            0   " + bar + "\n"), std::string::npos)
      << run.output;
}

TEST_F(Mp3ToWavCommandTest, SwitchMarksAndNamesAreCaseFreeTheDirectoryKeepsItsCase) {
  fs::create_directory(dir_ / "Out Dir");
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir_ / "My Song.mp3");
  struct Row {
    const char* why;
    std::string arguments;
    const char* output;
  };
  const Row rows[] = {
      {"lower-case switch, name without extension", "mp3towav -target=out song", "out/song.wav"},
      {"upper-case switch after the name", "MP32WAV song -TARGET=out/", "out/song.wav"},
      {"blanks in both names", "MP3TOWAV 'My Song.mp3' '-Target=Out Dir/'", "Out Dir/My Song.wav"},
      {"final dot, absolute target", "MP3TOWAV song. " + ShellQuote("-Target=" + dir_.Path("out")),
       "out/song.wav"},
  };
  // Three of the four rows write out/song.wav, so each output is removed after its check.
  // Otherwise a later row that converted nothing would pass on the file of an earlier one.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const RunResult run = RunSorbatix(dir_.RootPath().string(), row.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fs::file_size(dir_ / row.output), 72u + 16718u) << run.output;
    fs::remove(dir_ / row.output);
  }
  // With a target given, nothing may be written next to the input.
  EXPECT_FALSE(fs::exists(dir_ / "song.wav"));
}

// The names of a directory's entries, in byte order.
std::vector<std::string> NamesIn(const fs::path& directory) {
  std::vector<std::string> names;
  // The iterator's order is unspecified, hence the sort before lists are compared.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Mp3ToWavCommandTest, OutputNamesKeepEveryByteOfTheInputsNativeName) {
  // "Sigur Rós – Hoppípolla": CP437 shows ó and í but not the en dash, whose display form is
  // "_"; 0xFF alone is no UTF-8 at all. The output is named from the native bytes.
  const std::string enDash = "Sigur R\xC3\xB3s \xE2\x80\x93 Hopp\xC3\xADpolla";
  // The octal escape is needed: in "\xFFb" the letter b would be read as a further hex digit.
  const std::string invalid = "a\377b";  // 0xFF
  struct Row {
    const char* why;
    std::string file;  // the input made in the directory
    std::string arguments;
    std::string outputDirectory;  // "" or "out"
    std::string output;
  };
  const Row rows[] = {
      {"an en dash", enDash + ".mp3", ShellQuote(enDash + ".mp3"), "", enDash + ".wav"},
      {"an en dash, typed without extension", enDash + ".mp3", ShellQuote(enDash), "",
       enDash + ".wav"},
      {"an en dash into a target", enDash + ".mp3", ShellQuote(enDash + ".mp3") + " -Target=out",
       "out", enDash + ".wav"},
      {"invalid UTF-8", invalid + ".mp3", ShellQuote(invalid + ".mp3"), "", invalid + ".wav"},
      {"invalid UTF-8 with an upper-case extension", invalid + ".MP3", ShellQuote(invalid + ".MP3"),
       "", invalid + ".wav"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const fs::path input = dir_.RootPath() / row.file;
    fs::copy_file(DataFile("stereo-128k-44100.mp3"), input);
    // An empty outputDirectory leaves this at the test directory itself. The input is copied
    // before the names are listed, so in that case it is already among the expected entries.
    const fs::path outputDirectory = dir_.RootPath() / row.outputDirectory;
    // Exactly one new entry, byte for byte the expected name.
    std::vector<std::string> expected = NamesIn(outputDirectory);
    expected.push_back(row.output);
    // The new name was added at the end, while NamesIn returns its list sorted.
    std::sort(expected.begin(), expected.end());
    const RunResult run = RunSorbatix(dir_.RootPath().string(), "MP3TOWAV " + row.arguments);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Comparing the whole listing catches an output named from the display form, with "_" for the
    // dash, and also a temporary file left behind.
    EXPECT_EQ(NamesIn(outputDirectory), expected) << run.output;
    EXPECT_EQ(fs::file_size(outputDirectory / row.output), 72u + 16718u);
    // Several rows use the same input name, and copy_file throws when its destination exists, so
    // the input has to go as well.
    fs::remove(input);
    fs::remove(outputDirectory / row.output);
  }
}

// The check for an input that is its own output has to work on the native bytes, since the display
// form of the first name is that of a different file.
TEST_F(Mp3ToWavCommandTest, WavInputsOfNamesCp437CannotShowAreStillTheirOwnOutput) {
  const std::string names[] = {"Sigur R\xC3\xB3s \xE2\x80\x93 Hopp\xC3\xADpolla.wav", "a\377b.wav"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::copy_file(DataFile("stereo-128k-44100.mp3"), dir_.RootPath() / name);
    const RunResult run = RunSorbatix(dir_.RootPath().string(), "MP3TOWAV " + ShellQuote(name));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("would be replaced by its own conversion"), std::string::npos)
        << run.output;
    EXPECT_EQ(fs::file_size(dir_.RootPath() / name), 16718u);
    EXPECT_FALSE(fs::exists(dir_ / "Quirn.wav"));
    EXPECT_EQ(NamesIn(dir_.RootPath()).size(),
              6u);  // afile, l2.mp3, music, out, song.mp3, the input
    // Removing the input keeps the count of six entries right for the next name.
    fs::remove(dir_.RootPath() / name);
  }
}

TEST_F(Mp3ToWavCommandTest, FailedTemporaryFileIsAFatalErrorReport) {
  // A directory under the temporary name can be neither removed nor replaced by a file.
  fs::create_directory(dir_ / "Quirn.wav");
  // The file inside keeps the directory from being removed, as an empty one could be.
  WriteFile(dir_.RootPath() / "Quirn.wav" / "inside", "kept");
  const RunResult run = RunSorbatix(dir_.RootPath().string(), "MP3TOWAV song.mp3");
  // Status 1 marks a failure while working, apart from the 2 of a refused command line or input.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(
      run.output.find("Sorbatix: fatal error: create 'Quirn.wav' for 'song.wav': Is a directory"),
      std::string::npos)
      << run.output;
  EXPECT_EQ(test_support::ReadFile(dir_.RootPath() / "Quirn.wav" / "inside"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "song.wav"));
}

}  // namespace
