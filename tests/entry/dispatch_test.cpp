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

// The first line is enough to tell the screens apart. These are arrays and not pointers because
// the tests take the length from sizeof, less one for the closing null.
constexpr char kGeneralFirstLine[] = "Sorbatix Command [-Switches] [-Help]";
constexpr char kListFirstLine[] = "Sorbatix LIST Path FileName [-Switches]";
constexpr char kMp3ToWavFirstLine[] = "Sorbatix MP3TOWAV FileName [-Target=Directory] [-Switches]";
constexpr char kHelpFirstLine[] =
    "This is an MP3 utility that will perform several functions in order to let";

TEST_F(DispatchTest, SwitchesAskForTheGeneralUsageAndUnknownWordsAreRefused) {
  struct Row {
    const char* tail;
    int code;
    std::string message;  // the message line, "" for none
  };
  // A tail that begins with a switch gets the general usage even if it spells a command, as "/LIST
  // . x" does. Words must match in full: LISTS is refused, and "list." keeps its own dot in front
  // of the message's full stop, which gives "list..".
  const Row rows[] = {
      {"/?", 0, ""},
      {"-h", 0, ""},
      {"/HELP", 0, ""},
      {"-H", 0, ""},
      {"--help", 0, ""},
      {"-?", 0, ""},
      {"/LIST . x", 0, ""},
      {"LIST2", 2, "Unknown command LIST2."},
      {"LISTS", 2, "Unknown command LISTS."},
      {"list.", 2, "Unknown command list.."},
      {"\"LIST\"", 2, "Unknown command \"LIST\"."},
      {"mp3", 2, "Unknown command mp3."},
      {"helpme x y", 2, "Unknown command helpme."},
      {"FROB", 2, "Unknown command FROB."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail);
    platform::ResetConsoleForTest();
    int code = -1;
    const std::string transcript = TranscriptOfRun(row.tail, code);
    EXPECT_EQ(code, row.code);
    EXPECT_EQ(transcript.substr(0, kHeaderText.size()), kHeaderText);
    EXPECT_EQ(transcript.substr(kHeaderText.size(), sizeof kGeneralFirstLine - 1),
              kGeneralFirstLine);
    // The leading line break makes sure that the message starts a line of its own.
    const bool hasMessage = transcript.find("\nMessage: ") != std::string::npos;
    if (row.message.empty()) {
      EXPECT_FALSE(hasMessage) << transcript;
    } else {
      EXPECT_NE(transcript.find("\nMessage: " + row.message + "\n"), std::string::npos)
          << transcript;
    }
  }
}

TEST_F(DispatchTest, HelpWordsInAnyCaseShowTheHelpText) {
  // These are command words without a slash or hyphen. They lead to the long help text, whereas
  // the switch forms above show the general usage.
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
    // DispatchCommand is called directly here, without the start-up code that splits a command
    // tail. The command word sits at index 1 and the count is one more than the number of words,
    // so 2 means a command without parameters.
    ArgumentList marks;
    ArgumentList words;
    words[1] = row.commandWord;
    std::int16_t count = 2;
    EXPECT_EQ(ExitCodeOf([&] { DispatchCommand(marks, words, count); }), 2)
        << "a missing parameter is refused";
    // The caller's own list is changed: "  list " becomes "list", with its case kept.
    EXPECT_EQ(words[1], platform::TrimBlanks(row.commandWord));
    // Row 3 is the first one below the two header rows.
    EXPECT_EQ(test_support::TextPicture(platform::Screen(), 3, 3),
              std::string(row.firstLine) + "\n");
  }
}

}  // namespace
