/*
 * Checks the in-memory console, a screen of 25 rows by 80 columns, by drawing on it and comparing
 * cells, colours, cursor and transcript with worked examples. Console state is global to the
 * process, so the fixture resets it around each of its tests. Some tests read the cells through
 * TextPicture and ColourPicture. Others hand the console a string through CaptureTranscriptForTest
 * and check which rows reach it, and when: on a scroll, a clear, a finish or ShowRowNow. The tests
 * at the end cover recorded delays, queued keys and the real clock.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "support/screen_picture.h"

namespace {

using test_support::ColourPicture;
using test_support::TextPicture;

class ConsoleTest : public ::testing::Test {
 protected:
  // The expectations count on this starting point: memory mode, the cursor at row 1, column 1, and
  // colours 7 on 0.
  void SetUp() override { platform::ResetConsoleForTest(); }
  void TearDown() override { platform::ResetConsoleForTest(); }
};

TEST_F(ConsoleTest, PrintWritesCellsInTheCurrentColoursAtTheCursor) {
  platform::GotoRowCol(3, 10);
  platform::SetColors(14, 1);
  platform::Print("Hi\xFA");
  EXPECT_EQ(platform::CursorRow(), 3);
  EXPECT_EQ(platform::CursorColumn(), 13);
  // The text picture drops trailing blanks but keeps the nine leading ones. The colour picture
  // lists runs as foreground:background*count, and 9 + 3 + 68 makes up the 80 columns.
  EXPECT_EQ(TextPicture(platform::Screen(), 3, 3), "         Hi·\n");
  EXPECT_EQ(ColourPicture(platform::Screen(), 3, 3), "7:0*9 14:1*3 7:0*68\n");
}

TEST_F(ConsoleTest, PrintLineEndsTheLine) {
  platform::GotoRowCol(5, 40);
  platform::PrintLine("x");
  EXPECT_EQ(platform::CursorRow(), 6);
  EXPECT_EQ(platform::CursorColumn(), 1);
  platform::PrintLine();
  EXPECT_EQ(platform::CursorRow(), 7);
}

TEST_F(ConsoleTest, ControlBytesAreCellsNotCommands) {
  // Six bytes fill six cells, so the cursor stops at column 7 and stays on row 1: carriage return
  // and line feed move nothing.
  platform::Print("a\r\nb\x1b\a");
  EXPECT_EQ(platform::CursorRow(), 1);
  EXPECT_EQ(platform::CursorColumn(), 7);
  EXPECT_EQ(TextPicture(platform::Screen(), 1, 1), "a♪◙b←•\n");
}

TEST_F(ConsoleTest, WrapAndScroll) {
  struct Row {
    const char* why;
    int startRow;
    int startColumn;
    int length;
    bool endLine;
    int endRow;
    int endColumn;
  };
  // The wrap comes as soon as column 80 is filled, not with the next character, so 80 characters
  // and a line end reach row 3. From column 75, ten characters put six on row 1 and four on row 2,
  // ending at column 5. From column 78 on row 25, three fit, the screen scrolls, and two more end
  // at column 3.
  const Row rows[] = {
      {"fits on the row", 1, 1, 79, false, 1, 80},
      {"80 characters pass to the next row", 1, 1, 80, false, 2, 1},
      {"wraps after column 80", 1, 75, 10, false, 2, 5},
      {"full row then line end gives an empty row", 1, 1, 80, true, 3, 1},
      {"row 25 full scrolls", 25, 1, 80, false, 25, 1},
      {"line end on row 25 scrolls", 25, 1, 3, true, 25, 1},
      {"wrap at row 25 scrolls and goes on", 25, 78, 5, false, 25, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    platform::GotoRowCol(row.startRow, row.startColumn);
    const std::string text(static_cast<std::size_t>(row.length), 'x');
    if (row.endLine) {
      platform::PrintLine(text);
    } else {
      platform::Print(text);
    }
    EXPECT_EQ(platform::CursorRow(), row.endRow);
    EXPECT_EQ(platform::CursorColumn(), row.endColumn);
  }
}

TEST_F(ConsoleTest, ScrollMovesTheScreenUp) {
  platform::Print("first");
  platform::GotoRowCol(2, 1);
  platform::Print("second");
  platform::GotoRowCol(25, 1);
  // Set just before the scroll to tell old cells from new: "last" takes 7:1 with its four cells,
  // the 76 beside it keep 7:0, and the row that scrolls in is blanked in 7:1.
  platform::SetColors(7, 1);
  platform::PrintLine("last");
  EXPECT_EQ(TextPicture(platform::Screen(), 1, 1), "second\n");
  EXPECT_EQ(TextPicture(platform::Screen(), 24, 25), "last\n\n");
  EXPECT_EQ(ColourPicture(platform::Screen(), 24, 25), "7:1*4 7:0*76\n7:1*80\n");
}

TEST_F(ConsoleTest, ClearScreenBlanksInTheCurrentColoursAndHomesTheCursor) {
  platform::GotoRowCol(10, 10);
  platform::Print("text");
  // Changed after the text is drawn, so 15:1 over all 80 cells shows that the clear uses the
  // colours current at that moment.
  platform::SetColors(15, 1);
  platform::ClearScreen();
  EXPECT_EQ(platform::CursorRow(), 1);
  EXPECT_EQ(platform::CursorColumn(), 1);
  EXPECT_EQ(TextPicture(platform::Screen(), 10, 10), "\n");
  EXPECT_EQ(ColourPicture(platform::Screen(), 10, 10), "15:1*80\n");
}

TEST_F(ConsoleTest, CursorAndColourSettersClamp) {
  // Rows are held to 1..25 and columns to 1..80, each on its own: 0 becomes 1 and 200 becomes 80,
  // then 99 becomes 25 and -3 becomes 1.
  platform::GotoRowCol(0, 200);
  EXPECT_EQ(platform::CursorRow(), 1);
  EXPECT_EQ(platform::CursorColumn(), 80);
  platform::GotoRowCol(99, -3);
  EXPECT_EQ(platform::CursorRow(), 25);
  EXPECT_EQ(platform::CursorColumn(), 1);

  platform::SetColors(7, 1);
  // Replaces the foreground alone; background 1 from SetColors stays, hence 14:1.
  platform::SetForeground(14);
  platform::Print("c");
  EXPECT_EQ(test_support::CellColours(platform::Screen(), 25, 1), "14:1");
  platform::HideCursor();
  EXPECT_FALSE(platform::Screen().cursorVisible);
}

TEST_F(ConsoleTest, MemoryModeIsTheDefault) {
  EXPECT_EQ(platform::CurrentConsoleMode(), platform::ConsoleMode::kMemory);
  platform::ConsoleFinish();  // harmless without a start
  EXPECT_EQ(platform::CurrentConsoleMode(), platform::ConsoleMode::kMemory);
}

TEST_F(ConsoleTest, BeepsAreCountedInEveryMode) {
  platform::Beep();
  platform::Beep();
  EXPECT_EQ(platform::BeepCountForTest(), 2);
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  platform::Beep();
  EXPECT_EQ(platform::BeepCountForTest(), 3);
  EXPECT_EQ(transcript, "");  // no BEL without a terminal
}

// A screen like the usage screens: header on rows 1 and 2, text below.
void DrawSmallScreen(const std::string& body) {
  platform::ClearScreen();
  platform::SetColors(14, 1);
  // 80 blanks paint the whole of row 1 and wrap the cursor to row 2, so it has to go back before
  // the title is printed.
  platform::Print(std::string(80, ' '));
  platform::GotoRowCol(1, 1);
  platform::Print("\xFAHeader\xFA");
  platform::GotoRowCol(2, 1);
  platform::SetColors(14, 0);
  platform::Print(std::string(80, '~'));
  platform::SetColors(7, 0);
  platform::GotoRowCol(3, 1);
  // An empty body leaves everything below row 2 blank, the case that the transcript skips.
  if (!body.empty()) {
    platform::PrintLine(body);
  }
}

TEST_F(ConsoleTest, TranscriptOfAScreenAtTheEnd) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  DrawSmallScreen("Usage: \xE1  ");
  platform::ConsoleFinish();
  // The two blanks after the last character are dropped, and no empty lines follow for the unused
  // rows below.
  EXPECT_EQ(transcript, "·Header·\n" + std::string(80, '~') + "\nUsage: ß\n");
  EXPECT_EQ(platform::CurrentConsoleMode(), platform::ConsoleMode::kMemory);
  platform::ConsoleFinish();  // a second finish writes nothing more
  EXPECT_EQ(transcript, "·Header·\n" + std::string(80, '~') + "\nUsage: ß\n");
}

TEST_F(ConsoleTest, TranscriptSkipsAScreenWithNothingBelowRow2) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  DrawSmallScreen("");
  platform::ClearScreen();  // only the header: nothing worth keeping
  EXPECT_EQ(transcript, "");
  DrawSmallScreen("");
  platform::GotoRowCol(12, 5);
  platform::Print("x");
  // The cursor goes back up before the clear, so the rows written depend on the cells in use, not
  // on where the cursor stands.
  platform::GotoRowCol(3, 1);
  platform::ClearScreen();
  // Rows 3 to 11 give nine empty lines, then row 12 has four blanks before the x in column 5.
  EXPECT_EQ(transcript,
            "·Header·\n" + std::string(80, '~') + "\n" + std::string(9, '\n') + "    x\n");
  transcript.clear();
  platform::ConsoleFinish();  // the screen was cleared: nothing left to write
  EXPECT_EQ(transcript, "");
}

TEST_F(ConsoleTest, ARowShownNowIsInTheTranscriptAtOnce) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  DrawSmallScreen("body");
  platform::GotoRowCol(21, 2);
  platform::Print("Waiting \xFA");
  // Writes this one row, with the blank from column 1; the header and body above it stay
  // unwritten.
  platform::ShowRowNow(21);
  // Written while the program waits, not at the next clear or at the end.
  EXPECT_EQ(transcript, " Waiting ·\n");
  platform::ShowRowNow(0);   // no such row: nothing
  platform::ShowRowNow(26);  // nor this
  EXPECT_EQ(transcript, " Waiting ·\n");
  platform::CaptureTranscriptForTest(nullptr);
  platform::ShowRowNow(21);  // the screen in memory only: nothing to write to
  EXPECT_EQ(transcript, " Waiting ·\n");
}

TEST_F(ConsoleTest, TranscriptKeepsRowsAsTheyScrollOff) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  for (int line = 1; line <= 27; ++line) {
    platform::PrintLine("line " + std::to_string(line));
  }
  // Lines 1..3 left the screen as the cursor passed row 25; 4..27 are still on it.
  EXPECT_EQ(transcript, "line 1\nline 2\nline 3\n");
  // Adds the 24 rows still on the screen without repeating the three already written.
  platform::ConsoleFinish();
  std::string expected;
  for (int line = 1; line <= 27; ++line) {
    expected += "line " + std::to_string(line) + "\n";
  }
  EXPECT_EQ(transcript, expected);
}

TEST_F(ConsoleTest, TranscriptHasNoEscapesAndNoRawControls) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  platform::GotoRowCol(3, 1);
  platform::SetColors(12, 4);
  platform::Print("bad\x1b[2J\x07name\x9b");
  platform::ConsoleFinish();
  // The unused rows 1 and 2 come out as empty lines to keep the text in its place, and the colours
  // leave no trace.
  EXPECT_EQ(transcript, "\n\nbad←[2J•name¢\n");
}

TEST_F(ConsoleTest, DelaysAreRecordedForTests) {
  platform::RecordDelaysForTest();
  platform::DelayTicks(2);
  platform::DelayTicks(0);
  platform::DelayTicks(800);
  EXPECT_EQ(platform::DelayTicksRequestedForTest(), 802u);
}

TEST_F(ConsoleTest, KeyQueueFeedsTheKeyboard) {
  platform::UseKeyQueueForTest();
  EXPECT_FALSE(platform::KeyPressed());
  // An empty queue answers with kNoKey instead of waiting, and WaitKey does the same at the end,
  // so a test cannot hang on a missing key.
  EXPECT_EQ(platform::ReadKey(), platform::kNoKey);
  platform::PushKeyForTest(platform::kKeyEscape);
  platform::PushKeyForTest('a');
  // Looking does not take the key: Escape, pushed first, is still the next one read.
  EXPECT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), platform::kKeyEscape);
  EXPECT_EQ(platform::WaitKey(), 'a');
  EXPECT_EQ(platform::WaitKey(), platform::kNoKey);
}

TEST(Clock, ClockTextIsHoursMinutesSeconds) {
  const std::string text = platform::ClockText();
  // An assertion that ends the test, because the lines below index into the text.
  ASSERT_EQ(text.size(), 8u);
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[5], ':');
  int year = 0;
  int month = 0;
  int day = 0;
  platform::LocalDate(year, month, day);
  // A year counted from 1900, as struct tm holds it, would fail here.
  EXPECT_GE(year, 2024);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
}

}  // namespace
