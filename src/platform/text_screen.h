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
  std::uint8_t bg = 0;    // 0..15 (the design uses 0..7)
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

}  // namespace platform
