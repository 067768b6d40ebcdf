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

void GetToday(DateRecord& date);
std::int32_t DayNumberOf(int year, int month, int day);
// Fills weekday from dayNumber.
std::uint8_t WeekdayOf(std::int32_t dayNumber);
std::string FormatLongDate(const DateRecord& date);
