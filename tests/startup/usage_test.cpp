// The usage screens, the message line and the distribution line on the virtual screen.

#include "startup/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/startup_fixture.h"
#include "support/screen_picture.h"

namespace {

using test_support::ColourPicture;
using test_support::TextPicture;

using UsageTest = StartupTest;

// Ends with an empty line of its own. Together with the one in front of the distribution line this
// makes two, where the other screens have one.
const std::string kGeneralScreen =
    "Sorbatix Command [/Switches] [/Help]\n"
    "\n"
    "Commands:\n"
    "         Help     Shows a help screen with greetings and other information\n"
    "         List     Generate a list\n"
    "         Mp3ToWav Transform a MP3 file in a WAV Layer III file\n"
    "\n";

// Ten lines, so below the two header rows it fills rows 3 to 12.
const std::string kMp3ToWavScreen =
    "Sorbatix MP3TOWAV FileName [/Target=Directory] [/Switches]\n"
    "\n"
    "FileName    MP3 file to transform in a WAV Layer III file\n"
    "/Target=    Target DIRECTORY where the converted file will be stored\n"
    "            (Default same directory as original)\n"
    "\n"
    "Switches:\n"
    "         None available at this moment\n"
    "\n"
    "Function version: 0.50\n";

// Fourteen lines, rows 3 to 16. The message test counts its rows from here: a line added to this
// screen moves them all.
const std::string kListScreen =
    "Sorbatix LIST Path FileName [/Switches]\n"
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
    "\n"
    "Function version: 0.70\n";

// An unknown topic is no error: it shows the general screen and the exit code stays 0. Topics are
// matched whole, so "LISTS" does not count as LIST.
TEST_F(UsageTest, EveryTopicSelectsItsScreenInAnyCase) {
  struct Row {
    const char* why;
    std::string topic;
    std::string screen;
  };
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
    // SetUp runs once for the test, not for each row, so the screen of the previous topic has to
    // be cleared here.
    platform::ResetConsoleForTest();
    EXPECT_EQ(ExitCodeOf([&] { ShowUsage(row.topic, ""); }), 0);
    const platform::TextScreen& screen = platform::Screen();
    // The picture runs to the last row that holds anything, which also proves that nothing follows
    // the distribution line.
    EXPECT_EQ(TextPicture(screen, 1, LastNonBlankRow(screen)),
              kHeaderText + row.screen + "\n" + kDistributionLine);
  }
}

// Rows 1 and 2 are the header, 3 to 9 the general screen, 10 is empty and 11 holds the
// distribution line.
TEST_F(UsageTest, GeneralScreenEndsWithTwoEmptyLinesAndTheColouredDistributionLine) {
  EXPECT_EQ(ExitCodeOf([] { ShowUsage("", ""); }), 0);
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 9, 12), "\n\n" + kDistributionLine + "\n");
  EXPECT_EQ(ColourPicture(screen, 3, 3), "7:0*80\n");
  // Runs of foreground:background*cells that add up to the 80 columns: "Copy Uploaded to: " has 18
  // characters, the home page text 41, and 21 cells are left.
  EXPECT_EQ(ColourPicture(screen, 11, 11), "15:0*18 14:0*41 7:0*21\n");
  // The cursor stands at the start of the row below, so the distribution line was ended with a
  // line break.
  EXPECT_EQ(screen.row, 12);
  EXPECT_EQ(screen.column, 1);
}

// A message adds two rows, itself and an empty one: it stands in row 18 and the distribution line
// moves from 18 to 20.
TEST_F(UsageTest, MessageStandsInYellowBetweenEmptyLines) {
  EXPECT_EQ(ExitCodeOf([] { ShowUsage("LIST", "Unknown switch -x for command LIST."); }), 0);
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 16, 20),
            "Function version: 0.70\n"
            "\n"
            "Message: Unknown switch -x for command LIST.\n"
            "\n" +
                kDistributionLine);
  // The label "Message: " takes 9 cells in the normal colour; only the 35 characters of the
  // message are yellow.
  EXPECT_EQ(ColourPicture(screen, 18, 18), "7:0*9 14:0*35 7:0*36\n");
  EXPECT_EQ(ColourPicture(screen, 20, 20), "15:0*18 14:0*41 7:0*21\n");
}

// The information screen comes after the help text, so the test reads the transcript, which keeps
// the output in order, and not the final screen.
TEST_F(UsageTest, HelpTopicShowsTheHelpTextBeforeTheInformationScreen) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  EXPECT_EQ(ExitCodeOf([] { ShowUsage("help", ""); }), 0);
  platform::ConsoleFinish();
  const std::string helpScreen =
      kHeaderText +
      "This is an MP3 utility that will perform several functions in order to let\n"
      "the MP3 users have an easy life :-). This program runs under Linux\n"
      "because is the most used platform for MP3. If you run this program under\n"
      "a differen SO than W95 the behaviour would be... would be... would be any\n"
      "thing, except format your hard disk (I hope).\n"
      "\n"
      "\n"
      "it. But I have a little prayer for you. Please let me know that you are\n"
      "using my program via e-mail to 'team@sorbatix.test'. This will not be used for\n"
      "anything and you don't have to identify yourself or let me known your e-mail\n"
      "address. In you e-mail you could post your country and your town and where you\n"
      "have found your copy of Sorbatix. If you want to be notified when a new version\n"
      "is released let me know your e-mail and the 'Copy uploaded at:' field.\n"
      "Join the update mailing list, go to my home page and fill the register\n"
      "form, at http://sorbatix.test/\n"
      "\n"
      "Support free software.\n";
  // Only the beginning is compared, because the text of the information screen follows it.
  EXPECT_EQ(transcript.substr(0, helpScreen.size()), helpScreen) << transcript;
  // The search starts behind the help text, so a distribution line within it would not count.
  EXPECT_NE(transcript.find("Copy Uploaded to: Sorbatix home page: http://sorbatix.test/\n",
                            helpScreen.size()),
            std::string::npos)
      << transcript;
}

// Calls the two steps directly, without ShowUsage, so that the help text is still on the screen
// and its colours can be read.
TEST_F(UsageTest, HelpTextColoursTheHomePageAddress) {
  DrawScreenHeader();
  PrintHelpText();
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 17, 21),
            "form, at http://sorbatix.test/\n\nSupport free software.\n\n\n");
  // "form, at " takes 9 cells and the address 21. The rows above and below are included to show
  // that the colour does not spill over.
  EXPECT_EQ(ColourPicture(screen, 16, 18), "7:0*80\n7:0*9 11:0*21 7:0*50\n7:0*80\n");
  EXPECT_EQ(screen.row, 21) << "line 18 is the last, an empty one";
  // The current colour must be back to 7, or whatever is printed next would take on that of the
  // address.
  EXPECT_EQ(screen.fg, 7);
}

}  // namespace
