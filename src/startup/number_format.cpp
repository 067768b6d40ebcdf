#include "startup/number_format.h"

#include <cmath>

#include "startup/decimal_text.h"

std::string CurrentNumberSymbols = "*$,.";

namespace {

constexpr std::size_t kThousandsSymbol = 2;
constexpr std::size_t kDecimalSymbol = 3;

char SymbolAt(std::size_t index, char fallback) {
  return index < CurrentNumberSymbols.size() ? CurrentNumberSymbols[index] : fallback;
}

std::string GroupedDigits(const std::string& digits, char separator) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += separator;
    }
    grouped += digits[i];
  }
  return grouped;
}

// What a pattern asks for: its places before the point (grouping marks included), whether
// those group by threes, and its "#" places after the point.
struct PatternShape {
  std::size_t integerPlaces = 0;
  std::size_t decimals = 0;
  bool isGrouped = false;
};

PatternShape ParsePattern(const std::string& pattern) {
  PatternShape shape;
  const auto pointAt = pattern.find('.');
  shape.integerPlaces = pointAt == std::string::npos ? pattern.size() : pointAt;
  shape.isGrouped = pattern.find(',') < shape.integerPlaces;
  if (pointAt != std::string::npos) {
    for (std::size_t i = pointAt + 1; i < pattern.size(); ++i) {
      shape.decimals += pattern[i] == '#' ? 1 : 0;
    }
  }
  return shape;
}

}  // namespace

std::string FormatNumber(const std::string& pattern, double value) {
  const PatternShape shape = ParsePattern(pattern);
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "%nan" : (value < 0 ? "%-inf" : "%inf");
  }
  const DecimalText rounded =
      RoundDecimalText(DecimalTextOf(value), static_cast<int>(shape.decimals));
  std::string integerText =
      shape.isGrouped ? GroupedDigits(rounded.integerDigits, SymbolAt(kThousandsSymbol, ','))
                      : rounded.integerDigits;
  if (rounded.isNegative) {
    integerText.insert(0, 1, '-');
  }
  std::string text = integerText;
  if (shape.decimals > 0) {
    text += SymbolAt(kDecimalSymbol, '.');
    text += rounded.fractionDigits;
  }
  if (integerText.size() > shape.integerPlaces) {
    return "%" + text;
  }
  if (text.size() < pattern.size()) {
    text.insert(0, pattern.size() - text.size(), ' ');
  }
  return text;
}

std::string FormatWholeNumber(const std::string& pattern, std::uint64_t value) {
  // Beyond 2^53 a double no longer holds every whole number: FormatNumber's own rounding.
  constexpr std::uint64_t kExactInDouble = std::uint64_t{1} << 53;
  if (value > kExactInDouble) {
    return FormatNumber(pattern, static_cast<double>(value));
  }
  const PatternShape shape = ParsePattern(pattern);
  // The integer digits, grouped by threes from the right, built backwards.
  char integer[32];
  char* start = integer + sizeof integer;
  const char separator = SymbolAt(kThousandsSymbol, ',');
  int written = 0;
  do {
    if (shape.isGrouped && written > 0 && written % 3 == 0) {
      *--start = separator;
    }
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
    ++written;
  } while (value != 0);
  const std::size_t integerSize = static_cast<std::size_t>(integer + sizeof integer - start);
  const std::size_t size = integerSize + (shape.decimals > 0 ? shape.decimals + 1 : 0);
  std::string text;
  if (integerSize > shape.integerPlaces) {
    text += '%';
  } else if (size < pattern.size()) {
    text.assign(pattern.size() - size, ' ');
  }
  text.append(start, integerSize);
  if (shape.decimals > 0) {
    text += SymbolAt(kDecimalSymbol, '.');
    text.append(shape.decimals, '0');
  }
  return text;
}

std::string FormatKilobytes(const std::string& pattern, std::uint64_t bytes) {
  // Below 2^52 bytes the quotient is exact in a double, and its shortest decimal digits have
  // a first dropped digit of 5 or more exactly when the remainder is at least 512: the
  // rounding of (bytes + 512) / 1024.
  constexpr std::uint64_t kExactQuotientLimit = std::uint64_t{1} << 52;
  if (bytes >= kExactQuotientLimit || pattern.find('.') != std::string::npos) {
    return FormatNumber(pattern, static_cast<double>(bytes) / 1024);
  }
  return FormatWholeNumber(pattern, (bytes + 512) / 1024);
}
