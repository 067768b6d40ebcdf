// FormatWholeNumber and FormatKilobytes: the texts of FormatNumber for whole numbers and for
// kilobytes, with every pattern shape and the country symbols.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "startup/number_format.h"

namespace {

// CurrentNumberSymbols is a global that the formatting reads. It is set before and after each
// test, so neither an earlier test nor a row's symbols can change another result.
class WholeNumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { CurrentNumberSymbols = "*$,."; }
  void TearDown() override { CurrentNumberSymbols = "*$,."; }
};

struct WholeRow {
  const char* why;
  const char* symbols;
  const char* pattern;
  std::uint64_t value;
  const char* expected;
};

// The third symbol groups and the fourth is the decimal point: "*$.," turns 1234 into 1.234,00. A
// number too wide for its pattern is written in full behind a "%", never cut. The last value is
// 2^53 + 1, which a double cannot hold; it becomes the even neighbour ending in 992.
TEST_F(WholeNumberFormatTest, GivesFormatNumbersTexts) {
  const WholeRow rows[] = {
      {"padded on the left", "*$,.", "###,###", 123, "    123"},
      {"grouped", "*$,.", "###,###", 12345, " 12,345"},
      {"zero keeps one digit", "*$,.", "###,###", 0, "      0"},
      {"exactly filling", "*$,.", "###,###", 999999, "999,999"},
      {"too wide for the pattern", "*$,.", "###,###", 1234567, "%1,234,567"},
      {"three groups", "*$,.", "###,###,###", 123456789, "123,456,789"},
      {"no grouping mark", "*$,.", "########", 12345678, "12345678"},
      {"decimals come as zeros", "*$,.", "###,###.##", 5, "      5.00"},
      {"a grouping mark after the point does not group", "*$,.", "####.#,#", 12345, "%12345.00"},
      {"country separators", "*$.,", "###,###.##", 1234, "  1.234,00"},
      {"a blank separator", "*$ .", "###,###", 1234, "  1 234"},
      {"beyond 2^53 a double's rounding", "*$,.", "#", 9007199254740993ull, "%9007199254740992"},
  };
  for (const WholeRow& row : rows) {
    SCOPED_TRACE(row.why);
    CurrentNumberSymbols = row.symbols;
    EXPECT_EQ(FormatWholeNumber(row.pattern, row.value), row.expected);
  }
}

struct KilobytesRow {
  const char* why;
  const char* pattern;
  std::uint64_t bytes;
  const char* expected;
};

TEST_F(WholeNumberFormatTest, KilobytesRoundHalfAwayFromZero) {
  const KilobytesRow rows[] = {
      {"below a half", "##,###", 511, "     0"},
      {"a half", "##,###", 512, "     1"},
      {"just below one and a half", "##,###", 1535, "     1"},
      {"1800 bytes give 2", "##,###", 1800, "     2"},
      {"two and a half goes up, not to the even 2", "##,###", 2560, "     3"},
      {"filling the pattern", "##,###", 1024u * 99999u + 511u, "99,999"},
      {"rounding up past the pattern", "##,###", 1024u * 99999u + 512u, "%100,000"},
      {"decimals", "#.##", 1536, "1.50"},
      {"beyond 2^52 bytes", "#", (std::uint64_t{1} << 52) + 512, "%4398046511105"},
  };
  for (const KilobytesRow& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FormatKilobytes(row.pattern, row.bytes), row.expected);
  }
}

}  // namespace
