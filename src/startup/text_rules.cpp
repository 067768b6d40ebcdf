#include "startup/text_rules.h"

#include <charconv>
#include <cmath>

namespace {

constexpr std::size_t kPlainSignificantDigits = 7;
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
  std::array<char, kPlainNumberTextMost> text;
  return std::string(PlainNumberTextInto(value, text));
}

std::string_view PlainNumberTextInto(double value, std::array<char, kPlainNumberTextMost>& text) {
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  }
  if (value == 0) {
    return "0";
  }
  // The shortest digits that read back as value, "d.ddde+XX" (at most 17 of them), as
  // DecimalTextOf takes them: the rounding goes by these, not by the binary value.
  char scientific[32];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                     std::chars_format::scientific);
  std::array<char, 24> digits{};
  std::size_t count = 0;
  const char* at = scientific;
  for (; at < written.ptr && *at != 'e'; ++at) {
    if (*at != '.') {
      digits[count++] = *at;
    }
  }
  int exponent = 0;  // of the first digit's place
  std::from_chars(at + (at[1] == '+' ? 2 : 1), written.ptr, exponent);
  // Seven significant digits, rounded by the first digit dropped, halves away from zero; a
  // carry past the first digit (9999999.5) moves the first place up.
  if (count > kPlainSignificantDigits) {
    const bool roundsUp = digits[kPlainSignificantDigits] >= '5';
    count = kPlainSignificantDigits;
    if (roundsUp) {
      std::size_t position = count;
      while (position > 0 && digits[position - 1] == '9') {
        digits[--position] = '0';
      }
      if (position == 0) {
        digits[0] = '1';
        exponent += 1;
      } else {
        ++digits[position - 1];
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') {
    --count;
  }
  std::size_t size = 0;
  const auto put = [&text, &size](char ch) { text[size++] = ch; };
  if (value < 0) {
    put('-');
  }
  if (exponent < 0) {
    put('0');
    put('.');
    for (int zero = -1; zero > exponent; --zero) {
      put('0');
    }
    for (std::size_t i = 0; i < count; ++i) {
      put(digits[i]);
    }
  } else {
    const auto integerCount = static_cast<std::size_t>(exponent) + 1;
    for (std::size_t i = 0; i < integerCount; ++i) {
      put(i < count ? digits[i] : '0');
    }
    if (count > integerCount) {
      put('.');
      for (std::size_t i = integerCount; i < count; ++i) {
        put(digits[i]);
      }
    }
  }
  return std::string_view(text.data(), size);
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
