#pragma once
// The 80 x 25 text screen as a plain grid of cells: pure, no host access.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct ScreenCell {
  std::uint8_t ch = ' ';  // CP437 byte
  std::uint8_t fg = 7;    // 0..15
  std::uint8_t bg = 0;    // 0..15 (the screens use 0..7)
  bool operator==(const ScreenCell&) const = default;
};

struct TextScreen {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  int row = 1;     // cursor, 1-based
  int column = 1;  // cursor, 1-based
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool cursorVisible = true;
};

ScreenCell& CellAt(TextScreen& screen, int row, int column);
const ScreenCell& CellAt(const TextScreen& screen, int row, int column);

// The characters of one row (1-based) as CP437 bytes, 80 of them.
std::string RowText(const TextScreen& screen, int row);

// A cell that shows nothing: a blank or a NUL (both are drawn as a blank).
bool IsBlankCharacter(std::uint8_t ch);
// True when no cell of the row (1-based) holds a non-blank character.
bool IsBlankRow(const TextScreen& screen, int row);
// The last row (1-based) holding a non-blank character, 0 for an empty screen.
int LastNonBlankRow(const TextScreen& screen);

// Every cell blank in the screen's current colours; the cursor stays where it is.
void BlankScreen(TextScreen& screen);
// Moves rows 2..25 up by one; row 25 becomes blank in the current colours.
void ScrollScreenUp(TextScreen& screen);
// Writes ch at the cursor in the current colours and advances it: after column 80 the
// cursor passes to column 1 of the next row, and leaving row 25 scrolls the screen up.
// Returns true when the screen scrolled (row 1 was lost).
bool PutCharacter(TextScreen& screen, std::uint8_t ch);
// Moves the cursor to column 1 of the next row, scrolling at row 25; true when it scrolled.
bool NewLine(TextScreen& screen);

}  // namespace platform
