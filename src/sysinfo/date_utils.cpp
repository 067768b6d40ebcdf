#include "sysinfo/date_utils.h"

#include <cerrno>

#include "platform/clock.h"
#include "platform/exit.h"
#include "startup/globals.h"
#include "startup/time_format.h"

void GetToday(DateRecord& date) {
  int year = 0;
  int month = 0;
  int day = 0;
  platform::LocalDate(year, month, day);
  date.day = static_cast<std::uint8_t>(day);
  date.month = static_cast<std::uint8_t>(month);
  date.year = static_cast<std::int16_t>(year);
  date.dayNumber = DayNumberOf(year, month, day);
  date.weekday = WeekdayOf(date.dayNumber);
}

std::int32_t DayNumberOf(int year, int month, int day) {
  // The Julian Day Number of the date read in the Julian calendar; C++ division truncates
  // toward zero as the formula needs.
  const std::int32_t y = year;
  const std::int32_t m = month;
  return 367 * y - 7 * (y + 5001 + (m - 9) / 7) / 4 + 275 * m / 9 + day + 1729777;
}

std::uint8_t WeekdayOf(std::int32_t dayNumber) {
  // Remainders 0..5 give Tuesday..Sunday, 6 gives 8 AND 7 = 0, which is Monday.
  const std::int32_t weekday = ((dayNumber % 7) + 2) & 7;
  return static_cast<std::uint8_t>(weekday == 0 ? 1 : weekday);
}

std::string FormatLongDate(const DateRecord& date) {
  if (date.weekday < 1 || date.weekday > 7 || date.month < 1 || date.month > 12) {
    platform::FatalError("formatting the date", "", ERANGE);
  }
  return DayNames[date.weekday] + " " + PadLeft(std::to_string(date.day), 2, "0") + " " +
         MonthNames[date.month] + " " + std::to_string(date.year);
}
