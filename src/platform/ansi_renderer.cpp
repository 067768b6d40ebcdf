#include "platform/ansi_renderer.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/cp437.h"

namespace platform {

namespace {

// Text colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 light grey) in the order of the ANSI colour indexes (black, red, green, yellow, blue,
// magenta, cyan, white).
constexpr std::array<int, 8> kAnsiIndexOfColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kEscape = '\x1b';

void AppendNumber(std::string& out, int value) {
  std::array<char, 12> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

void AppendCursorPosition(std::string& out, int row, int column) {
  out += kEscape;
  out += '[';
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, column);
  out += 'H';
}

int ForegroundCode(int colour) {
  const int index = kAnsiIndexOfColour[static_cast<std::size_t>(colour & 7)];
  return (colour & 8) != 0 ? 90 + index : 30 + index;
}

int BackgroundCode(int colour) {
  const int index = kAnsiIndexOfColour[static_cast<std::size_t>(colour & 7)];
  return (colour & 8) != 0 ? 100 + index : 40 + index;
}

void AppendColours(std::string& out, int fg, int bg) {
  out += kEscape;
  out += '[';
  AppendNumber(out, ForegroundCode(fg));
  out += ';';
  AppendNumber(out, BackgroundCode(bg));
  out += 'm';
}

// The UTF-8 form of the cell's display glyph (every CP437 glyph lies below U+10000).
void AppendGlyph(std::string& out, std::uint8_t ch) {
  const char32_t glyph = GlyphOfCp437(ch);
  if (glyph < 0x80) {
    out += static_cast<char>(glyph);
  } else if (glyph < 0x800) {
    out += static_cast<char>(0xC0 | (glyph >> 6));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
  }
}

constexpr std::uint32_t kEveryRow = (std::uint32_t{1} << kScreenRows) - 1;

struct Area {
  int rows = 0;
  int columns = 0;
};

Area VisibleArea(TerminalSize size) {
  return Area{std::clamp(size.rows, 0, kScreenRows), std::clamp(size.columns, 0, kScreenColumns)};
}

bool CursorShownIn(const TextScreen& screen, Area area) {
  return screen.cursorVisible && screen.row >= 1 && screen.row <= area.rows && screen.column >= 1 &&
         screen.column <= area.columns;
}

}  // namespace

std::string RenderScreenChanges(const TextScreen& shown, const TextScreen& wanted,
                                TerminalSize size, bool redraw) {
  return RenderScreenChanges(shown, wanted, size, redraw, kEveryRow);
}

std::string RenderScreenChanges(const TextScreen& shown, const TextScreen& wanted,
                                TerminalSize size, bool redraw, std::uint32_t rowsToCompare) {
  const Area area = VisibleArea(size);
  std::string out;
  int cursorRow = 0;  // where the terminal's cursor is; 0 when unknown
  int cursorColumn = 0;
  int fg = -1;  // the terminal's current colours; -1 when unknown
  int bg = -1;
  const bool wasShown = CursorShownIn(shown, area) && !redraw;
  const bool isShown = CursorShownIn(wanted, area);
  bool hidden = !wasShown;
  if (redraw) {
    out += "\x1b[?25l";  // the terminal's cursor state is unknown
  }
  bool wroteCells = false;
  for (int row = 1; row <= area.rows; ++row) {
    if (!redraw && (rowsToCompare & (std::uint32_t{1} << (row - 1))) == 0) {
      continue;
    }
    for (int column = 1; column <= area.columns; ++column) {
      const ScreenCell& cell = CellAt(wanted, row, column);
      if (!redraw && cell == CellAt(shown, row, column)) {
        continue;
      }
      if (!hidden) {
        // Otherwise the cursor would flicker across the screen while cells are written.
        out += "\x1b[?25l";
        hidden = true;
      }
      if (row != cursorRow || column != cursorColumn) {
        AppendCursorPosition(out, row, column);
      }
      if (cell.fg != fg || cell.bg != bg) {
        AppendColours(out, cell.fg, cell.bg);
        fg = cell.fg;
        bg = cell.bg;
      }
      AppendGlyph(out, cell.ch);
      wroteCells = true;
      cursorRow = row;
      // After the terminal's last column the cursor stays put (auto-wrap is off); its
      // place is then taken as unknown, so the next cell is positioned explicitly.
      cursorColumn = column < size.columns ? column + 1 : 0;
    }
  }
  if (isShown) {
    const bool moved = wanted.row != shown.row || wanted.column != shown.column;
    if ((wroteCells || moved || !wasShown) &&
        (wanted.row != cursorRow || wanted.column != cursorColumn)) {
      AppendCursorPosition(out, wanted.row, wanted.column);
    }
    if (hidden) {
      out += "\x1b[?25h";
    }
  } else if (!hidden) {
    out += "\x1b[?25l";
  }
  return out;
}

std::string TerminalSetUpBytes() { return "\x1b[0m\x1b[2J\x1b[H\x1b[?7l"; }

int LastUsedRow(const TextScreen& screen) {
  int last = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ScreenCell& cell = CellAt(screen, row, column);
      if (!IsBlankCharacter(cell.ch) || cell.bg != 0) {
        last = row;
        break;
      }
    }
  }
  if (screen.column > 1) {
    last = std::max(last, screen.row);
  }
  return last;
}

std::string TerminalRestoreBytes(const TextScreen& screen, TerminalSize size) {
  std::string out = "\x1b[0m\x1b[?7h";
  const int rows = std::max(size.rows, 1);
  const int next = LastUsedRow(screen) + 1;
  if (next <= rows) {
    AppendCursorPosition(out, next, 1);
  } else {
    AppendCursorPosition(out, rows, 1);
    out += "\r\n";
  }
  out += "\x1b[?25h";
  return out;
}

}  // namespace platform
