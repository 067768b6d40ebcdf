#include "startup/number_format.h"

#include <charconv>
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

}  // namespace

std::string FormatNumber(const std::string& pattern, double value) {
  const auto pointAt = pattern.find('.');
  const std::string integerPart = pattern.substr(0, pointAt);
  int decimals = 0;
  if (pointAt != std::string::npos) {
    for (std::size_t i = pointAt + 1; i < pattern.size(); ++i) {
      decimals += pattern[i] == '#' ? 1 : 0;
    }
  }
  const bool isGrouped = integerPart.find(',') != std::string::npos;

  if (!std::isfinite(value)) {
    return std::isnan(value) ? "%nan" : (value < 0 ? "%-inf" : "%inf");
  }
  const DecimalText rounded = RoundDecimalText(DecimalTextOf(value), decimals);
  std::string integerText =
      isGrouped ? GroupedDigits(rounded.integerDigits, SymbolAt(kThousandsSymbol, ','))
                : rounded.integerDigits;
  if (rounded.isNegative) {
    integerText.insert(0, 1, '-');
  }
  std::string text = integerText;
  if (decimals > 0) {
    text += SymbolAt(kDecimalSymbol, '.');
    text += rounded.fractionDigits;
  }
  if (integerText.size() > integerPart.size()) {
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
  const auto pointAt = pattern.find('.');
  const std::size_t integerPlaces = pointAt == std::string::npos ? pattern.size() : pointAt;
  char digits[24];
  const std::string integerDigits(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  const bool isGrouped = pattern.find(',') < integerPlaces;
  std::string text =
      isGrouped ? GroupedDigits(integerDigits, SymbolAt(kThousandsSymbol, ',')) : integerDigits;
  const std::size_t integerSize = text.size();
  if (pointAt != std::string::npos) {
    std::size_t decimals = 0;
    for (std::size_t i = pointAt + 1; i < pattern.size(); ++i) {
      decimals += pattern[i] == '#' ? 1 : 0;
    }
    if (decimals > 0) {
      text += SymbolAt(kDecimalSymbol, '.');
      text.append(decimals, '0');
    }
  }
  if (integerSize > integerPlaces) {
    return "%" + text;
  }
  if (text.size() < pattern.size()) {
    text.insert(0, pattern.size() - text.size(), ' ');
  }
  return text;
}
