#pragma once
// Today's date as "Wed 11 Mar 1998", the weekday computed from a day number.

#include <cstdint>
#include <string>

struct DateRecord {
  std::int32_t dayNumber = 0;
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::int16_t year = 0;
  std::uint8_t weekday = 0;  // 1 = Monday .. 7 = Sunday
};

// Today's date on the host's local calendar, with its day number and weekday.
void GetToday(DateRecord& date);
// The Julian Day Number of a date read in the Julian calendar (consecutive days count up
// by one).
std::int32_t DayNumberOf(int year, int month, int day);
// The weekday (1 = Monday .. 7 = Sunday) of a day number.
std::uint8_t WeekdayOf(std::int32_t dayNumber);
// date as "Wed 05 Mar 1998" through DayNames and MonthNames; a weekday or month out of
// range is a fatal error report.
std::string FormatLongDate(const DateRecord& date);
