#include "mpeg/panel_picture.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/console.h"
#include "platform/text_screen.h"
#include "startup/text_rules.h"

namespace {

// A panel's frame, labels, " : " and the colours of its values depend only on its labels, the
// cursor row it starts from and the background in force (the frame's): the panel drawn in full
// is kept as cells, and the next panel of the same kind at the same place puts its values'
// characters into them and copies them to the screen. Only panels that end above row 25
// (nothing scrolled) are kept.
constexpr int kPanelRows = 12;          // the top line, ten rows of cells, the bottom line
constexpr int kFirstKeptCursorRow = 2;  // the top line on the row above the cursor
constexpr int kLastKeptCursorRow = 14;  // the bottom line on row 24 at most
constexpr int kPanelGapColumn = 40;     // between the two cells: never drawn

struct PanelPicture {
  bool isKept = false;
  int cursorRow = 0;
  std::uint8_t background = 0;
  std::array<std::array<platform::ScreenCell, kPanelFrameRightColumn>, kPanelRows> rows{};
  // Per value: the cells of its field from this many on are blanks in rows.
  std::array<std::size_t, kPanelCellCount> blanksFrom{};
};

std::array<PanelPicture, 2>& Pictures() {
  static std::array<PanelPicture, 2> pictures;
  return pictures;
}

PanelPicture& KeptPicture(PanelKind kind) { return Pictures()[kind == PanelKind::kValid ? 0 : 1]; }

void CopyPicture(const PanelPicture& picture) {
  const int topRow = picture.cursorRow - 1;
  for (int row = 0; row < kPanelRows; ++row) {
    const std::span<const platform::ScreenCell> cells(picture.rows[row]);
    if (row == 0 || row == kPanelRows - 1) {
      platform::PutCells(topRow + row, 1, cells);
    } else {
      platform::PutCells(topRow + row, 1, cells.first(kPanelGapColumn - 1));
      platform::PutCells(topRow + row, kPanelGapColumn + 1, cells.subspan(kPanelGapColumn));
    }
  }
}

// The values' characters, cut or padded as DrawCell does (its first kPanelValueWidth
// characters, then blanks), into the kept cells. They go straight from the value into the
// cells (fitted into a field first, the field's bytes were read back as wide words right after
// being stored as narrow ones, a stall that was most of the cost of drawing a panel), and
// only the cells past the value that are not blank already are blanked.
void PutValues(PanelPicture& picture, const PanelValues& values) {
  for (int cell = 0; cell < kPanelCellCount; ++cell) {
    const int row = 1 + cell % kPanelCellsPerColumn;
    const int column =
        (cell < kPanelCellsPerColumn ? kPanelLeftCellColumn : kPanelRightCellColumn) +
        kPanelLabelWidth + static_cast<int>(std::string_view(" : ").size());
    const std::string_view value = values[cell];
    const std::size_t kept = std::min(value.size(), std::size_t{kPanelValueWidth});
    platform::ScreenCell* cells = &picture.rows[row][column - 1];
    for (std::size_t i = 0; i < kept; ++i) {
      cells[i].ch = static_cast<std::uint8_t>(value[i]);
    }
    std::size_t& blanksFrom = picture.blanksFrom[static_cast<std::size_t>(cell)];
    for (std::size_t i = kept; i < blanksFrom; ++i) {
      cells[i].ch = ' ';
    }
    blanksFrom = kept;
  }
}

}  // namespace

bool CopyKeptPanel(PanelKind kind, int cursorRow, std::uint8_t background,
                   const PanelValues& values) {
  PanelPicture& picture = KeptPicture(kind);
  if (!picture.isKept || picture.cursorRow != cursorRow || picture.background != background) {
    return false;
  }
  PutValues(picture, values);
  CopyPicture(picture);
  return true;
}

void KeepPanelPicture(PanelKind kind, int cursorRow, std::uint8_t background) {
  if (cursorRow < kFirstKeptCursorRow || cursorRow > kLastKeptCursorRow) {
    return;
  }
  PanelPicture& picture = KeptPicture(kind);
  const platform::TextScreen& screen = platform::Screen();
  for (int row = 0; row < kPanelRows; ++row) {
    for (int column = 1; column <= kPanelFrameRightColumn; ++column) {
      picture.rows[row][column - 1] = platform::CellAt(screen, cursorRow - 1 + row, column);
    }
  }
  picture.blanksFrom.fill(kPanelValueWidth);
  picture.isKept = true;
  picture.cursorRow = cursorRow;
  picture.background = background;
}

void ForgetPanelPicturesForTest() { Pictures() = {}; }
