// The screen header, the animated text and its delays on the virtual screen.

#include "startup/console_helpers.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/startup_fixture.h"
#include "support/screen_picture.h"

namespace {

using test_support::ColourPicture;
using test_support::TextPicture;

using ConsoleHelpersTest = StartupTest;

// Draws on the virtual screen and reads back its characters, colours, cursor and the delay ticks
// asked for. In a colour picture each run is foreground:background*length, and the runs of a row
// add up to 80 columns. The animation tests steer the code through the global AnimationDelayUnit
// and through keys put in the buffer beforehand.
TEST_F(ConsoleHelpersTest, HeaderIsAYellowOnBlueBarOverARowOfTildes) {
  // Odd colours and a text far down make the test fail if the header relies on the state it finds
  // instead of setting its own.
  platform::SetColors(12, 3);
  platform::GotoRowCol(10, 5);
  platform::Print("left over from before");
  DrawScreenHeader();
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 1, 2), kHeaderText);
  EXPECT_EQ(ColourPicture(screen, 1, 3), "14:1*80\n14:0*80\n7:0*80\n");
  EXPECT_EQ(LastNonBlankRow(screen), 2) << "the header clears the screen first";
  EXPECT_EQ(ColourPicture(screen, 10, 10), "7:0*80\n") << "cleared in colours 7 on 0";
  // The dots in CP437 at columns 1, 20, 48 and 80.
  for (int column : {1, 20, 48, 80}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(platform::CellAt(screen, 1, column).ch, 0xFA);
  }
  EXPECT_EQ(screen.row, 3);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.fg, 7);
  EXPECT_EQ(screen.bg, 0);
}

TEST_F(ConsoleHelpersTest, HeaderRightTextEndsAtColumn80WhateverItsLength) {
  struct Row {
    const char* why;
    std::string makerNotice;
    int firstColumn;
  };
  // The text is the notice, a blank and a date of 15 characters, with a dot at either end. "M"
  // gives 17 characters in columns 63 to 79, so the left dot is at 62. A notice of 62 characters
  // puts that dot in column 1.
  const Row rows[] = {
      {"one-character notice: 17 characters", "M", 62},
      {"the program's notice: 31 characters", "Sorbatix makers", 48},
      {"longest that fits: 78 characters", std::string(62, 'x'), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    MakerNotice = row.makerNotice;
    DrawScreenHeader();
    const std::string rowText = platform::RowText(platform::Screen(), 1);
    // Columns count from 1 and string positions from 0, so firstColumn - 1 is the dot and
    // firstColumn the first character behind it.
    EXPECT_EQ(rowText[row.firstColumn - 1], '\xFA');
    EXPECT_EQ(rowText.substr(row.firstColumn, rowText.size() - row.firstColumn - 1),
              row.makerNotice + " Wed 11 Mar 1998");
    EXPECT_EQ(rowText[79], '\xFA');
  }
}

TEST_F(ConsoleHelpersTest, AnimatedTextEndsInColour15WithTheCursorBehindIt) {
  platform::GotoRowCol(5, 10);
  AnimateText("Hello");
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 4, 6), "\n         Hello\n\n");
  // "Hello" fills columns 10 to 14, which leaves 9 cells before it and 66 behind.
  EXPECT_EQ(ColourPicture(screen, 5, 5), "7:0*9 15:0*5 7:0*66\n");
  EXPECT_EQ(screen.row, 5);
  EXPECT_EQ(screen.column, 15);
  EXPECT_EQ(screen.fg, 7);
  EXPECT_EQ(screen.bg, 0);
  EXPECT_EQ(platform::DelayTicksRequestedForTest(), 0u) << "unit 0 waits nothing";
}

TEST_F(ConsoleHelpersTest, AnimatedTextWaits32TimesItsLengthPlus96Units) {
  struct Row {
    const char* why;
    std::int16_t unit;
    std::string text;
    std::uint64_t expectedTicks;
  };
  // The sum is (32 x length + 96) x unit: "Hello" with unit 3 gives 256 x 3 = 768, and the 18
  // characters of the distribution line give 672 x 800 = 537600.
  const Row rows[] = {
      {"one character, unit 1", 1, "a", 128},
      {"five characters, unit 3", 3, "Hello", 768},
      {"the distribution line, unit 800", 800, "Copy Uploaded to: ", 537600},
      // 4 x 20000 = 80000 passes only its low 16 bits, 14464, to the timer; 2 x 20000 fits.
      {"the products keep their low 16 bits", 20000, "a", 8 * 14464 + 48 * 40000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Starts a new tally for each row; otherwise the ticks of earlier rows would be added in.
    platform::RecordDelaysForTest();
    AnimationDelayUnit = row.unit;
    platform::GotoRowCol(3, 1);
    AnimateText(row.text);
    EXPECT_EQ(platform::DelayTicksRequestedForTest(), row.expectedTicks);
  }
}

TEST_F(ConsoleHelpersTest, EscWaitingInTheKeyBufferSetsTheUnitTo1) {
  platform::PushKeyForTest(platform::kKeyEscape);
  AnimateText("ab");
  EXPECT_EQ(AnimationDelayUnit, 1);
  // 32 x 2 + 96 = 160 at unit 1, so the key already counts for the text being shown, not just the
  // next one.
  EXPECT_EQ(platform::DelayTicksRequestedForTest(), 160u);
  EXPECT_FALSE(platform::KeyPressed()) << "the Esc was taken";
}

TEST_F(ConsoleHelpersTest, AnyOtherWaitingKeyIsTakenAndDiscarded) {
  // The x is in front, so the Esc behind it must neither be seen nor change the unit during this
  // call.
  platform::PushKeyForTest('x');
  platform::PushKeyForTest(platform::kKeyEscape);
  AnimateText("ab");
  EXPECT_EQ(AnimationDelayUnit, 0);
  EXPECT_EQ(platform::DelayTicksRequestedForTest(), 0u);
  ASSERT_TRUE(platform::KeyPressed()) << "only one key is taken";
  EXPECT_EQ(platform::ReadKey(), platform::kKeyEscape);
}

TEST_F(ConsoleHelpersTest, AnimatedTextOnTheLastRowScrollsFirstAndWritesOnRow24) {
  platform::GotoRowCol(24, 1);
  platform::Print("row 24");
  platform::GotoRowCol(25, 1);
  platform::Print("previous ");
  AnimateText("XY");
  const platform::TextScreen& screen = platform::Screen();
  // The scroll moves both rows up by one and the text goes on in column 10, right behind the nine
  // characters already there.
  EXPECT_EQ(TextPicture(screen, 23, 25), "row 24\nprevious XY\n\n");
  EXPECT_EQ(ColourPicture(screen, 24, 24), "7:0*9 15:0*2 7:0*69\n");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.column, 12);
}

TEST_F(ConsoleHelpersTest, FadeInLeavesTheCharacterInColour15AndEndsItsLine) {
  AnimationDelayUnit = 2;
  // The column comes first here, then the row, the reverse of GotoRowCol.
  FadeInCharacter(7, 4, 'Q');
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(TextPicture(screen, 4, 4), "      Q\n");
  EXPECT_EQ(test_support::CellColours(screen, 4, 7), "15:0");
  EXPECT_EQ(screen.row, 5) << "each step ends the line";
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(screen.fg, 7);
  // 32 x 2: the share of one character, without the 96 units that AnimateText adds per text.
  EXPECT_EQ(platform::DelayTicksRequestedForTest(), 64u);
}

}  // namespace
