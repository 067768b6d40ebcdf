#include "support/screen_picture.h"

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

}  // namespace test_support
