// The numbers of tag texts, as every tag format's fields take them.
#include "listing/tag_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

TEST(TagText, NumbersAndTheirTotals) {
  struct Row {
    const char* why;
    std::string_view text;
    std::uint32_t number;
    std::uint32_t total;
  };
  const Row rows[] = {
      {"a number alone", "3", 3, 0},
      {"number and total", "3/12", 3, 12},
      {"blanks around the slash", " 3 / 12", 3, 12},
      {"a total alone", "/12", 0, 12},
      {"empty", "", 0, 0},
      {"no digits", "A/B", 0, 0},
      {"leading zeros", "03/09", 3, 9},
      {"text after the number", "3rd", 3, 0},
      {"more than 32 bits stops at the largest", "99999999999/1", 4294967295u, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::uint32_t number = 7;
    std::uint32_t total = 7;
    NumberAndTotal(row.text, number, total);
    EXPECT_EQ(number, row.number);
    EXPECT_EQ(total, row.total);
  }
}

TEST(TagText, YearsOfDates) {
  struct Row {
    const char* why;
    std::string_view text;
    std::uint32_t year;
  };
  const Row rows[] = {
      {"a year", "1999", 1999},
      {"an ISO date", "2001-05-03", 2001},
      {"a date and time", "2004-11-30T10:00", 2004},
      {"only the first four characters", "19991", 1999},
      {"no year", "May 2001", 0},
      {"empty", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(YearOf(row.text), row.year);
  }
}

TEST(TagText, CompilationFlags) {
  struct Row {
    const char* why;
    std::string_view text;
    std::int16_t flag;
  };
  const Row rows[] = {
      {"ID3v2 TCMP 1", "1", 1},
      {"ID3v2 TCMP 0", "0", 0},
      {"any other number is a yes", "2", 1},
      {"a Vorbis comment's word", "true", 1},
      {"in capitals", "FALSE", 0},
      {"mixed case", "True", 1},
      {"empty: not said", "", -1},
      {"another word: not said", "yes", -1},
      {"a blank in front: not said", " 1", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(CompilationOf(row.text), row.flag);
  }
}

}  // namespace
