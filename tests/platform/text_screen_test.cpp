/*
 * Checks the text screen held in memory, 25 rows of 80 cells counted from 1, with a cursor and
 * current colours that the tests set directly as fields. Writing a character or starting a new
 * line moves the cursor and returns true only when the contents scrolled. The results are read
 * back as cells, as row text or as pictures of text and colours.
 */
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/screen_picture.h"

namespace {

using platform::CellAt;
using platform::TextScreen;

// The cast keeps bytes above 0x7F from turning negative where char is signed. Whether a character
// scrolled the screen is not reported.
void Put(TextScreen& screen, const std::string& text) {
  for (char ch : text) {
    platform::PutCharacter(screen, static_cast<std::uint8_t>(ch));
  }
}

TEST(TextScreen, StartsBlankInLightGreyOnBlack) {
  const TextScreen screen;
  EXPECT_EQ(platform::RowText(screen, 1), std::string(80, ' '));
  // Foreground, background and run length: 80 cells of 7 on 0.
  EXPECT_EQ(test_support::ColourPicture(screen, 1, 1), "7:0*80\n");
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(platform::LastNonBlankRow(screen), 0);
}

TEST(TextScreen, WritingColumn80PassesToTheNextRow) {
  TextScreen screen;
  screen.row = 3;
  screen.column = 79;
  EXPECT_FALSE(platform::PutCharacter(screen, 'A'));
  EXPECT_EQ(screen.column, 80);
  EXPECT_FALSE(platform::PutCharacter(screen, 'B'));
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(CellAt(screen, 3, 80).ch, 'B');
}

TEST(TextScreen, LeavingRow25ScrollsUpOneRowInTheCurrentColours) {
  TextScreen screen;
  Put(screen, "top");
  screen.row = 2;
  screen.column = 1;
  Put(screen, "second");
  screen.row = 25;
  screen.column = 80;
  screen.fg = 14;
  screen.bg = 1;
  EXPECT_TRUE(platform::PutCharacter(screen, 'Z'));
  EXPECT_EQ(screen.row, 25);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(test_support::TextPicture(screen, 1, 1), "second\n");
  EXPECT_EQ(test_support::TextPicture(screen, 24, 25), std::string(79, ' ') + "Z\n\n");
  // Z was written to row 25 and moved up to row 24 with its colours, behind 79 untouched cells.
  // The fresh row 25 takes 14 on 1 in each of its 80 cells.
  EXPECT_EQ(test_support::ColourPicture(screen, 24, 25), "7:0*79 14:1*1\n14:1*80\n");
}

TEST(TextScreen, NewLineAtRow25Scrolls) {
  TextScreen screen;
  screen.row = 24;
  EXPECT_FALSE(platform::NewLine(screen));
  EXPECT_EQ(screen.row, 25);
  EXPECT_TRUE(platform::NewLine(screen));
  EXPECT_EQ(screen.row, 25);
  EXPECT_EQ(screen.column, 1);
}

TEST(TextScreen, BlankScreenUsesTheCurrentColoursAndKeepsTheCursor) {
  TextScreen screen;
  Put(screen, "text");
  screen.fg = 15;
  screen.bg = 4;
  platform::BlankScreen(screen);
  EXPECT_EQ(test_support::TextPicture(screen, 1, 1), "\n");
  EXPECT_EQ(test_support::ColourPicture(screen, 25, 25), "15:4*80\n");
  // The four letters moved the column from 1 to 5, and blanking must not reset it.
  EXPECT_EQ(screen.column, 5);
}

TEST(TextScreen, BlankRowsCountNulAsBlank) {
  TextScreen screen;
  CellAt(screen, 7, 3).ch = 0;
  EXPECT_TRUE(platform::IsBlankRow(screen, 7));
  CellAt(screen, 9, 80).ch = '.';
  EXPECT_EQ(platform::LastNonBlankRow(screen), 9);
}

}  // namespace
