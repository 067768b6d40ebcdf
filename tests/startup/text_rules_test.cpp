// The upper-casing rule and the plain number text.

#include "startup/text_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
