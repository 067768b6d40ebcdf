// The usage screens, the message line and the distribution line on the virtual screen.

#include "usage/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/startup_fixture.h"
#include "support/exit_code.h"
#include "support/screen_picture.h"
#include "support/usage_screens.h"

namespace {

using test_support::ColourPicture;
using test_support::ExitCodeOf;
using test_support::TextPicture;

using UsageTest = StartupTest;

// Its last line is itself empty: the text fills rows 3 to 9 below the two header rows, and row 9
// is blank. With the empty line that precedes the distribution line, that makes the two blank rows
// checked further down.
const std::string kGeneralScreen = test_support::kGeneralScreenText;

const std::string kMp3ToWavScreen =
    "Sorbatix MP3TOWAV FileName [-Target=Directory] [-Switches]\n"
    "\n"
    "FileName    MP3 file to transform in a WAV Layer III file\n"
    "-Target=    Target DIRECTORY where the converted file will be stored\n"
    "            (Default same directory as original)\n"
    "\n"
    "Switches:\n"
    "         -Exact   Exact average bit rate from VBR headers\n"
    "\n"
    "Function version: 0.50\n";

// These 18 lines fill rows 3 to 20, with no blank line before the version line. Adding or removing
// a switch here moves the fixed rows 20 to 24 in the message test too.
const std::string kListScreen =
    "Sorbatix LIST Path FileName [-Switches]\n"
    "\n"
    "Path      Path where audio files are stored\n"
    "Filename  File to be generated\n"
    "\n"
    "Switches:\n"
    "         -Vl      Shows the volume label in the header\n"
    "         -r       Recursive into directories (-s is also valid)\n"
    "         -f       Shows full path\n"
    "         -Empty   Show empty dirs too\n"
    "         -Stat=L  Statistics level (0-3)\n"
    "         -USA     Use USA decimal separators instead country dependent\n"
    "         -Exact   Exact times and bit rates from VBR headers\n"
    "         -UTF8    Write the list in UTF-8 instead of code page 437\n"
    "         -Csv     Write the list as CSV with tag fields\n"
    "         -Json    Write the list as JSON Lines with tag fields\n"
    "         -Check   Check every frame, find damaged files and duplicates\n"
    "Function version: 0.70\n";

TEST_F(UsageTest, EveryTopicSelectsItsScreenInAnyCase) {
  struct Row {
    const char* why;
    std::string topic;
    std::string screen;
  };
  // LISTS guards against prefix matching, which would wrongly pick the LIST screen. An unmatched
  // topic falls back to the general screen and still exits with 0, because no message is passed.
  const Row rows[] = {
      {"no topic", "", kGeneralScreen},
      {"unknown topic", "LISTS", kGeneralScreen},
      {"an alias is no topic", "MP3WAV", kGeneralScreen},
      {"MP3TOWAV", "MP3TOWAV", kMp3ToWavScreen},
      {"MP3TOWAV in mixed case", "Mp3ToWav", kMp3ToWavScreen},
      {"LIST", "LIST", kListScreen},
      {"LIST in lower case", "list", kListScreen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // All rows share one virtual screen, so without this reset the text of the previous topic
    // would still be there when the picture is compared from row 1.
    platform::ResetConsoleForTest();
    EXPECT_EQ(ExitCodeOf([&] { ShowUsage(row.topic, ""); }), 0);
    const platform::TextScreen& screen = platform::Screen();
    // Reading down to the last non-blank row also proves that nothing is printed below the
    // distribution line.
    EXPECT_EQ(TextPicture(screen, 1, LastNonBlankRow(screen)),
              kHeaderText + row.screen + "\n" + kDistributionLine);
  }
}

TEST_F(UsageTest, GeneralScreenEndsWithTwoEmptyLinesAndTheColouredDistributionLine) {
  EXPECT_EQ(ExitCodeOf([] { ShowUsage("", ""); }), 0);
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 9, 12), "\n\n" + kDistributionLine + "\n");
  EXPECT_EQ(ColourPicture(screen, 3, 3), "7:0*80\n");
  // Each run reads foreground:background*cells, and the runs of a row add up to its 80 columns: 18
  // + 41 + 21.
  EXPECT_EQ(ColourPicture(screen, 11, 11), "15:0*18 14:0*41 7:0*21\n");
  EXPECT_EQ(screen.row, 12);
  EXPECT_EQ(screen.column, 1);
}

// A non-empty message changes the exit code from 0 to 2 and pushes the distribution line from row
// 22 to row 24.
TEST_F(UsageTest, MessageStandsInYellowBetweenEmptyLines) {
  EXPECT_EQ(ExitCodeOf([] { ShowUsage("LIST", "Unknown switch -x for command LIST."); }), 2)
      << "a message tells what was refused";
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 20, 24),
            "Function version: 0.70\n"
            "\n"
            "Message: Unknown switch -x for command LIST.\n"
            "\n" +
                kDistributionLine);
  // The label "Message: " keeps colour 7 for 9 cells, the 35 characters of the message are yellow
  // (14), and the remaining 36 cells are blank.
  EXPECT_EQ(ColourPicture(screen, 22, 22), "7:0*9 14:0*35 7:0*36\n");
  EXPECT_EQ(ColourPicture(screen, 24, 24), "15:0*18 14:0*41 7:0*21\n");
}

TEST_F(UsageTest, HelpTopicShowsTheHelpTextBeforeTheInformationScreen) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  EXPECT_EQ(ExitCodeOf([] { ShowUsage("help", ""); }), 0);
  platform::ConsoleFinish();
  const std::string helpScreen = kHeaderText + test_support::kHelpScreenText;
  // Comparing the prefix pins the help text to the very start; a transcript that is too short
  // simply fails to match.
  EXPECT_EQ(transcript.substr(0, helpScreen.size()), helpScreen) << transcript;
  // The search starts after the help text, so a match inside that text cannot satisfy it.
  EXPECT_NE(transcript.find("Copy Uploaded to: Sorbatix home page: http://sorbatix.test/\n",
                            helpScreen.size()),
            std::string::npos)
      << transcript;
}

TEST_F(UsageTest, HelpTextColoursTheHomePageAddress) {
  DrawScreenHeader();
  PrintHelpText();
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 17, 21),
            "form, at http://sorbatix.test/\n\nSupport free software.\n\n\n");
  // Only the address is coloured: 9 cells of "form, at ", 21 of address, 50 blank. Rows 16 and 18
  // show that the colour does not spill over.
  EXPECT_EQ(ColourPicture(screen, 16, 18), "7:0*80\n7:0*9 11:0*21 7:0*50\n7:0*80\n");
  EXPECT_EQ(screen.row, 21) << "line 18 is the last, an empty one";
  EXPECT_EQ(screen.fg, 7);
}

}  // namespace
