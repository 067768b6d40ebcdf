#include "mpeg/header_panel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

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

// Whole numbers below this have all their digits within the 7 significant digits of
// PlainNumberText, which therefore gives them as plain digits.
constexpr std::int64_t kPlainWholeLimit = 10'000'000;

// The panel is drawn for every analysed file of a collection, so its cells are made in
// fixed buffers and one reused value text rather than in fresh strings.
template <std::size_t kWidth>
std::string_view FitTo(std::string_view text, std::array<char, kWidth>& fitted) {
  const std::size_t kept = std::min(text.size(), kWidth);
  std::copy_n(text.begin(), kept, fitted.begin());
  std::fill(fitted.begin() + static_cast<std::ptrdiff_t>(kept), fitted.end(), ' ');
  return std::string_view(fitted.data(), fitted.size());
}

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

// The value text shared by the cells: cleared, not freed, between them.
std::string& ValueText() {
  static std::string text;
  text.clear();
  return text;
}

// "44,100 Khz." for a frequency.
std::string FrequencyText(std::int32_t frequency) {
  const std::string grouped =
      frequency >= 0 ? FormatWholeNumber("###,###", static_cast<std::uint64_t>(frequency))
                     : FormatNumber("###,###", frequency);
  return platform::TrimBlanks(grouped) + " Khz.";
}

std::string FrameLine() { return std::string(kFrameInnerWidth, kHorizontal); }

void DrawFrame() {
  int row = platform::CursorRow();
  panelRow = static_cast<std::int16_t>(row);
  panelTopRow = static_cast<std::int16_t>(row);
  panelCellCount = 0;
  // The top line goes on the row above the cursor; the cursor row never is row 1 for the
  // callers, but a first row is kept on screen anyway.
  platform::GotoRowCol(row > 1 ? row - 1 : 1, 1);
  static const std::string line = FrameLine();
  platform::SetForeground(kBrightWhite);
  platform::Print(std::string_view(&kTopLeft, 1));
  platform::Print(line);
  platform::SetForeground(kLightGrey);
  platform::PrintLine(std::string_view(&kTopRight, 1));
  for (int side = 0; side < kCellsPerColumn; ++side) {
    platform::SetForeground(kBrightWhite);
    platform::Print(std::string_view(&kVertical, 1));
    platform::GotoRowCol(platform::CursorRow(), kFrameRightColumn);
    platform::SetForeground(kLightGrey);
    platform::PrintLine(std::string_view(&kVertical, 1));
  }
  platform::SetForeground(kBrightWhite);
  platform::Print(std::string_view(&kBottomLeft, 1));
  platform::SetForeground(kLightGrey);
  platform::Print(line);
  platform::PrintLine(std::string_view(&kBottomRight, 1));
}

void DrawCell(std::string_view label, std::string_view value) {
  if (panelCellCount == kCellsPerColumn) {
    panelRow = panelTopRow;
  }
  platform::GotoRowCol(panelRow,
                       panelCellCount >= kCellsPerColumn ? kRightCellColumn : kLeftCellColumn);
  const int background = (panelRow % 2 != 0) ? kBrown : kBlue;
  std::array<char, kLabelWidth> fittedLabel;
  std::array<char, kValueWidth> fittedValue;
  platform::SetColors(kLightCyan, background);
  platform::Print(FitTo(label, fittedLabel));
  platform::SetColors(kLightRed, background);
  platform::Print(" : ");
  platform::SetColors(kYellow, background);
  platform::PrintLine(FitTo(value, fittedValue));
  platform::SetColors(kLightGrey, kBlack);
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

// A cell whose value is a whole number.
void ShowWholeField(std::string_view label, std::int64_t value) {
  std::string& text = ValueText();
  AppendPlain(text, value);
  ShowField(label, text);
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
  const std::string_view channelMode =
      (info.channelModeIndex >= 0 && info.channelModeIndex < 4)
          ? std::string_view(ChannelModeNames[info.channelModeIndex])
          : std::string_view();
  ShowField("", "");
  ShowField("Valid", "Yes");
  std::string& bitRate = ValueText();
  AppendPlain(bitRate, info.bitRate);
  bitRate += "000 Bits/Sec    ";
  ShowField("BitRate", bitRate);
  ShowWholeField("Layer", info.layer);
  if (info.isMpeg25 == 1) {
    ShowField("MPEG", "2.5");
  } else {
    ShowWholeField("MPEG", info.versionIndex + 1);
  }
  ShowWholeField("Padding", info.padding);
  ShowWholeField("Extension", info.privateBit);
  ShowWholeField("Mode", info.mode);
  ShowWholeField("ModeExt", info.modeExt);
  ShowField("Copyright", YesNoText(info.copyright));
  ShowField("Original", YesNoText(info.original));
  ShowField("Emphasis", YesNoText(info.emphasis));
  ShowField("CRC", YesNoText(info.crc));
  ShowField("Frequency", FrequencyText(info.frequency));
  ShowField("Aural", channelMode);
  ShowWholeField("Channels", info.channels);
  ShowWholeField("Frame Size", info.frameSize);
  ShowWholeField("Frames", info.frames);
  ShowField("TAGs", YesNoText(info.hasTag));
  ShowField("Lenght", FormatDuration(info.length));
  ShowField("Compression", PlainNumberText(compression));
}

void ShowInvalidHeaderPanel() {
  ShowField("", "");
  ShowField("Valid", "No");
  for (int cell = 2; cell <= kCellCount; ++cell) {
    ShowField("Invalid", "Invalid");
  }
}
