// Regression cases found by the fuzz targets: each row is an input that once went wrong.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "startup/time_format.h"

namespace {

// A duration text is HH:MM:SS.mmm, the hours in two digits or, from 100 on, in as many as they
// have (no leading zero), whatever the value.
bool HasDurationLayout(const std::string& text) {
  constexpr std::size_t kTail = 10;  // ":MM:SS.mmm"
  if (text.size() < 12) {
    return false;
  }
  const std::size_t hours = text.size() - kTail;
  if (hours > 2 && text[0] == '0') {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t tail = i - hours;
    const char expected = i < hours ? '#' : (tail == 0 || tail == 3) ? ':' : tail == 6 ? '.' : '#';
    if (expected == '#' ? (text[i] < '0' || text[i] > '9') : text[i] != expected) {
      return false;
    }
  }
  return true;
}

// Beyond 2^31 whole minutes the minute count gave up but the milliseconds were taken from
// the whole value, a float far outside the 16-bit range (undefined behaviour, caught by
// -fsanitize=float-cast-overflow). Such durations, infinity and NaN count as 0.
TEST(FormatDurationRegression, ValuesBeyondTheMinuteCountCountAsZero) {
  struct Row {
    const char* why;
    float seconds;
  };
  const Row rows[] = {
      {"fuzz: 1.83026e+38 s from raw float bits", 1.83026e+38f},
      {"fuzz: 2.83202e+14 s, a sparse 8 kbit/s file of about 283 PB", 2.83202e+14f},
      {"the largest float", std::numeric_limits<float>::max()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"NaN", std::numeric_limits<float>::quiet_NaN()},
      {"negative infinity", -std::numeric_limits<float>::infinity()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FormatDuration(row.seconds), "00:00:00.000");
  }
}

TEST(FormatDurationRegression, EveryMagnitudeKeepsTheLayout) {
  // Powers of two from 2^-30 to 2^127 cover every float exponent that a duration can reach.
  for (int exponent = -30; exponent <= 127; ++exponent) {
    const float seconds = std::ldexp(1.0f, exponent);
    SCOPED_TRACE(seconds);
    EXPECT_TRUE(HasDurationLayout(FormatDuration(seconds))) << FormatDuration(seconds);
    EXPECT_TRUE(HasDurationLayout(FormatDuration(std::nextafter(seconds, 0.0f))));
  }
}

}  // namespace
