#pragma once
// Exact decimal digits of a number and their rounding, shared by the number texts.

#include <string>

// A number as decimal digits: integerDigits has no leading zero (at least "0"),
// fractionDigits as many digits as the text carries.
struct DecimalText {
  bool isNegative = false;
  std::string integerDigits = "0";
  std::string fractionDigits;
};

// The shortest decimal digits that read back as value, so 2.675 is 2.675 and not the
// binary neighbour below it. value must be finite.
DecimalText DecimalTextOf(double value);

// Rounds to decimals places after the point (negative: to tens, hundreds, ...) by the
// first dropped digit, halves away from zero; fractionDigits then holds exactly
// max(decimals, 0) digits. A result of zero is never negative.
DecimalText RoundDecimalText(const DecimalText& text, int decimals);
