/*
 * Composes single listing lines as text; nothing is written to a file here. A file row is built in
 * CP437, where one byte is one column, and the UTF-8 row takes everything behind the name field
 * from that row, so the two forms share their columns. Paths are cut by ShownPath first and padded
 * by PathLineText after, and both must be given the same TextMeasure.
 */
#include "listing/listing_rows.h"

#include <cstdint>

#include "listing/utf8_listing.h"
#include "platform/cp437.h"
#include "startup/number_format.h"
#include "startup/text_rules.h"
#include "startup/time_format.h"

namespace {

constexpr std::size_t kLineWidth = 80;
constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kPathWidth = 70;
constexpr double kSecondsOfTenHours = 36000;

std::size_t LengthOf(std::string_view text, TextMeasure measure) {
  return measure == TextMeasure::kBytes ? text.size() : Utf8Length(text);
}

// text without its first count characters ("" when it has no more).
std::string WithoutFirst(std::string_view text, std::size_t count, TextMeasure measure) {
  if (measure == TextMeasure::kUtf8Characters) {
    return Utf8DropPrefix(text, count);
  }
  // string_view::substr throws when count lies past the end, so a shorter text is answered with an
  // empty string.
  return count < text.size() ? std::string(text.substr(count)) : std::string();
}

}  // namespace

std::string ListingRowText(const FileEntry& entry) {
  std::string line;
  AppendListingRowText(line, entry);
  return line;
}

void AppendListingRowText(std::string& line, const FileEntry& entry) {
  AppendFitTextWithEllipsis(line, entry.displayName, kNameWidth);
  line += ' ' + FitText(entry.typeText, 3);
  line += ' ' + FormatKilobytes("##,###", entry.sizeBytes).substr(0, 6);
  line += ' ';
  line += entry.bitRate == 0
              ? std::string(3, ' ')
              : FormatWholeNumber("###", static_cast<std::uint64_t>(entry.bitRate)).substr(0, 3);
  line += ' ';
  line += entry.channels == 0 ? ' ' : static_cast<char>('0' + entry.channels % 10);
  line += ' ';
  if (entry.sampleRate != 0) {
    std::string rate = std::to_string(entry.sampleRate);
    line += FitText(std::string(rate.size() < 2 ? 2 - rate.size() : 0, ' ') + rate, 2) + ' ';
  }
  if (entry.duration == 0) {
    // A row without a sample rate stands at column 68 here, so 12 blanks cover the rate, its blank
    // and the nine time columns: 68 + 12 = 80.
    line += std::string(12, ' ');
  } else if (entry.duration >= kSecondsOfTenHours) {
    // HH:MM:SS, the hours with all their digits from 100 hours on.
    const std::string text = FormatDuration(entry.duration);
    line += text.substr(0, text.size() - 4);
  } else {
    line += FormatDuration(entry.duration).substr(1, 9);
  }
}

std::string Utf8ListingRowText(const FileEntry& entry) {
  const std::string name =
      entry.utf8Name.empty() ? platform::Utf8FromCp437(entry.displayName) : entry.utf8Name;
  const std::size_t length = Utf8Length(name);
  // A name of 53 characters keeps its first 47 and the dots, 50 in all. The padding's subtraction
  // cannot wrap, as length is at most 50 in that branch.
  std::string field = length > kNameWidth ? Utf8Prefix(name, kNameWidth - 3) + "..."
                                          : name + std::string(kNameWidth - length, ' ');
  // The CP437 row's name field is 50 bytes: one per character.
  const std::string row = ListingRowText(entry);
  return field + platform::Utf8FromCp437(std::string_view(row).substr(kNameWidth));
}

std::string ShownPath(std::string_view path, std::size_t typedCharacters, bool fullPath,
                      TextMeasure measure) {
  std::string shown(path);
  if (!fullPath) {
    shown = WithoutFirst(shown, typedCharacters, measure);
    if (shown.empty()) {
      shown = "Root";
    }
  }
  // The slash goes before the length is taken, so 70 characters and a final "/" are still shown
  // whole.
  if (!shown.empty() && shown.back() == '/') {
    shown.pop_back();
  }
  const std::size_t length = LengthOf(shown, measure);
  if (length > kPathWidth) {
    // Of 75 characters the first 75 - 67 = 8 go; "..." and the remaining 67 make 70.
    shown = "..." + WithoutFirst(shown, length - (kPathWidth - 3), measure);
  }
  return shown;
}

std::string PathLineText(const std::string& shown, TextMeasure measure) {
  std::string line = "Path: " + shown;
  const std::size_t used = LengthOf(line, measure);
  // The test keeps the unsigned subtraction from wrapping; a path from ShownPath uses at most 6 +
  // 70 = 76 columns.
  line.append(used < kLineWidth ? kLineWidth - used : 0, ' ');
  return line;
}
