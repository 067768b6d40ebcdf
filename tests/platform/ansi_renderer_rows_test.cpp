// The renderer given the rows that may have changed: only those are compared and sent, and
// a redraw still sends everything.
#include <gtest/gtest.h>

#include <string>

#include "platform/ansi_renderer.h"
#include "platform/text_screen.h"
#include "support/terminal_replay.h"

namespace {

using platform::TextScreen;
using test_support::FeedTerminal;
using test_support::MakeTerminalReplay;
using test_support::ReplayRowText;
using test_support::TerminalReplay;

// Text goes through PutCharacter, which moves the cursor along, so the cursor ends behind the last
// character. A test that cares about the final cursor must set row and column again after its last
// Write.
void Write(TextScreen& screen, int row, int column, const std::string& text) {
  screen.row = row;
  screen.column = column;
  for (char ch : text) {
    platform::PutCharacter(screen, static_cast<std::uint8_t>(ch));
  }
}

// Row 1 is bit 0, so row 3 gives 4 and row 25 gives bit 24. Rows start at 1: row 0 would shift by
// a negative count, which is undefined.
constexpr std::uint32_t RowBit(int row) { return std::uint32_t{1} << (row - 1); }

TEST(AnsiRendererRows, OnlyTheGivenRowsAreCompared) {
  TextScreen before;
  Write(before, 3, 1, "three");
  Write(before, 10, 1, "ten");
  TextScreen after = before;
  Write(after, 3, 1, "THREE");
  Write(after, 10, 1, "TEN");
  Write(after, 25, 1, "last");
  // No text is written on row 12, so finding the terminal's cursor there shows that it was placed
  // on purpose and not left behind the last row sent.
  after.row = 12;
  after.column = 1;

  // The row texts are what the terminal shows after the second frame. A changed row whose bit is
  // clear keeps its text from the first frame: with row 3 alone, row 10 still reads "ten" and row
  // 25 stays empty.
  struct Row {
    const char* why;
    std::uint32_t rows;
    const char* row3;
    const char* row10;
    const char* row25;
  };
  const Row rows[] = {
      {"every row", RowBit(3) | RowBit(10) | RowBit(25), "THREE", "TEN", "last"},
      {"row 3 alone", RowBit(3), "THREE", "ten", ""},
      {"rows 10 and 25", RowBit(10) | RowBit(25), "three", "TEN", "last"},
      {"none", 0, "three", "ten", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TerminalReplay terminal = MakeTerminalReplay(25, 80);
    FeedTerminal(terminal, platform::TerminalSetUpBytes());
    FeedTerminal(terminal, platform::RenderScreenChanges(TextScreen{}, before, {}, true));
    FeedTerminal(terminal, platform::RenderScreenChanges(before, after, {}, false, row.rows));
    EXPECT_TRUE(terminal.faults.empty());
    EXPECT_EQ(ReplayRowText(terminal, 3), row.row3);
    EXPECT_EQ(ReplayRowText(terminal, 10), row.row10);
    EXPECT_EQ(ReplayRowText(terminal, 25), row.row25);
    EXPECT_EQ(terminal.row, 12);  // the cursor goes to its place whatever was sent
  }
  // Comparing every row is the renderer without a row set.
  EXPECT_EQ(platform::RenderScreenChanges(before, after, {}, false, (1u << 25) - 1),
            platform::RenderScreenChanges(before, after, {}, false));
}

// An empty row set is the strictest case: if it limited a redraw too, "seven" would be missing
// from the first result.
TEST(AnsiRendererRows, RedrawSendsEveryRowWhateverIsGiven) {
  TextScreen screen;
  Write(screen, 7, 5, "seven");
  EXPECT_EQ(platform::RenderScreenChanges(TextScreen{}, screen, {}, true, 0),
            platform::RenderScreenChanges(TextScreen{}, screen, {}, true));
}

}  // namespace
