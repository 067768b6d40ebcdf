/*
 * Turns a double into decimal digit strings and rounds such strings digit by digit, with no binary
 * arithmetic on the value. DecimalTextOf places the point by the exponent of the shortest
 * round-trip form; RoundDecimalText cuts the digits and carries in the text itself. Thus 2.675 to
 * two places keeps 267, sees the dropped 5 and gives 2.68.
 */
#include "startup/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

std::string WithoutLeadingZeros(const std::string& digits) {
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : digits.substr(first);
}

bool IsAllZeros(const std::string& digits) {
  return digits.find_first_not_of('0') == std::string::npos;
}

// Adds one to a string of decimal digits whose first digit is not 9.
void IncrementDigits(std::string& digits) {
  // Goes from the right: each 9 becomes 0 and the first other digit takes the carry, so 0999
  // becomes 1000.
  for (auto position = digits.size(); position-- > 0;) {
    if (digits[position] != '9') {
      ++digits[position];
      return;
    }
    digits[position] = '0';
  }
}

}  // namespace

DecimalText DecimalTextOf(double value) {
  DecimalText text;
  text.isNegative = std::signbit(value) && value != 0.0;
  // Shortest round-trip form "d.ddde+XX": the mantissa digits and the power of ten of the first.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string scientific(buffer, result.ptr);
  const auto exponentAt = scientific.find('e');
  std::string digits;
  for (std::size_t i = 0; i < exponentAt; ++i) {
    if (scientific[i] != '.') {
      digits += scientific[i];
    }
  }
  const int exponent = std::atoi(scientific.c_str() + exponentAt + 1);
  const long integerCount = static_cast<long>(exponent) + 1;
  // Three places for the point: 0.05 is 5e-02, count -1, so one zero goes before the 5; 1500 is
  // 1.5e+03, count 4, so 15 is padded to 1500; 1234.5 has count 4 of five digits and is split into
  // 1234 and 5.
  if (integerCount <= 0) {
    // integerDigits keeps its initial "0".
    text.fractionDigits = std::string(static_cast<std::size_t>(-integerCount), '0') + digits;
  } else if (static_cast<std::size_t>(integerCount) >= digits.size()) {
    text.integerDigits = digits + std::string(integerCount - digits.size(), '0');
  } else {
    text.integerDigits = digits.substr(0, integerCount);
    text.fractionDigits = digits.substr(integerCount);
  }
  text.integerDigits = WithoutLeadingZeros(text.integerDigits);
  while (!text.fractionDigits.empty() && text.fractionDigits.back() == '0') {
    text.fractionDigits.pop_back();
  }
  return text;
}

DecimalText RoundDecimalText(const DecimalText& text, int decimals) {
  // A leading zero takes the carry of 999.5 -> 1000.
  std::string all = "0" + text.integerDigits + text.fractionDigits;
  const long pointAt = static_cast<long>(text.integerDigits.size()) + 1;
  // Counts the added zero too. For 1234.5 and decimals -2, pointAt is 5 and keep is 3: 012 stays,
  // the dropped 3 does not round up, and two zeros make it 1200.
  const long keep = pointAt + decimals;
  DecimalText rounded;
  rounded.isNegative = text.isNegative;
  if (keep <= 0) {
    rounded.integerDigits = "0";
  } else {
    // Pads so that the digit at index keep exists to be tested; zeros at the end do not change the
    // value.
    if (all.size() < static_cast<std::size_t>(keep) + 1) {
      all.append(keep + 1 - all.size(), '0');
    }
    std::string kept = all.substr(0, keep);
    if (all[keep] >= '5') {
      IncrementDigits(kept);
    }
    if (decimals >= 0) {
      rounded.integerDigits = WithoutLeadingZeros(kept.substr(0, pointAt));
      rounded.fractionDigits = kept.substr(pointAt);
    } else {
      rounded.integerDigits = WithoutLeadingZeros(kept + std::string(-decimals, '0'));
    }
  }
  if (decimals > 0 && rounded.fractionDigits.empty()) {
    rounded.fractionDigits.assign(decimals, '0');
  }
  // Tested after rounding, since only then is it known that -0.004 to two places is 0.00 and loses
  // its sign.
  if (IsAllZeros(rounded.integerDigits) && IsAllZeros(rounded.fractionDigits)) {
    rounded.isNegative = false;
  }
  return rounded;
}
