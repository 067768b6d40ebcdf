// Day numbers, weekdays and the long date text.

#include "sysinfo/date_utils.h"

#include <gtest/gtest.h>

#include <chrono>

#include "startup/globals.h"

namespace {

class DateUtilsTest : public ::testing::Test {
 protected:
  // Runs before each test, so no test depends on another having created the names.
  void SetUp() override { CreateDateNames(); }
};

// The two fixed day numbers are 13 above the astronomical count, which is 2451545 for 1 January
// 2000. That is the offset of a calendar with a leap day every fourth year, and it is why the
// weekday holds only between the leap days of 1900 and 2100. The numbers are still consistent:
// 2451558 - 2450897 = 661 days.
TEST_F(DateUtilsTest, GivesDayNumbersWeekdaysAndTextsOfKnownDates) {
  struct Row {
    const char* why;
    int year;
    int month;
    int day;
    std::int32_t dayNumber;  // 0: not checked
    int weekday;
    const char* text;
  };
  const Row rows[] = {
      {"the build date", 1998, 3, 11, 2450897, 3, "Wed 11 Mar 1998"},
      {"first day of 2000", 2000, 1, 1, 2451558, 6, "Sat 01 Jan 2000"},
      {"leap day of 2000", 2000, 2, 29, 0, 2, "Tue 29 Feb 2000"},
      {"last day of 2099", 2099, 12, 31, 0, 4, "Thu 31 Dec 2099"},
      {"a Monday, day with a leading zero", 2026, 1, 5, 0, 1, "Mon 05 Jan 2026"},
      {"the first day the weekday holds", 1900, 3, 1, 0, 4, "Thu 01 Mar 1900"},
      {"the last day the weekday holds", 2100, 2, 28, 0, 7, "Sun 28 Feb 2100"},
      // Past the range the formula's leap day of 2100 moves the weekday one day away: this is
      // a Monday in the Gregorian calendar.
      {"beyond the range", 2100, 3, 1, 0, 2, "Tue 01 Mar 2100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DateRecord date;
    date.year = static_cast<std::int16_t>(row.year);
    date.month = static_cast<std::uint8_t>(row.month);
    date.day = static_cast<std::uint8_t>(row.day);
    date.dayNumber = DayNumberOf(row.year, row.month, row.day);
    // The weekday is derived from the day number, so the number has to be set first.
    date.weekday = WeekdayOf(date.dayNumber);
    if (row.dayNumber != 0) {
      EXPECT_EQ(date.dayNumber, row.dayNumber);
    }
    EXPECT_EQ(date.weekday, row.weekday);
    EXPECT_EQ(FormatLongDate(date), row.text);
  }
}

// Walks all 73,049 days of the range and compares with the calendar of std::chrono. Besides the
// weekday, the day number must grow by exactly one per day, also across month ends and leap days.
TEST_F(DateUtilsTest, WeekdayAgreesWithTheGregorianCalendarFrom1900To2100) {
  using namespace std::chrono;
  const sys_days first = year{1900} / March / 1;
  const sys_days last = year{2100} / February / 28;
  std::int32_t previousNumber = 0;
  int mismatches = 0;
  for (sys_days d = first; d <= last; d += days{1}) {
    const year_month_day date{d};
    const std::int32_t number = DayNumberOf(static_cast<int>(date.year()),
                                            static_cast<int>(static_cast<unsigned>(date.month())),
                                            static_cast<int>(static_cast<unsigned>(date.day())));
    const unsigned expected = weekday{d}.iso_encoding();  // 1 = Monday .. 7 = Sunday
    // The first day has no predecessor, so its number is not compared with the initial 0.
    if (WeekdayOf(number) != expected || (d != first && number != previousNumber + 1)) {
      ADD_FAILURE() << static_cast<int>(date.year()) << "-" << static_cast<unsigned>(date.month())
                    << "-" << static_cast<unsigned>(date.day()) << ": weekday "
                    << int{WeekdayOf(number)} << ", expected " << expected;
      // Gives up after the eleventh mismatch, as one wrong formula would otherwise report
      // thousands of days.
      if (++mismatches > 10) {
        return;
      }
    }
    previousNumber = number;
  }
}

TEST_F(DateUtilsTest, TodayIsTheLocalDateWithItsOwnWeekday) {
  using namespace std::chrono;
  DateRecord today;
  GetToday(today);
  const std::time_t now = system_clock::to_time_t(system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // A run across midnight may see the day before.
  const bool isToday = today.year == local.tm_year + 1900 && today.month == local.tm_mon + 1 &&
                       today.day == local.tm_mday;
  // True in the first minute of the day, when GetToday may have read the clock just before
  // midnight. The date itself is then not compared.
  const bool isYesterday = local.tm_hour == 0 && local.tm_min == 0;
  EXPECT_TRUE(isToday || isYesterday)
      << int{today.year} << "-" << int{today.month} << "-" << int{today.day};
  // Built from the returned date, not from the second clock reading, so the weekday and day number
  // checks hold on either side of midnight.
  const sys_days gregorian = year{today.year} / month{today.month} / day{today.day};
  EXPECT_EQ(today.weekday, weekday{gregorian}.iso_encoding());
  EXPECT_EQ(today.dayNumber, DayNumberOf(today.year, today.month, today.day));
}

}  // namespace
