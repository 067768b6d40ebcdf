#pragma once
// Golden pictures of the virtual screen: its text and its colours as plain strings.

#include <string>

#include "platform/text_screen.h"

namespace test_support {

// Rows firstRow..lastRow (1-based) as UTF-8 lines (CP437 glyphs), trailing blanks
// removed, each ended by "\n".
std::string TextPicture(const platform::TextScreen& screen, int firstRow, int lastRow);

// Rows firstRow..lastRow as colour runs, one line per row: "fg:bg*count" separated by
// blanks, e.g. "14:1*80" for a yellow-on-blue row, each line ended by "\n".
std::string ColourPicture(const platform::TextScreen& screen, int firstRow, int lastRow);

// The colour pair "fg:bg" of one cell.
std::string CellColours(const platform::TextScreen& screen, int row, int column);

// The program's screen, row by row (1-based), for pictures that index columns directly:
// the row as UTF-8 with its trailing blanks, as its 80 CP437 bytes, and the foreground or
// background colour of each cell as one hex digit per column.
std::string ScreenRow(int row);
std::string RowBytes(int row);
std::string ColourRow(int row, bool background);

}  // namespace test_support
