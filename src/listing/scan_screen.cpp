/*
 * Draws the scan's progress at fixed console rows and remembers what already stands there, so that
 * a repeated call writes less or nothing. File-wide variables hold a flag for drawn labels and the
 * last totals, damaged count and percentage; a call compares its arguments with them, draws labels
 * where the flag is down, then the values. ForgetDrawnLabels has to run once the screen is cleared
 * or overdrawn, otherwise labels stay missing. No lock guards these variables, so calls must not
 * overlap.
 */
#include "listing/scan_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/find.h"
#include "startup/number_format.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"

namespace {

constexpr int kPathRow = 3;
constexpr int kFileNameRow = 4;
constexpr int kTotalsRow = 17;
constexpr int kCheckRow = 18;
constexpr int kCheckValueColumn = 18;  // behind "Damaged files: " from column 2
constexpr int kCheckProgressColumn = 40;
constexpr int kPassedOverRow = 19;
constexpr int kScanValueColumn = 12;  // behind "Path    : " and "FileName: " from column 2
constexpr int kFilesColumn = 15;
constexpr int kBytesLabelColumn = 25;
constexpr int kBytesColumn = 40;
constexpr int kTimeLabelColumn = 55;
constexpr int kTimeColumn = 67;
// From column 12, a text of 67 characters ends at column 78.
constexpr std::size_t kProgressTextWidth = 67;

using ProgressText = std::array<char, kProgressTextWidth>;

bool ScanLabelsDrawn = false;
bool TotalsLabelsDrawn = false;

// The totals line as drawn last.
struct ShownTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;
};
ShownTotals LastTotals;
bool CheckLabelDrawn = false;
std::uint64_t LastDamagedFiles = 0;
int LastProgress = -1;

}  // namespace

// The first call after ForgetDrawnLabels needs drawPath: without it the path label is drawn but no
// path behind it.
void ShowScanLines(const std::string& longPath, const std::string& longName, bool drawPath) {
  if (!ScanLabelsDrawn) {
    platform::SetColors(platform::kBrightWhite, platform::kBlue);
    platform::GotoRowCol(kPathRow, 2);
    platform::Print("Path    : ");
    platform::GotoRowCol(kFileNameRow, 2);
    platform::Print("FileName: ");
    ScanLabelsDrawn = true;
  }
  ProgressText field;
  platform::SetColors(platform::kYellow, platform::kBlue);
  if (drawPath) {
    platform::GotoRowCol(kPathRow, kScanValueColumn);
    platform::Print(FitTextEndInto(longPath, field));
  }
  platform::GotoRowCol(kFileNameRow, kScanValueColumn);
  platform::Print(FitTextEndInto(longName, field));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void ShowTotalsLine(std::uint64_t files, std::uint64_t bytes, double seconds) {
  // The flag is tested too because LastTotals starts at zeros: a first call with 0 files, 0 bytes
  // and 0 seconds must still draw.
  if (TotalsLabelsDrawn && LastTotals.files == files && LastTotals.bytes == bytes &&
      LastTotals.seconds == seconds) {
    // Nothing changed: the colours and the cursor as drawing the line would leave them.
    platform::SetColors(platform::kYellow, platform::kBlack);
    platform::GotoRowCol(kTotalsRow + 1, 1);
    return;
  }
  LastTotals = ShownTotals{files, bytes, seconds};
  const std::string filesText = platform::TrimBlanks(FormatWholeNumber("###,###", files));
  const std::string bytesText = platform::TrimBlanks(FormatKilobytes("###,###,###", bytes));
  // Room up to the next label: 25 - 15 = 10 characters for the files, 55 - 40 = 15 for the
  // kilobytes. A files text of 11 would reach column 25, where the next label then covers its last
  // character.
  const bool fits = filesText.size() <= kBytesLabelColumn - kFilesColumn &&
                    bytesText.size() <= kTimeLabelColumn - kBytesColumn;
  const bool withLabels = !TotalsLabelsDrawn || !fits;
  // Sets yellow even when no label is drawn, as the value printed next relies on it.
  const auto label = [withLabels](int column, std::string_view text) {
    if (withLabels) {
      platform::GotoRowCol(kTotalsRow, column);
      platform::SetColors(platform::kLightCyan, platform::kBlack);
      platform::Print(text);
    }
    platform::SetColors(platform::kYellow, platform::kBlack);
  };
  label(2, "Total Files: ");
  platform::GotoRowCol(kTotalsRow, kFilesColumn);
  platform::Print(filesText);
  label(kBytesLabelColumn, "Total K/Bytes: ");
  platform::GotoRowCol(kTotalsRow, kBytesColumn);
  platform::Print(bytesText);
  label(kTimeLabelColumn, "Total Time: ");
  platform::GotoRowCol(kTotalsRow, kTimeColumn);
  platform::PrintLine(FormatDuration(static_cast<float>(seconds)));
  // After an overrun the flag stays down, so the next call draws every label again, even for
  // unchanged totals.
  TotalsLabelsDrawn = fits;
}

void ShowPassedOverLine(std::uint64_t entries) {
  if (entries == 0) {
    return;
  }
  const std::string count = platform::TrimBlanks(FormatWholeNumber("###,###,###,###", entries));
  platform::GotoRowCol(kPassedOverRow, 2);
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::Print("Passed over " + count + (entries == 1 ? " entry" : " entries") +
                  " changed during the scan");
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  platform::GotoRowCol(kPassedOverRow + 1, 1);
}

void ShowCheckLine(std::uint64_t damagedFiles) {
  // The label flag makes the first call draw a count of 0, which equals the starting
  // LastDamagedFiles.
  if (CheckLabelDrawn && damagedFiles == LastDamagedFiles) {
    return;
  }
  if (!CheckLabelDrawn) {
    platform::GotoRowCol(kCheckRow, 2);
    platform::SetColors(platform::kLightCyan, platform::kBlack);
    platform::Print("Damaged files: ");
    CheckLabelDrawn = true;
  }
  LastDamagedFiles = damagedFiles;
  platform::GotoRowCol(kCheckRow, kCheckValueColumn);
  platform::SetColors(damagedFiles > 0 ? platform::kLightRed : platform::kYellow, platform::kBlack);
  platform::Print(platform::TrimBlanks(FormatWholeNumber("###,###", damagedFiles)));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void ShowCheckProgress(std::uint64_t doneBytes, std::uint64_t totalBytes) {
  // Division rounds down, so 999 of 1000 bytes gives 99 and only a finished check reaches 100; a
  // total of 0 counts as finished, which also avoids dividing by zero.
  const int percent =
      totalBytes == 0
          ? 100
          : static_cast<int>(std::min<std::uint64_t>(100, doneBytes * 100 / totalBytes));
  if (percent == LastProgress) {
    return;
  }
  LastProgress = percent;
  platform::GotoRowCol(kCheckRow, kCheckProgressColumn);
  platform::SetColors(platform::kYellow, platform::kBlack);
  if (percent >= 100) {
    platform::Print(std::string(20, ' '));
    // Forgets the 100, so the next large file draws from its first percentage; a repeated 100 just
    // writes the blanks again.
    LastProgress = -1;
  } else {
    const std::string text = "Checking: " + std::to_string(percent) + " %";
    // The longest text, "Checking: 99 %", has 14 characters, so the padding count stays positive.
    platform::Print(text + std::string(20 - text.size(), ' '));
  }
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void ForgetDrawnLabels() {
  CheckLabelDrawn = false;
  LastDamagedFiles = 0;
  LastProgress = -1;
  ScanLabelsDrawn = false;
  TotalsLabelsDrawn = false;
  LastTotals = ShownTotals{};
}
