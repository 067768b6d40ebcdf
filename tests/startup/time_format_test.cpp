// FormatDuration and PadLeft: playing times as HH:MM:SS.mmm, hours in full from 100 on.

#include "startup/time_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FormatDuration, TwelveCharactersBelowHundredHoursEveryHourDigitFromThereOn) {
  struct Row {
    const char* why;
    // A float holds 0.0625 and 0.1875 exactly, so 62.5 and 187.5 ms are true halves. At 2^25 s
    // neighbouring floats are 4 s apart, and the milliseconds can only be 000.
    float seconds;
    const char* expected;
  };
  const Row rows[] = {
      {"zero", 0.0f, "00:00:00.000"},
      {"minutes, seconds and milliseconds", 225.678f, "00:03:45.678"},
      {"just below the hour", 3599.5f, "00:59:59.500"},
      {"one hour", 3600.0f, "01:00:00.000"},
      {"ten hours", 36000.0f, "10:00:00.000"},
      {"rounded 1000 milliseconds keep only 000", 59.9996f, "00:00:59.000"},
      {"just below 100 hours: still two digits", 359999.0f, "99:59:59.000"},
      {"100 hours show every digit", 360000.0f, "100:00:00.000"},
      {"123 hours", 442800.0f, "123:00:00.000"},
      {"60,000 files of 31 s", 1860000.0f, "516:40:00.000"},
      {"1000 hours", 3600000.0f, "1000:00:00.000"},
      {"every field", 3723.25f, "01:02:03.250"},
      {"halfway milliseconds to the even neighbour (62.5)", 0.0625f, "00:00:00.062"},
      {"halfway milliseconds to the even neighbour (187.5)", 0.1875f, "00:00:00.188"},
      {"the last minute of the 16-bit count", 1966079.0f, "546:07:59.000"},
      {"beyond the 16-bit minute count the fields go on", 1966080.0f, "546:08:00.000"},
      {"negative counts as zero", -5.0f, "00:00:00.000"},
      {"not a number counts as zero", std::numeric_limits<float>::quiet_NaN(), "00:00:00.000"},
      {"infinity counts as zero", std::numeric_limits<float>::infinity(), "00:00:00.000"},
      {"beyond 2^31 minutes counts as zero", 1e30f, "00:00:00.000"},
      // 2^25 s = 9320 h 40 min 32 s, past the float's whole-second spacing.
      {"a corrupt header's huge time stays well formed", 33554432.0f, "9320:40:32.000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FormatDuration(row.seconds), row.expected);
  }
}

// The result has exactly width characters in every row, even if digits are lost: "123" at width 2
// gives "23". Callers that need the whole number must choose the width large enough.
TEST(PadLeft, KeepsTheLastWidthCharacters) {
  struct Row {
    const char* why;
    const char* text;
    int width;
    const char* fill;
    const char* expected;
  };
  const Row rows[] = {
      {"short text filled", "5", 2, "0", "05"},
      {"exact width", "12", 2, "0", "12"},
      {"long text loses its leading characters", "123", 2, "0", "23"},
      {"empty text", "", 3, "0", "000"},
      {"fill of several characters", "7", 3, "ab", "ab7"},
      {"blank fill", "42", 5, " ", "   42"},
      {"zero width", "42", 0, "0", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(PadLeft(row.text, row.width, row.fill), row.expected);
  }
}

}  // namespace
