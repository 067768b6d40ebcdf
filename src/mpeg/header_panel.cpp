#include "mpeg/header_panel.h"

#include <string>

#include "listing/time_format.h"
#include "platform/console.h"
#include "platform/find.h"
#include "startup/number_format.h"
#include "startup/start_up.h"
#include "startup/text_rules.h"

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

// Code page 437 box characters.
constexpr char kTopLeft = '\xDA';
constexpr char kHorizontal = '\xC4';
constexpr char kTopRight = '\xBF';
constexpr char kVertical = '\xB3';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';

constexpr int kBrightWhite = 15;
constexpr int kLightGrey = 7;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kBrown = 6;

std::string FitTo(const std::string& text, int width) {
  std::string fitted = text.substr(0, static_cast<std::size_t>(width));
  fitted.resize(static_cast<std::size_t>(width), ' ');
  return fitted;
}

void DrawFrame() {
  int row = platform::CursorRow();
  panelRow = static_cast<std::int16_t>(row);
  panelTopRow = static_cast<std::int16_t>(row);
  panelCellCount = 0;
  // The top line goes on the row above the cursor; the cursor row never is row 1 for the
  // callers, but a first row is kept on screen anyway.
  platform::GotoRowCol(row > 1 ? row - 1 : 1, 1);
  const std::string line(kFrameInnerWidth, kHorizontal);
  platform::SetForeground(kBrightWhite);
  platform::Print(std::string(1, kTopLeft) + line);
  platform::SetForeground(kLightGrey);
  platform::PrintLine(std::string(1, kTopRight));
  for (int side = 0; side < kCellsPerColumn; ++side) {
    platform::SetForeground(kBrightWhite);
    platform::Print(std::string(1, kVertical));
    platform::GotoRowCol(platform::CursorRow(), kFrameRightColumn);
    platform::SetForeground(kLightGrey);
    platform::PrintLine(std::string(1, kVertical));
  }
  platform::SetForeground(kBrightWhite);
  platform::Print(std::string(1, kBottomLeft));
  platform::SetForeground(kLightGrey);
  platform::PrintLine(line + kBottomRight);
}

void DrawCell(const std::string& label, const std::string& value) {
  if (panelCellCount == kCellsPerColumn) {
    panelRow = panelTopRow;
  }
  platform::GotoRowCol(panelRow,
                       panelCellCount >= kCellsPerColumn ? kRightCellColumn : kLeftCellColumn);
  const int background = (panelRow % 2 != 0) ? kBrown : kBlue;
  platform::SetColors(kLightCyan, background);
  platform::Print(FitTo(label, kLabelWidth));
  platform::SetColors(kLightRed, background);
  platform::Print(" : ");
  platform::SetColors(kYellow, background);
  platform::PrintLine(FitTo(value, kValueWidth));
  platform::SetColors(kLightGrey, kBlack);
  panelRow = static_cast<std::int16_t>(panelRow + 1);
  panelCellCount = static_cast<std::int16_t>(panelCellCount + 1);
}

std::string Plain(double value) { return PlainNumberText(value); }

}  // namespace

void ShowHeaderField(const std::string& label, const std::string& value) {
  if (label.empty()) {
    DrawFrame();
  } else {
    DrawCell(label, value);
  }
}

std::string YesNoText(std::int16_t flag) { return flag == 0 ? "No" : "Yes"; }

void ShowHeaderPanel(const MpegHeaderInfo& info) {
  // The PCM size of the same audio (16-bit samples) over the compressed size.
  double compression = 0;
  if (info.dataLength > 0) {
    compression = static_cast<double>(info.channels) * static_cast<double>(info.length) *
                  static_cast<double>(info.frequency) * 2.0 / static_cast<double>(info.dataLength);
  }
  const std::string channelMode = (info.channelModeIndex >= 0 && info.channelModeIndex < 4)
                                      ? ChannelModeNames[info.channelModeIndex]
                                      : std::string();
  ShowHeaderField("", "");
  ShowHeaderField("Valid", "Yes");
  ShowHeaderField("BitRate", Plain(info.bitRate) + "000 Bits/Sec    ");
  ShowHeaderField("Layer", Plain(info.layer));
  ShowHeaderField("MPEG", info.isMpeg25 == 1 ? "2.5" : Plain(info.versionIndex + 1));
  ShowHeaderField("Padding", Plain(info.padding));
  ShowHeaderField("Extension", Plain(info.privateBit));
  ShowHeaderField("Mode", Plain(info.mode));
  ShowHeaderField("ModeExt", Plain(info.modeExt));
  ShowHeaderField("Copyright", YesNoText(info.copyright));
  ShowHeaderField("Original", YesNoText(info.original));
  ShowHeaderField("Emphasis", YesNoText(info.emphasis));
  ShowHeaderField("CRC", YesNoText(info.crc));
  ShowHeaderField("Frequency",
                  platform::TrimBlanks(FormatNumber("###,###", info.frequency)) + " Khz.");
  ShowHeaderField("Aural", channelMode);
  ShowHeaderField("Channels", Plain(info.channels));
  ShowHeaderField("Frame Size", Plain(info.frameSize));
  ShowHeaderField("Frames", Plain(info.frames));
  ShowHeaderField("TAGs", YesNoText(info.hasTag));
  ShowHeaderField("Lenght", FormatDuration(info.length));
  ShowHeaderField("Compression", Plain(compression));
}

void ShowInvalidHeaderPanel() {
  ShowHeaderField("", "");
  ShowHeaderField("Valid", "No");
  for (int cell = 2; cell <= kCellCount; ++cell) {
    ShowHeaderField("Invalid", "Invalid");
  }
}
