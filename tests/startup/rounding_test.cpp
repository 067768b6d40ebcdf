// Whole numbers with halves to the even neighbour, in every rounding mode.

#include "startup/rounding.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

namespace {

// The expected value is compared with ==, for which -0.0 equals 0. The rows that round a small
// negative to 0 therefore leave the sign of that zero open. The frame size row is computed:
// 18432000 / 44100 = 417.96, which gives 418.
struct RoundingRow {
  const char* why;
  double value;
  double rounded;
};

// clang-format off
const RoundingRow kRoundingRows[] = {
    {"a half to the even 2",                  2.5,                   2},
    {"a half to the even 4",                  3.5,                   4},
    {"a half to the even 0",                  0.5,                   0},
    {"a negative half to the even -2",       -2.5,                  -2},
    {"a negative half to the even -4",       -3.5,                  -4},
    {"below a half down",                     2.499999999999999,     2},
    {"above a half up",                       2.500000000000001,     3},
    {"just below 0.5 stays 0",                0.49999999999999994,   0},
    {"just above -0.5 is 0",                 -0.49999999999999994,   0},
    {"a small negative is 0",                -1e-20,                 0},
    {"whole numbers stay",                    417,                   417},
    {"the frame size of 128 kbit/s, 44.1 kHz", 144000.0 * 128 / 44100, 418},
    {"beyond 2^52 every value is whole",      4503599627370497.0,    4503599627370497.0},
    {"the last halves below 2^52",            4503599627370495.5,    4503599627370496.0},
};
// clang-format on

TEST(RoundHalfEven, RoundsToTheNearestWithHalvesToEven) {
  for (const RoundingRow& row : kRoundingRows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(RoundHalfEven(row.value), row.rounded);
  }
}

// The mode must not leak into the result: a plain std::nearbyint would turn 2.5 into 3 under
// FE_UPWARD, where the table wants 2.
TEST(RoundHalfEven, GivesTheSameInEveryRoundingMode) {
  const int modes[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, FE_TONEAREST};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    // A mode that could not be set would leave the previous one active and test that twice, hence
    // ASSERT.
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const RoundingRow& row : kRoundingRows) {
      SCOPED_TRACE(row.why);
      // Read through volatile so the rounding happens now, in this mode.
      volatile double value = row.value;
      EXPECT_EQ(RoundHalfEven(value), row.rounded);
    }
  }
  // The rounding mode belongs to the thread and outlasts the test, so later tests would calculate
  // in it.
  std::fesetround(FE_TONEAREST);
}

TEST(RoundHalfEven, LeavesInfinitiesAndNanAsTheyAre) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(RoundHalfEven(kInfinity), kInfinity);
  EXPECT_EQ(RoundHalfEven(-kInfinity), -kInfinity);
  // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
