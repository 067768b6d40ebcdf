// The upper-casing rule, the plain number text and text fitted to a width.

#include "startup/text_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

TEST(UpperCase, ChangesOnlyTheLettersOfTheRule) {
  struct Row {
    const char* why;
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
    const char* expected;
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(PlainNumberText(row.value), row.expected);
  }
}

TEST(RemoveDoubleQuotes, TakesOutEveryQuoteAndNothingElse) {
  EXPECT_EQ(RemoveDoubleQuotes("\"My Music/Rock\""), "My Music/Rock");
  EXPECT_EQ(RemoveDoubleQuotes("a\"b\"\"c'd"), "abc'd");
  EXPECT_EQ(RemoveDoubleQuotes("\"\""), "");
  EXPECT_EQ(RemoveDoubleQuotes("plain"), "plain");
}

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
    field.fill('x');
    EXPECT_EQ(FitTextEndInto(row.text, field), row.end);
  }
}

TEST(ShortenKeepingEnd, MarksTheCutFrontWithAnEllipsis) {
  EXPECT_EQ(ShortenKeepingEnd("/music/rock", 11), "/music/rock");
  EXPECT_EQ(ShortenKeepingEnd("/music/rock", 10), "...ic/rock");
  EXPECT_EQ(ShortenKeepingEnd("/music/rock", 3), "...");
  EXPECT_EQ(ShortenKeepingEnd("", 5), "");
}

}  // namespace
