#pragma once
// The pure ANSI renderer: from the screen a terminal shows to the bytes that update it.

#include <cstdint>
#include <string>

#include "platform/text_screen.h"

namespace platform {

struct TerminalSize {
  int rows = kScreenRows;
  int columns = kScreenColumns;
};

// The bytes that turn a terminal of the given size showing `shown` into one showing
// `wanted`: only the changed cells of the part that fits (every cell of it when redraw is
// set), then the cursor's visibility and place. Glyphs are UTF-8; no control byte of a
// cell is ever sent. Assumes auto-wrap is off (TerminalSetUpBytes), so no write can wrap.
std::string RenderScreenChanges(const TextScreen& shown, const TextScreen& wanted,
                                TerminalSize size, bool redraw);
// The same, comparing only the rows whose bit (1 << (row - 1)) is set in rowsToCompare: the
// caller knows the other rows of shown and wanted to be alike. redraw still writes every cell.
std::string RenderScreenChanges(const TextScreen& shown, const TextScreen& wanted,
                                TerminalSize size, bool redraw, std::uint32_t rowsToCompare);

// Taking the terminal over: colours reset, the whole terminal cleared, auto-wrap off.
std::string TerminalSetUpBytes();

// Handing the terminal back: colours reset, auto-wrap on, the cursor shown at column 1 of
// the line after the last used row of screen (scrolling the terminal when that is below it).
std::string TerminalRestoreBytes(const TextScreen& screen, TerminalSize size);

// The last row in use: holding a non-blank character or a coloured background, or the
// cursor's row when the cursor stands behind text on it; 0 for an unused screen.
int LastUsedRow(const TextScreen& screen);

}  // namespace platform
