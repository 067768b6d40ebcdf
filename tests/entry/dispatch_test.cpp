// DispatchCommand: from the command word to the command's entry or a usage screen.

#include "entry/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "entry/entry_fixture.h"
#include "platform/find.h"
#include "support/exit_code.h"
#include "support/screen_picture.h"

namespace {

using DispatchTest = EntryTest;
using test_support::ExitCodeOf;

constexpr char kGeneralFirstLine[] = "Sorbatix Command [/Switches] [/Help]";
constexpr char kListFirstLine[] = "Sorbatix LIST Path FileName [/Switches]";
constexpr char kMp3ToWavFirstLine[] = "Sorbatix MP3TOWAV FileName [/Target=Directory] [/Switches]";
constexpr char kHelpFirstLine[] =
    "This is an MP3 utility that will perform several functions in order to let";

TEST_F(DispatchTest, SwitchesAndUnknownWordsGiveTheGeneralUsage) {
  const char* const tails[] = {"/?",    "-h",       "/HELP", "-H",     "LIST2",    "LISTS",
                               "list.", "\"LIST\"", "mp3",   "helpme", "/LIST . x"};
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    platform::ResetConsoleForTest();
    int code = -1;
    const std::string transcript = TranscriptOfRun(tail, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(transcript.substr(0, kHeaderText.size()), kHeaderText);
    EXPECT_EQ(transcript.substr(kHeaderText.size(), sizeof kGeneralFirstLine - 1),
              kGeneralFirstLine);
  }
}

TEST_F(DispatchTest, HelpWordsInAnyCaseShowTheHelpText) {
  for (const char* tail : {"help", "H", "?"}) {
    SCOPED_TRACE(tail);
    platform::ResetConsoleForTest();
    int code = -1;
    const std::string transcript = TranscriptOfRun(tail, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(transcript.substr(kHeaderText.size(), sizeof kHelpFirstLine - 1), kHelpFirstLine);
  }
}

TEST_F(DispatchTest, CommandWordsSelectTheirCommandWithTheWordTrimmedInPlace) {
  struct Row {
    const char* why;
    std::string commandWord;
    const char* firstLine;  // the usage screen the command shows for a missing parameter
  };
  const Row rows[] = {
      {"LIST in lower case, blanks around it", "  list ", kListFirstLine},
      {"List", "List", kListFirstLine},
      {"MP3TOWAV", "MP3TOWAV", kMp3ToWavFirstLine},
      {"alias MP32WAV", "mp32wav", kMp3ToWavFirstLine},
      {"alias MP3WAV", "Mp3Wav ", kMp3ToWavFirstLine},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    ArgumentList marks;
    ArgumentList words;
    words[1] = row.commandWord;
    std::int16_t count = 2;
    EXPECT_EQ(ExitCodeOf([&] { DispatchCommand(marks, words, count); }), 0);
    EXPECT_EQ(words[1], platform::TrimBlanks(row.commandWord));
    EXPECT_EQ(test_support::TextPicture(platform::Screen(), 3, 3),
              std::string(row.firstLine) + "\n");
  }
}

}  // namespace
