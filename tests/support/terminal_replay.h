#pragma once
// A small terminal for tests: replays the bytes sent to a terminal into a grid of cells,
// the way an xterm-like terminal would (CUP, SGR colours, erase, cursor and auto-wrap modes,
// deferred wrap at the last column, scrolling at the bottom).

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct ReplayCell {
  std::string glyph = " ";  // one UTF-8 character
  int fg = 39;              // SGR code of the colour: 30-37, 90-97, or 39 (default)
  int bg = 49;              // 40-47, 100-107, or 49 (default)
  bool operator==(const ReplayCell&) const = default;
};

struct TerminalReplay {
  int rows = 25;
  int columns = 80;
  std::vector<ReplayCell> cells;  // rows * columns, row-major
  int row = 1;                    // cursor, 1-based
  int column = 1;
  bool pendingWrap = false;
  bool autoWrap = true;
  bool cursorVisible = true;
  int fg = 39;
  int bg = 49;
  int scrolledLines = 0;  // lines pushed off the top
  int bells = 0;
  std::vector<std::string> faults;  // raw control bytes, unknown or malformed sequences
};

TerminalReplay MakeTerminalReplay(int rows, int columns);
// Feeds bytes; an escape sequence may be split across calls only at byte boundaries of
// whole Feed calls that each hold complete sequences (the renderer writes them whole).
void FeedTerminal(TerminalReplay& terminal, std::string_view bytes);
const ReplayCell& ReplayCellAt(const TerminalReplay& terminal, int row, int column);
// Row (1-based) of the replayed terminal as text, trailing blanks removed.
std::string ReplayRowText(const TerminalReplay& terminal, int row);

}  // namespace test_support
