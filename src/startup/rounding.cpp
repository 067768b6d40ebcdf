#include "startup/rounding.h"

#include <cmath>

double RoundHalfEven(double value) {
  // floor is exact, and so is the fraction for every finite value whose fraction could be a
  // half, so no step depends on the rounding mode.
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction > 0.5) {
    return lower + 1;
  }
  if (fraction < 0.5) {
    return lower;
  }
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}
