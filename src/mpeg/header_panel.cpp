#include "mpeg/header_panel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/find.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"

std::int16_t panelRow = 0;
std::int16_t panelTopRow = 0;
std::int16_t panelCellCount = 0;

namespace {

constexpr int kLabelWidth = 12;
constexpr int kValueWidth = 23;
constexpr int kCellsPerColumn = 10;
constexpr int kCellCount = 20;
constexpr int kLeftCellColumn = 2;
constexpr int kRightCellColumn = 41;
constexpr int kFrameRightColumn = 79;
constexpr int kFrameInnerWidth = 77;

// Whole numbers below this have all their digits within the 7 significant digits of
// PlainNumberText, which therefore gives them as plain digits.
constexpr std::int64_t kPlainWholeLimit = 10'000'000;

// PlainNumberText of a whole number, appended.
void AppendPlain(std::string& out, std::int64_t value) {
  if (value > -kPlainWholeLimit && value < kPlainWholeLimit) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
  } else {
    out += PlainNumberText(static_cast<double>(value));
  }
}

// "44,100 Khz." for a frequency.
std::string FrequencyText(std::int32_t frequency) {
  const std::string grouped =
      frequency >= 0 ? FormatWholeNumber("###,###", static_cast<std::uint64_t>(frequency))
                     : FormatNumber("###,###", frequency);
  return platform::TrimBlanks(grouped) + " Khz.";
}

std::string FrameLine() { return std::string(kFrameInnerWidth, platform::kBoxHorizontal); }

void DrawFrame() {
  int row = platform::CursorRow();
  panelRow = static_cast<std::int16_t>(row);
  panelTopRow = static_cast<std::int16_t>(row);
  panelCellCount = 0;
  // The top line goes on the row above the cursor; the cursor row never is row 1 for the
  // callers, but a first row is kept on screen anyway.
  platform::GotoRowCol(row > 1 ? row - 1 : 1, 1);
  static const std::string line = FrameLine();
  platform::SetForeground(platform::kBrightWhite);
  platform::Print(std::string_view(&platform::kBoxTopLeft, 1));
  platform::Print(line);
  platform::SetForeground(platform::kLightGrey);
  platform::PrintLine(std::string_view(&platform::kBoxTopRight, 1));
  for (int side = 0; side < kCellsPerColumn; ++side) {
    platform::SetForeground(platform::kBrightWhite);
    platform::Print(std::string_view(&platform::kBoxVertical, 1));
    platform::GotoRowCol(platform::CursorRow(), kFrameRightColumn);
    platform::SetForeground(platform::kLightGrey);
    platform::PrintLine(std::string_view(&platform::kBoxVertical, 1));
  }
  platform::SetForeground(platform::kBrightWhite);
  platform::Print(std::string_view(&platform::kBoxBottomLeft, 1));
  platform::SetForeground(platform::kLightGrey);
  platform::Print(line);
  platform::PrintLine(std::string_view(&platform::kBoxBottomRight, 1));
}

void DrawCell(std::string_view label, std::string_view value) {
  if (panelCellCount == kCellsPerColumn) {
    panelRow = panelTopRow;
  }
  platform::GotoRowCol(panelRow,
                       panelCellCount >= kCellsPerColumn ? kRightCellColumn : kLeftCellColumn);
  const int background = (panelRow % 2 != 0) ? platform::kBrown : platform::kBlue;
  std::array<char, kLabelWidth> fittedLabel;
  std::array<char, kValueWidth> fittedValue;
  platform::SetColors(platform::kLightCyan, background);
  platform::Print(FitTextInto(label, fittedLabel));
  platform::SetColors(platform::kLightRed, background);
  platform::Print(" : ");
  platform::SetColors(platform::kYellow, background);
  platform::PrintLine(FitTextInto(value, fittedValue));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  panelRow = static_cast<std::int16_t>(panelRow + 1);
  panelCellCount = static_cast<std::int16_t>(panelCellCount + 1);
}

// The next cell of the panel, or (empty label) a new frame.
void ShowField(std::string_view label, std::string_view value) {
  if (label.empty()) {
    DrawFrame();
  } else {
    DrawCell(label, value);
  }
}

using PanelLabels = std::array<std::string_view, kCellCount>;
using PanelValues = std::array<std::string, kCellCount>;

constexpr PanelLabels kValidLabels = {
    "Valid",    "BitRate",    "Layer",    "MPEG",     "Padding", "Extension",  "Mode",
    "ModeExt",  "Copyright",  "Original", "Emphasis", "CRC",     "Frequency",  "Aural",
    "Channels", "Frame Size", "Frames",   "TAGs",     "Lenght",  "Compression"};

constexpr PanelLabels InvalidLabels() {
  PanelLabels labels{};
  labels.fill("Invalid");
  labels[0] = "Valid";
  return labels;
}
constexpr PanelLabels kInvalidLabels = InvalidLabels();

// The value texts of the 20 cells, kept from panel to panel so that their storage is reused.
PanelValues& Values() {
  static PanelValues values;
  return values;
}

void SetPlain(std::string& text, std::int64_t value) {
  text.clear();
  AppendPlain(text, value);
}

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
  const PanelLabels* labels = nullptr;  // nullptr: nothing kept
  int cursorRow = 0;
  std::uint8_t background = 0;
  std::array<std::array<platform::ScreenCell, kFrameRightColumn>, kPanelRows> rows{};
};

// One picture for each kind of panel, since valid and invalid files come mixed.
PanelPicture& KeptPicture(const PanelLabels& labels) {
  static PanelPicture validPicture;
  static PanelPicture invalidPicture;
  return &labels == &kValidLabels ? validPicture : invalidPicture;
}

void KeepPicture(const PanelLabels& labels, int cursorRow, std::uint8_t background) {
  PanelPicture& picture = KeptPicture(labels);
  const platform::TextScreen& screen = platform::Screen();
  for (int row = 0; row < kPanelRows; ++row) {
    for (int column = 1; column <= kFrameRightColumn; ++column) {
      picture.rows[row][column - 1] = platform::CellAt(screen, cursorRow - 1 + row, column);
    }
  }
  picture.labels = &labels;
  picture.cursorRow = cursorRow;
  picture.background = background;
}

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

// The values' characters, cut or padded as DrawCell does, into the kept cells.
void PutValues(PanelPicture& picture, const PanelValues& values) {
  std::array<char, kValueWidth> fittedValue;
  for (int cell = 0; cell < kCellCount; ++cell) {
    const int row = 1 + cell % kCellsPerColumn;
    const int column = (cell < kCellsPerColumn ? kLeftCellColumn : kRightCellColumn) + kLabelWidth +
                       static_cast<int>(std::string_view(" : ").size());
    const std::string_view fitted = FitTextInto(values[cell], fittedValue);
    platform::ScreenCell* cells = &picture.rows[row][column - 1];
    for (std::size_t i = 0; i < fitted.size(); ++i) {
      cells[i].ch = static_cast<std::uint8_t>(fitted[i]);
    }
  }
}

// The cursor, colours and counters as the last DrawCell of a panel leaves them.
void FinishPanel(int cursorRow) {
  platform::GotoRowCol(cursorRow + kCellsPerColumn, 1);
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  panelTopRow = static_cast<std::int16_t>(cursorRow);
  panelRow = static_cast<std::int16_t>(cursorRow + kCellsPerColumn);
  panelCellCount = kCellCount;
}

// The frame and the 20 cells from the cursor's row on.
void DrawPanel(const PanelLabels& labels, const PanelValues& values) {
  const int cursorRow = platform::CursorRow();
  const std::uint8_t background = platform::Screen().bg;
  PanelPicture& picture = KeptPicture(labels);
  if (picture.labels == &labels && picture.cursorRow == cursorRow &&
      picture.background == background) {
    PutValues(picture, values);
    CopyPicture(picture);
    FinishPanel(cursorRow);
    return;
  }
  ShowField("", "");
  for (int cell = 0; cell < kCellCount; ++cell) {
    ShowField(labels[cell], values[cell]);
  }
  if (cursorRow >= kFirstKeptCursorRow && cursorRow <= kLastKeptCursorRow) {
    KeepPicture(labels, cursorRow, background);
  }
}

}  // namespace

void ShowHeaderField(const std::string& label, const std::string& value) {
  ShowField(label, value);
}

std::string YesNoText(std::int16_t flag) { return flag == 0 ? "No" : "Yes"; }

void ShowHeaderPanel(const MpegHeaderInfo& info) {
  // The PCM size of the same audio (16-bit samples) over the compressed size.
  double compression = 0;
  if (info.dataLength > 0) {
    compression = static_cast<double>(info.channels) * static_cast<double>(info.length) *
                  static_cast<double>(info.frequency) * 2.0 / static_cast<double>(info.dataLength);
  }
  PanelValues& values = Values();
  values[0] = "Yes";
  SetPlain(values[1], info.bitRate);
  values[1] += "000 Bits/Sec    ";
  SetPlain(values[2], info.layer);
  if (info.isMpeg25 == 1) {
    values[3] = "2.5";
  } else {
    SetPlain(values[3], info.versionIndex + 1);
  }
  SetPlain(values[4], info.padding);
  SetPlain(values[5], info.privateBit);
  SetPlain(values[6], info.mode);
  SetPlain(values[7], info.modeExt);
  values[8] = YesNoText(info.copyright);
  values[9] = YesNoText(info.original);
  values[10] = YesNoText(info.emphasis);
  values[11] = YesNoText(info.crc);
  values[12] = FrequencyText(info.frequency);
  values[13] = (info.channelModeIndex >= 0 && info.channelModeIndex < 4)
                   ? std::string_view(ChannelModeNames[info.channelModeIndex])
                   : std::string_view();
  SetPlain(values[14], info.channels);
  SetPlain(values[15], info.frameSize);
  SetPlain(values[16], info.frames);
  values[17] = YesNoText(info.hasTag);
  values[18] = FormatDuration(info.length);
  values[19] = PlainNumberText(compression);
  DrawPanel(kValidLabels, values);
}

void ShowInvalidHeaderPanel() {
  PanelValues& values = Values();
  values.fill("Invalid");
  values[0] = "No";
  DrawPanel(kInvalidLabels, values);
}
