#pragma once
// Rounding to a whole number, halves to the even neighbour, as every real stored into an
// integer.

#include <cmath>
#include <cstdint>

// The nearest whole number to value; a half goes to the even neighbour (2.5 is 2, 3.5 is 4,
// -2.5 is -2), whatever the floating-point rounding mode. Infinities and NaN stay as they
// are. Inline and without library calls: frame sizes and times are rounded for every file.
inline double RoundHalfEven(double value) {
  // From 2^52 on every double is whole; NaN fails the comparison.
  if (!(std::fabs(value) < 0x1p52)) {
    return value;
  }
  // The conversion truncates in every rounding mode, and the steps below are exact wherever
  // the fraction could be a half.
  auto lower = static_cast<std::int64_t>(value);
  if (static_cast<double>(lower) > value) {
    --lower;
  }
  const double fraction = value - static_cast<double>(lower);
  if (fraction > 0.5 || (fraction == 0.5 && (lower & 1) != 0)) {
    ++lower;
  }
  return static_cast<double>(lower);
}
