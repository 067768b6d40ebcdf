/*
 * Checks the renderer by playing its bytes into a terminal replay and comparing the resulting
 * cells, colours and cursor with the TextScreen they came from. A typical test builds a screen
 * with Write or Fill, feeds the set-up bytes and a full redraw from a blank screen, and may then
 * feed updates computed from one screen to the next. An update assumes that the replay already
 * shows its starting screen, so frames have to be fed in order. LastUsedRow, which needs no
 * terminal, is checked directly.
 */
#include "platform/ansi_renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "support/terminal_replay.h"

namespace {

using platform::TerminalSize;
using platform::TextScreen;
using test_support::FeedTerminal;
using test_support::MakeTerminalReplay;
using test_support::ReplayCellAt;
using test_support::ReplayRowText;
using test_support::TerminalReplay;

// The SGR codes of the 16 text colours (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms).
constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
// Each code is the foreground code of the same colour plus 10: blue is 34 and 44, bright blue 94
// and 104.
constexpr int kBackgroundSgr[16] = {40,  44,  42,  46,  41,  45,  43,  47,
                                    100, 104, 102, 106, 101, 105, 103, 107};

// PutCharacter wraps and scrolls as printing does, so 80 characters on row 25 scroll the screen.
// The cursor and the colours stay as the call leaves them.
void Write(TextScreen& screen, int row, int column, const std::string& text, int fg = 7,
           int bg = 0) {
  screen.row = row;
  screen.column = column;
  screen.fg = static_cast<std::uint8_t>(fg);
  screen.bg = static_cast<std::uint8_t>(bg);
  for (char ch : text) {
    platform::PutCharacter(screen, static_cast<std::uint8_t>(ch));
  }
}

// Sets cells without moving the cursor (printing on row 25 would scroll).
void Fill(TextScreen& screen, int row, int column, const std::string& text, int fg, int bg) {
  // The column only counts up and nothing wraps, so the text has to fit between its start column
  // and column 80.
  for (char ch : text) {
    platform::CellAt(screen, row, column++) =
        platform::ScreenCell{static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(fg),
                             static_cast<std::uint8_t>(bg)};
  }
}

// Every cell of the part of the screen that fits the terminal shows the cell's glyph in
// its colours.
void ExpectGridShowsScreen(const TerminalReplay& terminal, const TextScreen& screen) {
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list of faults.
  EXPECT_TRUE(terminal.faults.empty()) << terminal.faults.front();
  EXPECT_EQ(terminal.scrolledLines, 0);
  // Cells beyond a smaller terminal cannot be looked up in the replay, so the comparison stops at
  // the smaller size in each direction.
  const int rows = std::min(terminal.rows, platform::kScreenRows);
  const int columns = std::min(terminal.columns, platform::kScreenColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const platform::ScreenCell& cell = platform::CellAt(screen, row, column);
      const test_support::ReplayCell& shown = ReplayCellAt(terminal, row, column);
      const char ch = static_cast<char>(cell.ch);
      // The view points at ch, which therefore has to be a named variable. A failed ASSERT leaves
      // this helper at the first wrong cell instead of reporting up to 2000 of them, but the
      // calling test goes on.
      ASSERT_EQ(shown.glyph, platform::Utf8FromCp437(std::string_view(&ch, 1)))
          << row << "," << column;
      ASSERT_EQ(shown.fg, kForegroundSgr[cell.fg]) << row << "," << column;
      ASSERT_EQ(shown.bg, kBackgroundSgr[cell.bg]) << row << "," << column;
    }
  }
}

TextScreen HeaderScreen() {
  TextScreen screen;
  // The blanks colour the whole of row 1 before the title overwrites its start, so column 80 is
  // still yellow on blue. The title literal is split after \xE1 because the following "e" is a hex
  // digit and would be read as part of the escape.
  Write(screen, 1, 1, std::string(80, ' '), 14, 1);
  Write(screen, 1, 1,
        "\xFASorbatix 0.75 \xE1"
        "eta\xFA",
        14, 1);
  Write(screen, 2, 1, std::string(80, '~'), 14, 0);
  Write(screen, 3, 1, "Row three \xDA\xC4\xBF", 7, 0);
  // Eighty characters sent through Write would scroll the screen here; Fill sets the cells and
  // leaves the cursor alone.
  Fill(screen, 25, 1, std::string(80, '#'), 15, 4);
  screen.row = 4;
  screen.column = 1;
  return screen;
}

TEST(AnsiRenderer, FullRedrawReproducesTheScreen) {
  const TextScreen screen = HeaderScreen();
  TerminalReplay terminal = MakeTerminalReplay(25, 80);
  FeedTerminal(terminal, platform::TerminalSetUpBytes());
  FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, screen, {}, true));
  ExpectGridShowsScreen(terminal, screen);
  EXPECT_EQ(ReplayRowText(terminal, 1), "·Sorbatix 0.75 ßeta·");
  EXPECT_EQ(ReplayRowText(terminal, 3), "Row three ┌─┐");
  EXPECT_EQ(ReplayCellAt(terminal, 1, 80).fg, 93);  // yellow
  EXPECT_EQ(ReplayCellAt(terminal, 1, 80).bg, 44);  // on blue
  EXPECT_EQ(terminal.row, 4);
  EXPECT_EQ(terminal.column, 1);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_FALSE(terminal.autoWrap);
}

TEST(AnsiRenderer, BottomRightCellNeverScrolls) {
  TextScreen screen;
  Write(screen, 25, 1, std::string(80, 'x'));  // the screen scrolled; row 25 is blank
  // Only 79 characters, so column 80 of this row keeps the "x" that scrolled up from row 25.
  Write(screen, 24, 1, std::string(79, 'y'));
  platform::CellAt(screen, 25, 80).ch = 'z';
  screen.row = 1;
  screen.column = 1;
  // Without the set-up bytes the replay still wraps automatically, so a plain write to the last
  // column of row 25 could scroll it. ExpectGridShowsScreen demands zero scrolled lines in both
  // modes.
  for (bool autoWrapOff : {true, false}) {
    SCOPED_TRACE(autoWrapOff ? "auto-wrap off" : "auto-wrap left on");
    TerminalReplay terminal = MakeTerminalReplay(25, 80);
    if (autoWrapOff) {
      FeedTerminal(terminal, platform::TerminalSetUpBytes());
    }
    FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, screen, {}, true));
    ExpectGridShowsScreen(terminal, screen);
    EXPECT_EQ(ReplayCellAt(terminal, 25, 80).glyph, "z");
  }
}

TEST(AnsiRenderer, ChangesAloneAreSent) {
  TextScreen before = HeaderScreen();
  TextScreen after = before;
  Write(after, 10, 40, "new", 12, 0);
  after.row = 11;
  after.column = 1;
  TerminalReplay terminal = MakeTerminalReplay(25, 80);
  FeedTerminal(terminal, platform::TerminalSetUpBytes());
  FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, before, {}, true));
  const std::string update = platform::RenderScreenChanges(before, after, {}, false);
  FeedTerminal(terminal, update);
  ExpectGridShowsScreen(terminal, after);
  // The limit leaves room for a cursor move, a colour change, three letters and the final cursor
  // place, but not for sending even one full row of 80 cells again.
  EXPECT_LT(update.size(), 40u) << update;
  EXPECT_EQ(terminal.row, 11);
  EXPECT_EQ(platform::RenderScreenChanges(after, after, {}, false), "");
}

TEST(AnsiRenderer, ControlBytesInCellsAreDrawnAsTheirGlyphs) {
  TextScreen screen;
  // The length is given because the text ends in a zero byte, at which a plain C string would stop
  // after nine characters. Sent raw, the first four bytes would clear the terminal and \a would
  // ring the bell.
  Write(screen, 5, 1, std::string("\x1b[2J\a\r\n\x7f\x9b\x00", 10));
  TerminalReplay terminal = MakeTerminalReplay(25, 80);
  FeedTerminal(terminal, platform::TerminalSetUpBytes());
  const std::string bytes = platform::RenderScreenChanges(TextScreen{}, screen, {}, true);
  FeedTerminal(terminal, bytes);
  ExpectGridShowsScreen(terminal, screen);
  EXPECT_EQ(ReplayRowText(terminal, 5), "←[2J•♪◙⌂¢");
  EXPECT_EQ(terminal.bells, 0);
}

TEST(AnsiRenderer, SmallTerminalGetsThePartThatFits) {
  TextScreen screen;
  for (int row = 1; row <= 25; ++row) {
    std::string text;
    for (int column = 1; column <= 80; ++column) {
      // The letters shift by one per row and column, so a cell drawn in the wrong place shows up.
      // Row 1, column 1 gives 2, a "C"; row 20, column 1 gives 21, a "V".
      text += static_cast<char>('A' + (row + column) % 26);
    }
    Fill(screen, row, 1, text, row % 16, (row + 3) % 8);
  }
  screen.row = 25;
  screen.column = 1;
  screen.fg = 7;
  screen.bg = 0;
  const TerminalSize size{20, 60};
  TerminalReplay terminal = MakeTerminalReplay(20, 60);
  FeedTerminal(terminal, platform::TerminalSetUpBytes());
  FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, screen, size, true));
  ExpectGridShowsScreen(terminal, screen);
  EXPECT_EQ(ReplayRowText(terminal, 1),
            "CDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ");
  EXPECT_EQ(ReplayRowText(terminal, 20),
            "VWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABC");
  EXPECT_FALSE(terminal.cursorVisible);  // the cursor stands below the visible part

  // A later change in the hidden part sends nothing that could reach the terminal.
  TextScreen changed = screen;
  Write(changed, 22, 70, "hidden");
  // Write moved the cursor, so it goes back to where the earlier screen had it. The two screens
  // then differ only in cells outside the 20 by 60 part.
  changed.row = 25;
  changed.column = 1;
  EXPECT_EQ(platform::RenderScreenChanges(screen, changed, size, false), "");
}

TEST(AnsiRenderer, CursorVisibilityAndPlace) {
  TextScreen shown;
  TextScreen hidden = shown;
  hidden.cursorVisible = false;
  TerminalReplay terminal = MakeTerminalReplay(25, 80);
  FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, shown, {}, true));
  EXPECT_TRUE(terminal.cursorVisible);
  // The starting screen of each update is the one fed just before it. This step changes visibility
  // alone; the next one changes visibility and place together.
  FeedTerminal(terminal, platform::RenderScreenChanges(shown, hidden, {}, false));
  EXPECT_FALSE(terminal.cursorVisible);
  TextScreen moved = shown;
  moved.row = 7;
  moved.column = 33;
  FeedTerminal(terminal, platform::RenderScreenChanges(hidden, moved, {}, false));
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.row, 7);
  EXPECT_EQ(terminal.column, 33);
}

TEST(AnsiRenderer, BrightBackgrounds) {
  TextScreen screen;
  // Background 9 is 8 + 1, bright blue. The expected 104 shows that the bright bit survives and is
  // not cut down to plain blue, 44.
  Write(screen, 1, 1, "b", 0, 9);
  TerminalReplay terminal = MakeTerminalReplay(25, 80);
  FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, screen, {}, true));
  EXPECT_EQ(ReplayCellAt(terminal, 1, 1).bg, 104);
  EXPECT_EQ(ReplayCellAt(terminal, 1, 1).fg, 30);
}

TEST(AnsiRenderer, RestorePlacesTheCursorBelowTheLastUsedRow) {
  // The prompt belongs one row below the last used row: text on row 12 gives 13. When that row
  // does not exist, the terminal scrolls one line and the cursor stays on its bottom row, as with
  // text on row 22 of a 20-row terminal.
  struct Row {
    const char* why;
    int lastTextRow;  // 0: an empty screen
    int terminalRows;
    int cursorRow;  // where the shell prompt will appear
    int scrolledLines;
  };
  const Row rows[] = {
      {"empty screen", 0, 25, 1, 0},
      {"text down to row 12", 12, 25, 13, 0},
      {"text on row 25 of a 25-row terminal", 25, 25, 25, 1},
      {"text on row 25 of a 40-row terminal", 25, 40, 26, 0},
      {"text below a 20-row terminal", 22, 20, 20, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TextScreen screen;
    if (row.lastTextRow > 0) {
      Write(screen, row.lastTextRow, 1, "text");
    }
    screen.row = 1;
    screen.column = 1;
    // Hidden on purpose, so that the visible cursor expected below can only come from the restore
    // bytes.
    screen.cursorVisible = false;
    const TerminalSize size{row.terminalRows, 80};
    TerminalReplay terminal = MakeTerminalReplay(row.terminalRows, 80);
    FeedTerminal(terminal, platform::TerminalSetUpBytes());
    FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, screen, size, true));
    FeedTerminal(terminal, platform::TerminalRestoreBytes(screen, size));
    EXPECT_TRUE(terminal.faults.empty());
    EXPECT_EQ(terminal.row, row.cursorRow);
    EXPECT_EQ(terminal.column, 1);
    EXPECT_EQ(terminal.scrolledLines, row.scrolledLines);
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_TRUE(terminal.autoWrap);
    // 39 and 49 are the SGR codes for the terminal's own default foreground and background, not
    // for one of the 16 colours.
    EXPECT_EQ(terminal.fg, 39);
    EXPECT_EQ(terminal.bg, 49);
  }
}

TEST(AnsiRenderer, LastUsedRowCountsColouredBlanksAndTheCursor) {
  TextScreen screen;
  EXPECT_EQ(platform::LastUsedRow(screen), 0);
  Write(screen, 4, 1, "   ", 7, 1);  // a blue bar is in use
  // Write left the cursor behind the blanks on row 4, which could make that row count by itself.
  // From row 1, column 1, only the coloured cells can give 4.
  screen.row = 1;
  screen.column = 1;
  EXPECT_EQ(platform::LastUsedRow(screen), 4);
  screen.row = 9;
  screen.column = 5;  // behind text typed on row 9
  EXPECT_EQ(platform::LastUsedRow(screen), 9);
}

}  // namespace
