// Print writes whole runs of cells at once: every run length, start column and colour pair
// must leave exactly the cells (and cursor) that writing character by character leaves.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/text_screen.h"
#include "support/screen_picture.h"

namespace {

using test_support::ColourPicture;
using test_support::TextPicture;

class ConsoleCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetConsoleForTest(); }
  void TearDown() override { platform::ResetConsoleForTest(); }
};

TEST_F(ConsoleCellsTest, RunsKeepTheirNeighboursAndColours) {
  platform::GotoRowCol(3, 1);
  platform::SetColors(7, 0);
  platform::Print(std::string(80, '.'));
  platform::GotoRowCol(3, 60);
  platform::SetColors(14, 1);
  platform::Print("ABCDEFGHI");  // two words of four cells and one cell on its own
  platform::SetColors(12, 6);
  platform::Print("\xB3\xFA");
  EXPECT_EQ(TextPicture(platform::Screen(), 3, 3),
            "..........................................................."
            "ABCDEFGHI│·..........\n");
  EXPECT_EQ(ColourPicture(platform::Screen(), 3, 3), "7:0*59 14:1*9 12:6*2 7:0*10\n");
  EXPECT_EQ(platform::CursorColumn(), 71);
}

TEST_F(ConsoleCellsTest, EveryRunIsTheCellsOfOneCharacterAtATime) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz\xDA\xC4\xBF\x01\x7F\xFF";
  for (int row : {24, 25}) {  // on row 25 a wrap scrolls the screen
    for (int column : {1, 2, 3, 4, 5, 60, 75, 78, 79, 80}) {
      for (std::size_t length = 0; length <= text.size(); ++length) {
        SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column) +
                     ", length " + std::to_string(length));
        const int fg = static_cast<int>(length % 16);
        const int bg = static_cast<int>((length + 3) % 8);
        platform::TextScreen expected;
        expected.row = row;
        platform::CellAt(expected, 1, 1).ch = 'T';  // a scroll moves it away
        expected.column = column;
        expected.fg = static_cast<std::uint8_t>(fg);
        expected.bg = static_cast<std::uint8_t>(bg);
        for (std::size_t i = 0; i < length; ++i) {
          platform::PutCharacter(expected, static_cast<std::uint8_t>(text[i]));
        }
        platform::ResetConsoleForTest();
        platform::GotoRowCol(1, 1);
        platform::Print("T");
        platform::GotoRowCol(row, column);
        platform::SetColors(fg, bg);
        platform::Print(std::string_view(text).substr(0, length));
        ASSERT_EQ(platform::Screen().cells, expected.cells);
        EXPECT_EQ(platform::CursorRow(), expected.row);
        EXPECT_EQ(platform::CursorColumn(), expected.column);
      }
    }
  }
}

}  // namespace
