#include "listing/scan_screen.h"

#include <array>
#include <cstddef>

#include "platform/console.h"
#include "platform/find.h"
#include "startup/number_format.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"

namespace {

constexpr int kPathRow = 3;
constexpr int kFileNameRow = 4;
constexpr int kTotalsRow = 17;
constexpr std::size_t kProgressTextWidth = 67;

using ProgressText = std::array<char, kProgressTextWidth>;

}  // namespace

void ShowScanLines(const std::string& longPath, const std::string& longName, bool drawPath) {
  ProgressText field;
  // Long paths and names keep their ends, where the names of one directory differ.
  if (drawPath) {
    platform::GotoRowCol(kPathRow, 2);
    platform::SetColors(platform::kBrightWhite, platform::kBlue);
    platform::Print("Path    : ");
    platform::SetColors(platform::kYellow, platform::kBlue);
    platform::Print(FitTextEndInto(longPath, field));
  }
  platform::GotoRowCol(kFileNameRow, 2);
  platform::SetColors(platform::kBrightWhite, platform::kBlue);
  platform::Print("FileName: ");
  platform::SetColors(platform::kYellow, platform::kBlue);
  platform::Print(FitTextEndInto(longName, field));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void ShowTotalsLine(std::uint64_t files, std::uint64_t bytes, double seconds) {
  platform::GotoRowCol(kTotalsRow, 2);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Total Files: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::Print(platform::TrimBlanks(FormatWholeNumber("###,###", files)));
  platform::GotoRowCol(kTotalsRow, 25);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Total K/Bytes: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::Print(platform::TrimBlanks(FormatKilobytes("###,###,###", bytes)));
  platform::GotoRowCol(kTotalsRow, 55);
  platform::SetColors(platform::kLightCyan, platform::kBlack);
  platform::Print("Total Time: ");
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::PrintLine(FormatDuration(static_cast<float>(seconds)));
}
