// The upper-casing rule, the plain number text and text fitted to a width.

#include "startup/text_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "startup/decimal_text.h"

namespace {

// The accented letters are single CP437 bytes, not UTF-8. The ones expected to stay, such as
// a-grave (85 hex), have no capital in that code page.
TEST(UpperCase, ChangesOnlyTheLettersOfTheRule) {
  struct Row {
    const char* why;
    // A std::string and not a char pointer, because one row has a NUL inside. The constructor with
    // the count 4 keeps the "z" behind it, where a plain literal would end at the NUL.
    std::string text;
    std::string expected;
  };
  const Row rows[] = {
      {"ASCII letters", "list", "LIST"},
      {"mixed case and digits", "mP3wAv", "MP3WAV"},
      {"punctuation unchanged", "stat=2 a.b-c/d?*", "STAT=2 A.B-C/D?*"},
      {"CP437 ae oe ue e-acute n-tilde a-ring c-cedilla", "\x84\x94\x81\x82\xA4\x86\x87",
       "\x8E\x99\x9A\x90\xA5\x8F\x80"},
      {"capitals stay", "\x8E\x99\x9A\x90\xA5\x8F\x80", "\x8E\x99\x9A\x90\xA5\x8F\x80"},
      {"other accented letters stay (a-grave, a-acute, y-diaeresis, sharp s)", "\x85\xA0\x98\xE1",
       "\x85\xA0\x98\xE1"},
      {"control bytes and NUL stay", std::string("a\x01\x00z", 4), std::string("A\x01\x00Z", 4)},
      {"empty", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(UpperCase(row.text), row.expected);
  }
}

TEST(PlainNumberText, WritesAtMostSevenSignificantDigitsWithoutPadding) {
  struct Row {
    const char* why;
    double value;
    std::string expected;
  };
  const Row rows[] = {
      {"decimals kept", 11.025, "11.025"},
      {"whole number without point", 414, "414"},
      {"negative", -1, "-1"},
      {"zero", 0, "0"},
      {"no trailing zeros", 44.1, "44.1"},
      {"a float's binary tail is cut at seven digits", static_cast<float>(11.025), "11.025"},
      {"a float's 0.1", static_cast<float>(0.1), "0.1"},
      {"seven digits kept", 1234567, "1234567"},
      {"rounded at the seventh digit", 1234567.8, "1234568"},
      {"eight digits lose the last", 12345678, "12345680"},
      {"small value", 0.000123456789, "0.0001234568"},
      {"rounding carries", 9.9999999, "10"},
      {"negative decimal", -0.5, "-0.5"},
      {"rounded by the shortest digits, not the binary value", 1.0000005, "1.000001"},
      {"a half rounds away from zero", -2.5000005, "-2.500001"},
      {"a carry past the first digit", 9999999.5, "10000000"},
      {"a carry below one", 0.099999995, "0.1"},
      {"large: zeros behind the seven digits", 1.5e20, "150000000000000000000"},
      {"the largest double", 1.7976931348623157e308, "1797693" + std::string(302, '0')},
      {"the smallest double", 4.9406564584124654e-324, "0." + std::string(323, '0') + "5"},
      {"negative zero", -0.0, "0"},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), "nan"},
      {"infinity", std::numeric_limits<double>::infinity(), "inf"},
      {"minus infinity", -std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(PlainNumberText(row.value), row.expected);
    // Both forms must give the same text. The smallest double needs the most room of these rows,
    // 326 characters: "0.", 323 zeros and the 5.
    std::array<char, kPlainNumberTextMost> text;
    EXPECT_EQ(PlainNumberTextInto(row.value, text), row.expected);
  }
}

// The digits' rounding of decimal_text.h, which the number texts share, as a second reading.
std::string PlainByDecimalText(double value) {
  const DecimalText exact = DecimalTextOf(value);
  // Turns seven significant digits into a count of decimals. 11.025 has two integer digits and
  // gets 7 - 2 = 5; 12345678 gets -1, a rounding to tens. Below one, the leading zeros are added:
  // 0.000123456789 has three and gets 10. Zero must not come here, since the search would find no
  // nonzero digit and return npos.
  const int decimals = exact.integerDigits != "0"
                           ? 7 - static_cast<int>(exact.integerDigits.size())
                           : 7 + static_cast<int>(exact.fractionDigits.find_first_not_of('0'));
  DecimalText rounded = RoundDecimalText(exact, decimals);
  // Rounding can leave zeros at the end: 9.9999999 to six decimals is 10.000000. They are dropped,
  // and with the last of them the point, which gives "10".
  while (!rounded.fractionDigits.empty() && rounded.fractionDigits.back() == '0') {
    rounded.fractionDigits.pop_back();
  }
  return (rounded.isNegative ? "-" : "") + rounded.integerDigits +
         (rounded.fractionDigits.empty() ? "" : "." + rounded.fractionDigits);
}

TEST(PlainNumberText, AgreesWithTheDecimalDigitsRounding) {
  // Values of every size and of many digits, the compression figures of the header panel
  // among them, from a fixed sequence.
  std::mt19937_64 random(20240611);
  // The powers of ten spread the sizes; the mantissa alone would hardly ever give a tiny value.
  // The standard fixes the engine's numbers but not how the distributions map them, so another
  // standard library draws other values.
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> power(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, power(random));
    // PlainByDecimalText has no answer for zero, which the table above covers.
    if (value == 0) {
      continue;
    }
    SCOPED_TRACE(value);
    std::array<char, kPlainNumberTextMost> text;
    // ASSERT stops at the first difference instead of reporting up to 20000 of them.
    ASSERT_EQ(PlainNumberTextInto(value, text), PlainByDecimalText(value));
  }
}

// Quotes need not come in pairs: the second text has three, and its apostrophe stays.
TEST(RemoveDoubleQuotes, TakesOutEveryQuoteAndNothingElse) {
  EXPECT_EQ(RemoveDoubleQuotes("\"My Music/Rock\""), "My Music/Rock");
  EXPECT_EQ(RemoveDoubleQuotes("a\"b\"\"c'd"), "abc'd");
  EXPECT_EQ(RemoveDoubleQuotes("\"\""), "");
  EXPECT_EQ(RemoveDoubleQuotes("plain"), "plain");
}

// The ellipsis counts towards the width: at 5, "abcdefg" keeps two characters and three points, at
// 3 only the points are left. A text that fits gets no points.
TEST(FitText, CutsOrPadsToTheWidth) {
  struct Row {
    const char* why;
    std::string text;
    std::size_t width;
    const char* fitted;
    const char* withEllipsis;
  };
  const Row rows[] = {
      {"shorter: blanks behind", "ab", 5, "ab   ", "ab   "},
      {"exactly the width: unchanged", "abcde", 5, "abcde", "abcde"},
      {"longer: cut", "abcdefg", 5, "abcde", "ab..."},
      {"one over", "abcdef", 5, "abcde", "ab..."},
      {"empty text: all blanks", "", 4, "    ", "    "},
      {"CP437 bytes count one each", "\x84\x94\x81\x82", 3, "\x84\x94\x81", "..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FitText(row.text, row.width), row.fitted);
    EXPECT_EQ(FitTextWithEllipsis(row.text, row.width), row.withEllipsis);
  }
}

// The two functions differ only when the text is too long; a shorter one is padded behind in both,
// not moved to the right.
TEST(FitTextInto, FillsTheWholeFieldFromTheStartOrTheEnd) {
  struct Row {
    const char* why;
    const char* text;
    const char* start;
    const char* end;
  };
  const Row rows[] = {
      {"shorter: blanks behind either way", "ab", "ab  ", "ab  "},
      {"exactly the width", "abcd", "abcd", "abcd"},
      {"longer: the first or the last characters", "abcdefg", "abcd", "defg"},
      {"empty", "", "    ", "    "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A field that held a longer text before: every character is written again.
    std::array<char, 4> field;
    field.fill('x');
    EXPECT_EQ(FitTextInto(row.text, field), row.start);
    // Filled anew because in three of the four rows the first call leaves just the text that the
    // second should write.
    field.fill('x');
    EXPECT_EQ(FitTextEndInto(row.text, field), row.end);
  }
}

// The width includes the three points: at 10, the 11 characters of "/music/rock" become "..." and
// the last seven. Shorter text is not padded, unlike with FitText.
TEST(ShortenKeepingEnd, MarksTheCutFrontWithAnEllipsis) {
  EXPECT_EQ(ShortenKeepingEnd("/music/rock", 11), "/music/rock");
  EXPECT_EQ(ShortenKeepingEnd("/music/rock", 10), "...ic/rock");
  EXPECT_EQ(ShortenKeepingEnd("/music/rock", 3), "...");
  EXPECT_EQ(ShortenKeepingEnd("", 5), "");
}

}  // namespace
