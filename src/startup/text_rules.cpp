#include "startup/text_rules.h"

#include <cmath>

#include "startup/decimal_text.h"

namespace {

constexpr int kPlainSignificantDigits = 7;
constexpr std::string_view kEllipsis = "...";

// CP437 small letters with their capitals: ä ö ü é ñ å ç.
// clang-format off
constexpr unsigned char kAccentedPairs[][2] = {
    {0x84, 0x8E},  // ä Ä
    {0x94, 0x99},  // ö Ö
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0xA4, 0xA5},  // ñ Ñ
    {0x86, 0x8F},  // å Å
    {0x87, 0x80},  // ç Ç
};
// clang-format on

char UpperCaseOf(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  if (byte >= 'a' && byte <= 'z') {
    return static_cast<char>(byte - 'a' + 'A');
  }
  for (const auto& pair : kAccentedPairs) {
    if (byte == pair[0]) {
      return static_cast<char>(pair[1]);
    }
  }
  return ch;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) {
    ch = UpperCaseOf(ch);
  }
  return upper;
}

std::string PlainNumberText(double value) {
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  }
  const DecimalText exact = DecimalTextOf(value);
  // Decimals that keep 7 significant digits, counted from the first non-zero digit.
  int decimals = kPlainSignificantDigits;
  if (exact.integerDigits != "0") {
    decimals -= static_cast<int>(exact.integerDigits.size());
  } else {
    const auto firstDigit = exact.fractionDigits.find_first_not_of('0');
    if (firstDigit == std::string::npos) {
      return "0";
    }
    decimals += static_cast<int>(firstDigit);
  }
  DecimalText rounded = RoundDecimalText(exact, decimals);
  while (!rounded.fractionDigits.empty() && rounded.fractionDigits.back() == '0') {
    rounded.fractionDigits.pop_back();
  }
  std::string text = rounded.isNegative ? "-" : "";
  text += rounded.integerDigits;
  if (!rounded.fractionDigits.empty()) {
    text += '.';
    text += rounded.fractionDigits;
  }
  return text;
}

std::string RemoveDoubleQuotes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char ch : text) {
    if (ch != '"') {
      kept += ch;
    }
  }
  return kept;
}

std::string FitText(std::string_view text, std::size_t width) {
  std::string fitted(width, ' ');
  text.copy(fitted.data(), width);
  return fitted;
}

void AppendFitTextWithEllipsis(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() <= width) {
    out.append(text);
    out.append(width - text.size(), ' ');
  } else {
    out.append(text.substr(0, width - kEllipsis.size()));
    out.append(kEllipsis);
  }
}

std::string FitTextWithEllipsis(std::string_view text, std::size_t width) {
  std::string fitted;
  AppendFitTextWithEllipsis(fitted, text, width);
  return fitted;
}

std::string ShortenKeepingEnd(std::string_view text, std::size_t width) {
  if (text.size() <= width) {
    return std::string(text);
  }
  std::string shortened(kEllipsis);
  shortened += text.substr(text.size() - (width - kEllipsis.size()));
  return shortened;
}
