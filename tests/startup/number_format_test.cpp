// FormatNumber: digit patterns, rounding by decimal digits, overflow and country symbols.

#include "startup/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the text FormatNumber gives for a pattern and a value, leading blanks included, through
// the fixture's Check. The symbols come from the global CurrentNumberSymbols, whose third
// character groups thousands and whose fourth marks the decimals. The fixture sets it before and
// after each test, so a test may change it on the way.
struct NumberRow {
  const char* why;
  const char* pattern;
  double value;
  const char* expected;
};

// Installs symbols for one test and puts the start-up's default back afterwards.
class FormatNumberTest : public ::testing::Test {
 protected:
  void SetUp() override { CurrentNumberSymbols = "*$,."; }
  // GoogleTest also runs this after a failed expectation, so country symbols never reach a later
  // test.
  void TearDown() override { CurrentNumberSymbols = "*$,."; }

  static void Check(const NumberRow& row) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FormatNumber(row.pattern, row.value), row.expected)
        << row.pattern << " of " << row.value;
  }
};

TEST_F(FormatNumberTest, WritesPatternsWithTheDefaultSymbols) {
  // Every character of the pattern is a place, the comma too: 123 in "##,###" leaves three of six
  // places blank. The comma also switches grouping on for the whole number, wherever it stands.
  const NumberRow rows[] = {
      {"grouped, fills the pattern", "##,###", 12345, "12,345"},
      {"short value padded on the left", "##,###", 123, "   123"},
      {"zero keeps one digit", "##,###", 0, "     0"},
      // Fourteen places less the nine characters of 12,345.67 leave five blanks; the text is
      // exactly as wide as the pattern.
      {"two decimals", "###,###,###.##", 12345.67, "     12,345.67"},
      {"no grouping mark", "########", 3, "       3"},
      {"several groups", "#,###,###,###", 1048576, "    1,048,576"},
      {"a pattern without a comma never groups", "########", 12345678, "12345678"},
      {"exactly filling value has no blank", "##,###", 99999, "99,999"},
      {"three places", "###", 414, "414"},
      {"grouping of a short value", "###,###", 1000, "  1,000"},
      {"grouping of nine digits", "###,###,###", 123456789, "123,456,789"},
      {"eight places of a grouped pattern", "##,###,###", 10000000, "10,000,000"},
  };
  for (const NumberRow& row : rows) {
    Check(row);
  }
}

TEST_F(FormatNumberTest, RoundsHalvesAwayFromZeroOnTheDecimalDigits) {
  // Rounding comes before grouping and before the width is measured: 999.996 becomes 1000.00 and
  // only then gets its separator, and 99.5 becomes 100, which still fits "###".
  const NumberRow rows[] = {
      {"1.5 gives 2", "###", 1.5, "  2"},
      {"2.5 gives 3, not the even 2", "###", 2.5, "  3"},
      {"0.5 gives 1", "###", 0.5, "  1"},
      {"1.49 gives 1", "###", 1.49, "  1"},
      {"just below a half", "###", 0.4999, "  0"},
      // The binary neighbours of these values lie just below the half; their decimal digits
      // are what counts.
      {"2.675 to two decimals", "###,###,###.##", 2.675, "          2.68"},
      {"1.005 to two decimals", "###,###,###.##", 1.005, "          1.01"},
      {"0.125 to two decimals", "###,###,###.##", 0.125, "          0.13"},
      {"decimals padded with zeros", "###,###,###.##", 7, "          7.00"},
      {"a value below one keeps its 0", "###,###,###.##", 0.05, "          0.05"},
      {"carry into a new group", "###,###,###.##", 999.996, "      1,000.00"},
      {"carry at the whole digits", "###", 99.5, "100"},
  };
  for (const NumberRow& row : rows) {
    Check(row);
  }
}

TEST_F(FormatNumberTest, MarksAValueThatDoesNotFitWithAPercentSign) {
  // A value that is too long is written in full behind the %, never cut, so the result is wider
  // than the pattern and can push a table column out of line. The rounded value decides: 999.5
  // becomes 1000, four digits for three places.
  const NumberRow rows[] = {
      {"seven digits for five places", "##,###", 1234567, "%1,234,567"},
      {"one digit too many", "###", 1000, "%1000"},
      {"carry makes it too long", "###", 999.5, "%1000"},
      {"grouped carry", "##,###", 99999.5, "%100,000"},
      {"decimals kept in the overflow", "###.##", 1234.5, "%1234.50"},
      {"speed figure of a fast machine", "###,###,###.##", 1234567890.125, "%1,234,567,890.13"},
  };
  for (const NumberRow& row : rows) {
    Check(row);
  }
}

TEST_F(FormatNumberTest, UsesTheInstalledCountrySymbols) {
  // Only the output changes with the symbols; patterns are still written with a comma for grouping
  // and a point for decimals.
  CurrentNumberSymbols = "*$.,";
  const NumberRow rows[] = {
      {"thousands with a dot", "##,###", 12345, "12.345"},
      {"decimal comma", "###,###,###.##", 1200.5, "      1.200,50"},
      {"no grouping without a comma", "########", 12345678, "12345678"},
      {"overflow in country symbols", "##,###", 1234567, "%1.234.567"},
  };
  for (const NumberRow& row : rows) {
    Check(row);
  }
  CurrentNumberSymbols = "* ' .";
  CurrentNumberSymbols = "*$ .";  // a separator the code page cannot show arrives as a blank
  // The nine characters of "1 048 576" leave four of the 13 places as padding, which looks just
  // like the separators.
  Check({"blank thousands separator", "#,###,###,###", 1048576, "    1 048 576"});
}

TEST_F(FormatNumberTest, WritesNegativeValuesWithASignInTheIntegerField) {
  // The sign counts as a character: -100 needs four places and overflows "###". Whether there is a
  // sign is settled after rounding, so -0.4 gives a plain 0.
  const NumberRow rows[] = {
      {"sign takes a place", "###", -5, " -5"},
      {"sign makes it too long", "###", -100, "%-100"},
      {"rounded to zero loses its sign", "###", -0.4, "  0"},
      {"halves away from zero below zero too", "###", -2.5, " -3"},
  };
  for (const NumberRow& row : rows) {
    Check(row);
  }
}

}  // namespace
