/*
 * Keeps a character grid and its cursor up to date in memory. Cells lie row after row in one
 * array, and callers reach them by 1-based row and column. PutCharacter stores a cell and steps
 * the cursor; after the last column it hands over to NewLine, which scrolls once the cursor is on
 * the bottom row.
 */
#include "platform/text_screen.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

std::size_t IndexOf(int row, int column) {
  // Row 2, column 1 gives (2 - 1) * 80 + 0 = 80. The row must be in 1..25 and the column in 1..80.
  return static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1));
}

}  // namespace

ScreenCell& CellAt(TextScreen& screen, int row, int column) {
  return screen.cells[IndexOf(row, column)];
}

const ScreenCell& CellAt(const TextScreen& screen, int row, int column) {
  return screen.cells[IndexOf(row, column)];
}

std::string RowText(const TextScreen& screen, int row) {
  std::string text(kScreenColumns, ' ');
  for (int column = 1; column <= kScreenColumns; ++column) {
    text[static_cast<std::size_t>(column - 1)] = static_cast<char>(CellAt(screen, row, column).ch);
  }
  return text;
}

bool IsBlankCharacter(std::uint8_t ch) { return ch == ' ' || ch == 0; }

bool IsBlankRow(const TextScreen& screen, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    if (!IsBlankCharacter(CellAt(screen, row, column).ch)) {
      return false;
    }
  }
  return true;
}

int LastNonBlankRow(const TextScreen& screen) {
  for (int row = kScreenRows; row >= 1; --row) {
    if (!IsBlankRow(screen, row)) {
      return row;
    }
  }
  return 0;
}

void BlankScreen(TextScreen& screen) {
  screen.cells.fill(ScreenCell{.ch = ' ', .fg = screen.fg, .bg = screen.bg});
}

void ScrollScreenUp(TextScreen& screen) {
  // The ranges overlap, but the destination lies before the source, so the front-to-back copy
  // reads each cell before overwriting it.
  std::copy(screen.cells.begin() + kScreenColumns, screen.cells.end(), screen.cells.begin());
  std::fill(screen.cells.end() - kScreenColumns, screen.cells.end(),
            ScreenCell{.ch = ' ', .fg = screen.fg, .bg = screen.bg});
}

bool NewLine(TextScreen& screen) {
  screen.column = 1;
  if (screen.row < kScreenRows) {
    ++screen.row;
    return false;
  }
  screen.row = kScreenRows;
  ScrollScreenUp(screen);
  return true;
}

bool PutCharacter(TextScreen& screen, std::uint8_t ch) {
  // The cursor fields are public, so they are brought into range before they index the grid.
  screen.row = std::clamp(screen.row, 1, kScreenRows);
  screen.column = std::clamp(screen.column, 1, kScreenColumns);
  CellAt(screen, screen.row, screen.column) =
      ScreenCell{.ch = ch, .fg = screen.fg, .bg = screen.bg};
  if (screen.column < kScreenColumns) {
    ++screen.column;
    return false;
  }
  return NewLine(screen);
}

}  // namespace platform
