/*
 * Replays terminal output and keeps the resulting screen in a TerminalReplay. FeedTerminal splits
 * the bytes into control bytes, escape sequences and glyphs. ControlSequence applies the sequences
 * to the cursor, colours, modes or grid, and PutGlyph writes at the cursor, wrapping and scrolling
 * through LineFeed. Input that is not understood is recorded in faults, so a test can check that
 * list as well as the cells. Start with MakeTerminalReplay, because a default TerminalReplay has
 * no cells.
 */
#include "support/terminal_replay.h"

#include <algorithm>
#include <cstdlib>

namespace test_support {

namespace {

// With 80 columns, row 2, column 3 is index 82. There is no range check: the callers keep the
// cursor within the grid.
ReplayCell& Cell(TerminalReplay& t, int row, int column) {
  return t.cells[static_cast<std::size_t>((row - 1) * t.columns + (column - 1))];
}

void ScrollUp(TerminalReplay& t) {
  // The rotation brings the top row to the bottom, where it is overwritten with blanks, so the
  // grid keeps its size. The blanks take the current background but the default foreground.
  std::rotate(t.cells.begin(), t.cells.begin() + t.columns, t.cells.end());
  std::fill(t.cells.end() - t.columns, t.cells.end(), ReplayCell{" ", 39, t.bg});
  ++t.scrolledLines;
}

void LineFeed(TerminalReplay& t) {
  if (t.row == t.rows) {
    ScrollUp(t);
  } else {
    ++t.row;
  }
}

void PutGlyph(TerminalReplay& t, const std::string& glyph) {
  // A glyph in the last column leaves the cursor there and only notes the wrap; the next glyph
  // carries it out. Filling the bottom right cell therefore does not scroll by itself. With
  // auto-wrap off, further glyphs overwrite the last column.
  if (t.pendingWrap && t.autoWrap) {
    t.column = 1;
    LineFeed(t);
  }
  t.pendingWrap = false;
  Cell(t, t.row, t.column) = ReplayCell{glyph, t.fg, t.bg};
  if (t.column < t.columns) {
    ++t.column;
  } else {
    t.pendingWrap = t.autoWrap;
  }
}

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> values;
  std::size_t pos = 0;
  // The <= lets an empty text, or an empty part after a final ";", still give a 0: "" becomes {0}
  // and "1;" becomes {1, 0}. The result is thus never empty, and ControlSequence relies on that
  // when it reads values[0].
  while (pos <= text.size()) {
    const std::size_t end = std::min(text.find(';', pos), text.size());
    const std::string part(text.substr(pos, end - pos));
    values.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    pos = end + 1;
  }
  return values;
}

void SelectGraphics(TerminalReplay& t, const std::vector<int>& values) {
  // Codes apply from left to right, so "0;33" resets both colours and then sets the foreground. A
  // sequence without parameters arrives as a single 0 and resets.
  for (int value : values) {
    if (value == 0) {
      t.fg = 39;
      t.bg = 49;
    } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97) || value == 39) {
      t.fg = value;
    } else if ((value >= 40 && value <= 47) || (value >= 100 && value <= 107) || value == 49) {
      t.bg = value;
    } else {
      t.faults.push_back("SGR " + std::to_string(value));
    }
  }
}

void ControlSequence(TerminalReplay& t, std::string_view body, char final) {
  const bool isPrivate = !body.empty() && body[0] == '?';
  const std::string_view parameters = isPrivate ? body.substr(1) : body;
  const std::vector<int> values = Parameters(parameters);
  if (isPrivate && (final == 'h' || final == 'l')) {
    const bool on = final == 'h';
    if (values[0] == 25) {
      t.cursorVisible = on;
    } else if (values[0] == 7) {
      t.autoWrap = on;
    } else {
      t.faults.push_back("private mode " + std::to_string(values[0]));
    }
    return;
  }
  switch (final) {
    case 'm':
      SelectGraphics(t, values);
      return;
    case 'H': {
      // A missing or zero parameter means 1. Positions beyond the grid are clamped, so row 99 of
      // 25 becomes 25 and Cell stays within the vector.
      const int row = values.empty() || values[0] == 0 ? 1 : values[0];
      const int column = values.size() < 2 || values[1] == 0 ? 1 : values[1];
      t.row = std::clamp(row, 1, t.rows);
      t.column = std::clamp(column, 1, t.columns);
      t.pendingWrap = false;
      return;
    }
    case 'J':
      // Clears the whole grid in the current background and leaves the cursor where it is. Other
      // forms of J end up in faults.
      if (values[0] == 2) {
        std::fill(t.cells.begin(), t.cells.end(), ReplayCell{" ", 39, t.bg});
        return;
      }
      break;
    default:
      break;
  }
  t.faults.push_back("CSI " + std::string(body) + final);
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  if (lead >= 0xC0) {
    return 2;
  }
  return 1;
}

}  // namespace

TerminalReplay MakeTerminalReplay(int rows, int columns) {
  TerminalReplay t;
  t.rows = rows;
  t.columns = columns;
  t.cells.assign(static_cast<std::size_t>(rows * columns), ReplayCell{});
  return t;
}

void FeedTerminal(TerminalReplay& t, std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte == 0x1B) {
      if (pos + 1 < bytes.size() && bytes[pos + 1] == '[') {
        std::size_t end = pos + 2;
        // The final byte lies in 40h to 7Eh. The "[" is in that range itself, so the search starts
        // behind it.
        while (end < bytes.size() && !(static_cast<unsigned char>(bytes[end]) >= 0x40 &&
                                       static_cast<unsigned char>(bytes[end]) <= 0x7E)) {
          ++end;
        }
        // Nothing is carried over to the next call, so the rest of a cut sequence would be taken
        // as plain text there.
        if (end >= bytes.size()) {
          t.faults.push_back("cut sequence");
          return;
        }
        ControlSequence(t, bytes.substr(pos + 2, end - pos - 2), bytes[end]);
        pos = end + 1;
        continue;
      }
      t.faults.push_back("ESC not followed by [");
      ++pos;
      continue;
    }
    if (byte == '\r') {
      t.column = 1;
      t.pendingWrap = false;
      ++pos;
      continue;
    }
    if (byte == '\n') {
      // The column stays, so returning to the left edge takes a "\r" as well. After a full row
      // this moves down one row only, because the noted wrap is dropped.
      LineFeed(t);
      t.pendingWrap = false;
      ++pos;
      continue;
    }
    if (byte == '\a') {
      ++t.bells;
      ++pos;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      t.faults.push_back("raw control byte " + std::to_string(byte));
      ++pos;
      continue;
    }
    // A character cut off by the end of the input is kept as the bytes that are there.
    const std::size_t length = std::min(Utf8Length(byte), bytes.size() - pos);
    const std::string glyph(bytes.substr(pos, length));
    // C2 80 to C2 9F encode the control characters U+0080 to U+009F. They are recorded as a fault
    // and still put into a cell.
    if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[pos + 1]) < 0xA0) {
      t.faults.push_back("C1 control");
    }
    PutGlyph(t, glyph);
    pos += length;
  }
}

const ReplayCell& ReplayCellAt(const TerminalReplay& t, int row, int column) {
  return t.cells[static_cast<std::size_t>((row - 1) * t.columns + (column - 1))];
}

std::string ReplayRowText(const TerminalReplay& t, int row) {
  std::string text;
  int lastNonBlank = 0;
  std::vector<std::string> glyphs;
  for (int column = 1; column <= t.columns; ++column) {
    glyphs.push_back(ReplayCellAt(t, row, column).glyph);
    // Only the glyph counts, so trailing blanks with a coloured background are dropped too.
    if (glyphs.back() != " ") {
      lastNonBlank = column;
    }
  }
  for (int column = 1; column <= lastNonBlank; ++column) {
    text += glyphs[static_cast<std::size_t>(column - 1)];
  }
  return text;
}

}  // namespace test_support
