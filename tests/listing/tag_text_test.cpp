// The numbers of tag texts and the joined genres, as every tag format's fields take them.
#include "listing/tag_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(TagText, NumbersAndTheirTotals) {
  struct Row {
    const char* why;
    std::string_view text;
    std::uint32_t number;
    std::uint32_t total;
  };
  // Digits count up to the first other character, so "3rd" gives 3, and blanks around either
  // number are passed over. A number too large stays at 4294967295 and does not wrap round, and
  // the total behind it is still read.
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
    // Both start at 7, a value no row expects, so an output that NumberAndTotal left unset would
    // fail the rows that expect 0.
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
  // The year is taken from the first four characters, with no search further on: "19991" gives
  // 1999, while "May 2001" gives 0, the value for no year.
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
  // Three answers: 1, 0 and -1 for not said. Words match in any case. Unlike the track numbers
  // above, a blank in front is not skipped, so " 1" counts as not said.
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

// Names of ID3v1's genre list as mutagen's TCON.GENRES gives them (0 Blues, 9 Metal, 17 Rock,
// 191 Psybient, the last of its 192).
TEST(TagText, GenresJoined) {
  struct Row {
    const char* why;
    std::vector<std::string> genres;
    std::string joined;
  };
  // Numbers turn into names before doubles are dropped, and a name keeps the place where it first
  // came: 17, Pop, Rock gives "Rock; Pop". A number has one to three digits and is at most 191;
  // anything else stays as written. The French name is split after \xa7 because the "a" that
  // follows would be read as another hex digit.
  const Row rows[] = {
      {"none", {}, ""},
      {"one name", {"Rock"}, "Rock"},
      {"two names in their order", {"Trip-Hop", "Ambient"}, "Trip-Hop; Ambient"},
      {"a number as its name", {"17"}, "Rock"},
      {"the first of the list", {"0"}, "Blues"},
      {"the last of the list", {"191"}, "Psybient"},
      {"leading zeros of three digits", {"009"}, "Metal"},
      {"a number past the list as it is", {"192"}, "192"},
      {"four digits are not a genre number", {"0017"}, "0017"},
      {"a number with a blank is not one", {" 17"}, " 17"},
      {"ID3v2.3's parenthesised form is left to TagLib", {"(17)"}, "(17)"},
      {"a name given twice once", {"Rock", "Rock"}, "Rock"},
      {"a number and its name once", {"Rock", "17"}, "Rock"},
      {"its name after the number once", {"17", "Pop", "Rock"}, "Rock; Pop"},
      {"empty ones left out", {"", "Jazz", ""}, "Jazz"},
      {"only empty ones", {"", ""}, ""},
      {"case makes another name", {"rock", "Rock"}, "rock; Rock"},
      {"UTF-8 kept",
       {"Chanson fran\xc3\xa7"
        "aise"},
       "Chanson fran\xc3\xa7"
       "aise"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(JoinGenres(row.genres), row.joined);
  }
}

}  // namespace
