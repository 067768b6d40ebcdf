/*
 * Turns a decoded frame header into twenty label/value texts and paints them as a framed
 * two-column panel on the text screen. The two panel functions fill one shared set of value texts
 * and pass it to DrawPanel, which first tries a kept picture of the same panel and otherwise draws
 * the frame, then cell after cell, and offers the outcome for keeping. The three panel counters
 * carry the position from one cell to the next, so a frame has to come before its cells; both ways
 * leave the counters alike.
 */
#include "mpeg/header_panel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include "mpeg/panel_picture.h"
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

constexpr int kFrameInnerWidth = 77;

// Whole numbers below this have all their digits within the 7 significant digits of
// PlainNumberText, which therefore gives them as plain digits.
constexpr std::int64_t kPlainWholeLimit = 10'000'000;

// PlainNumberText of a whole number, appended.
void AppendPlain(std::string& out, std::int64_t value) {
  // Both limits are exclusive: 9,999,999 still takes the quick integer path, 10,000,000 goes
  // through the general formatter, whose text for such a size need not be plain digits.
  if (value > -kPlainWholeLimit && value < kPlainWholeLimit) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
  } else {
    std::array<char, kPlainNumberTextMost> text;
    out += PlainNumberTextInto(static_cast<double>(value), text);
  }
}

// "44,100 Khz." for a frequency.
std::string FrequencyText(std::int32_t frequency) {
  // A negative value takes the signed formatter, because the cast to an unsigned type would turn
  // it into a huge number.
  const std::string grouped =
      frequency >= 0 ? FormatWholeNumber("###,###", static_cast<std::uint64_t>(frequency))
                     : FormatNumber("###,###", frequency);
  return platform::TrimBlanks(grouped) + " Khz.";
}

std::string FrameLine() { return std::string(kFrameInnerWidth, platform::kBoxHorizontal); }

// Leaves the cursor on the row below the bottom line; the cells are placed by panelRow instead,
// which starts at the row the cursor had on entry, one below the top line.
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
  // The box characters are single chars without a terminator, so each view is given its length of
  // 1.
  platform::Print(std::string_view(&platform::kBoxTopLeft, 1));
  platform::Print(line);
  platform::SetForeground(platform::kLightGrey);
  platform::PrintLine(std::string_view(&platform::kBoxTopRight, 1));
  for (int side = 0; side < kPanelCellsPerColumn; ++side) {
    platform::SetForeground(platform::kBrightWhite);
    platform::Print(std::string_view(&platform::kBoxVertical, 1));
    platform::GotoRowCol(platform::CursorRow(), kPanelFrameRightColumn);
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
  // The eleventh cell goes back to the first cell's row and starts the right column. With a first
  // row of 5, cells 1 to 10 fill rows 5 to 14 and cell 11 is on row 5 again.
  if (panelCellCount == kPanelCellsPerColumn) {
    panelRow = panelTopRow;
  }
  platform::GotoRowCol(panelRow, panelCellCount >= kPanelCellsPerColumn ? kPanelRightCellColumn
                                                                        : kPanelLeftCellColumn);
  // The colour follows the screen row, not the cell number, so the left and right cells of one row
  // match.
  const int background = (panelRow % 2 != 0) ? platform::kBrown : platform::kBlue;
  std::array<char, kPanelLabelWidth> fittedLabel;
  std::array<char, kPanelValueWidth> fittedValue;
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

constexpr PanelLabels kValidLabels = {
    "Valid",    "BitRate",    "Layer",    "MPEG",     "Padding", "Extension",  "Mode",
    "ModeExt",  "Copyright",  "Original", "Emphasis", "CRC",     "Frequency",  "Aural",
    "Channels", "Frame Size", "Frames",   "TAGs",     "Lenght",  "Compression"};

// Built by filling and then overwriting the first entry, so the labels keep their number when
// PanelLabels changes size.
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

// The cursor, colours and counters as the last DrawCell of a panel leaves them.
void FinishPanel(int cursorRow) {
  platform::GotoRowCol(cursorRow + kPanelCellsPerColumn, 1);
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  panelTopRow = static_cast<std::int16_t>(cursorRow);
  panelRow = static_cast<std::int16_t>(cursorRow + kPanelCellsPerColumn);
  panelCellCount = kPanelCellCount;
}

// The frame and the 20 cells from the cursor's row on.
void DrawPanel(const PanelLabels& labels, const PanelValues& values) {
  const int cursorRow = platform::CursorRow();
  // Read before anything is drawn: the frame is printed on this background, while DrawCell leaves
  // black behind.
  const std::uint8_t background = platform::Screen().bg;
  // The kind is told by the address of the labels, not by their text, so a copy of kValidLabels
  // would count as invalid.
  const PanelKind kind = &labels == &kValidLabels ? PanelKind::kValid : PanelKind::kInvalid;
  if (CopyKeptPanel(kind, cursorRow, background, values)) {
    FinishPanel(cursorRow);
    return;
  }
  ShowField("", "");
  for (int cell = 0; cell < kPanelCellCount; ++cell) {
    ShowField(labels[cell], values[cell]);
  }
  // Must follow the last cell, since the picture is taken from the screen; cursorRow is the row
  // the panel started from, not where the cursor is now.
  KeepPanelPicture(kind, cursorRow, background);
}

}  // namespace

void ShowHeaderField(const std::string& label, const std::string& value) {
  ShowField(label, value);
}

std::string YesNoText(std::int16_t flag) { return flag == 0 ? "No" : "Yes"; }

void ShowHeaderPanel(const MpegHeaderInfo& info) {
  // The PCM size of the same audio (16-bit samples) over the compressed size.
  double compression = 0;
  // An empty data length leaves the ratio at 0 instead of dividing by it. Stereo at 44,100 Hz and
  // 128 kbit/s: a second takes 2 * 44,100 * 2 = 176,400 PCM bytes against 16,000 compressed ones,
  // about 11.025.
  if (info.dataLength > 0) {
    compression = static_cast<double>(info.channels) * static_cast<double>(info.length) *
                  static_cast<double>(info.frequency) * 2.0 / static_cast<double>(info.dataLength);
  }
  PanelValues& values = Values();
  values[0] = "Yes";
  SetPlain(values[1], info.bitRate);
  // The rate is held in kbit/s, so three zeros are appended as text: 128 reads as 128000, and a
  // rate of 0 as 0000.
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
  // An index outside the four names gives an empty value; the cell is still drawn because only an
  // empty label starts a frame.
  values[13] = (info.channelModeIndex >= 0 && info.channelModeIndex < 4)
                   ? std::string_view(ChannelModeNames[info.channelModeIndex])
                   : std::string_view();
  SetPlain(values[14], info.channels);
  SetPlain(values[15], info.frameSize);
  SetPlain(values[16], info.frames);
  values[17] = YesNoText(info.hasTag);
  values[18] = FormatDuration(info.length);
  std::array<char, kPlainNumberTextMost> compressionText;
  values[19] = PlainNumberTextInto(compression, compressionText);
  DrawPanel(kValidLabels, values);
}

void ShowInvalidHeaderPanel() {
  PanelValues& values = Values();
  values.fill("Invalid");
  values[0] = "No";
  DrawPanel(kInvalidLabels, values);
}
