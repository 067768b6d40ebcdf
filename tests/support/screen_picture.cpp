/*
 * Turns the cells of a text screen into strings that a test can compare with a literal.
 * TextPicture, ColourPicture and CellColours work on the screen handed in, while ScreenRow,
 * RowBytes and ColourRow read the program's own through platform::Screen(). Text comes from
 * platform::RowText, and colours are read cell by cell through platform::CellAt.
 */
#include "support/screen_picture.h"

#include "platform/console.h"
#include "platform/cp437.h"

namespace test_support {

namespace {

std::string PairText(const platform::ScreenCell& cell) {
  return std::to_string(cell.fg) + ":" + std::to_string(cell.bg);
}

}  // namespace

std::string TextPicture(const platform::TextScreen& screen, int firstRow, int lastRow) {
  std::string picture;
  for (int row = firstRow; row <= lastRow; ++row) {
    std::string text = platform::RowText(screen, row);
    // Trimmed before the UTF-8 conversion, while a cell is still one byte; NUL cells count as
    // blank too. A wholly blank row still adds its "\n", so the picture keeps one line per row.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
      text.pop_back();
    }
    picture += platform::Utf8FromCp437(text);
    picture += '\n';
  }
  return picture;
}

std::string ColourPicture(const platform::TextScreen& screen, int firstRow, int lastRow) {
  std::string picture;
  for (int row = firstRow; row <= lastRow; ++row) {
    std::string line;
    int column = 1;
    while (column <= platform::kScreenColumns) {
      // The inner loop starts at this same cell, so count reaches at least 1 and the outer loop
      // moves on. Three cells of 7:0 followed by 77 of 14:1 give "7:0*3 14:1*77".
      const platform::ScreenCell& first = platform::CellAt(screen, row, column);
      int count = 0;
      while (column <= platform::kScreenColumns) {
        const platform::ScreenCell& cell = platform::CellAt(screen, row, column);
        if (cell.fg != first.fg || cell.bg != first.bg) {
          break;
        }
        ++count;
        ++column;
      }
      if (!line.empty()) {
        line += ' ';
      }
      line += PairText(first) + "*" + std::to_string(count);
    }
    picture += line;
    picture += '\n';
  }
  return picture;
}

std::string CellColours(const platform::TextScreen& screen, int row, int column) {
  return PairText(platform::CellAt(screen, row, column));
}

std::string ScreenRow(int row) {
  return platform::Utf8FromCp437(platform::RowText(platform::Screen(), row));
}

std::string RowBytes(int row) { return platform::RowText(platform::Screen(), row); }

std::string ColourRow(int row, bool background) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string picture;
  for (int column = 1; column <= platform::kScreenColumns; ++column) {
    const platform::ScreenCell& cell = platform::CellAt(platform::Screen(), row, column);
    // The mask keeps the index inside the 16 digits: 14 shows as E, and 17 would show as 1.
    picture += kDigits[(background ? cell.bg : cell.fg) & 0x0F];
  }
  return picture;
}

}  // namespace test_support
