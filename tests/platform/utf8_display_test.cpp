// Utf8DisplayFromNative: the native name in UTF-8 for a UTF-8 listing, one character for
// each character of the CP437 display form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/shell_run.h"

namespace {

// Counts the bytes that are not continuation bytes (10xxxxxx), so "\xE6\x97\xA5" counts as one.
// The input must be valid UTF-8 for the count to mean characters.
std::size_t Characters(const std::string& utf8) {
  std::size_t count = 0;
  for (char byte : utf8) {
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

TEST(Utf8DisplayFromNative, KeepsWhatCp437CannotShowAndNothingThatCouldDriveATerminal) {
  struct Row {
    const char* why;
    std::string native;
    std::string shown;
  };
  // Some literals are split because a hex escape runs on through hex digits: "\xAE" followed
  // directly by "cd" would be read as one escape. A cut sequence gives a single "_", however many
  // of its bytes are there.
  const Row rows[] = {
      {"ASCII unchanged", "Song 01_b.mp3", "Song 01_b.mp3"},
      {"a letter CP437 has", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"letters CP437 has not", "\xE6\x97\xA5\xE6\x9C\xAC \xCE\xBB",
       "\xE6\x97\xA5\xE6\x9C\xAC \xCE\xBB"},
      {"decomposed letter composed as in CP437", "Cafe\xCC\x81!", "Caf\xC3\xA9!"},
      {"decomposed letter CP437 has not stays two characters", "o\xCC\x83", "o\xCC\x83"},
      {"invalid byte", "bad\xFFname", "bad_name"},
      {"cut sequence", "end\xE6\x97", "end_"},
      {"tab, escape and DEL",
       "a\tb\x1B"
       "c\x7F",
       "a_b_c_"},
      {"C1 control", "x\xC2\x9Bz", "x_z"},
      {"right-to-left override",
       "ab\xE2\x80\xAE"
       "cd",
       "ab_cd"},
      {"Arabic letter mark (Cf)",
       "a\xD8\x9C"
       "b",
       "a_b"},
      {"line separator (Zl)",
       "a\xE2\x80\xA8"
       "b",
       "a_b"},
      {"paragraph separator (Zp)",
       "a\xE2\x80\xA9"
       "b",
       "a_b"},
      {"zero width space (Cf)",
       "a\xE2\x80\x8B"
       "b",
       "a_b"},
      {"byte order mark (Cf)",
       "\xEF\xBB\xBF"
       "ab",
       "_ab"},
      {"interlinear annotation anchor (Cf)",
       "a\xEF\xBF\xB9"
       "b",
       "a_b"},
      {"tag letter A (Cf)",
       "a\xF3\xA0\x81\x81"
       "b",
       "a_b"},
      {"soft hyphen (Cf)",
       "a\xC2\xAD"
       "b",
       "a_b"},
      {"noncharacter U+FDD0",
       "a\xEF\xB7\x90"
       "b",
       "a_b"},
      {"noncharacter U+FFFE",
       "a\xEF\xBF\xBE"
       "b",
       "a_b"},
      {"noncharacter U+10FFFF",
       "a\xF4\x8F\xBF\xBF"
       "b",
       "a_b"},
      {"a visible character beside them stays", "\xE2\x80\x94", "\xE2\x80\x94"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string shown = platform::Utf8DisplayFromNative(row.native);
    EXPECT_EQ(shown, row.shown);
    // CP437 has one byte for each character, so its size is the number of characters to show.
    // "Cafe\xCC\x81!" gives 5 on both sides, as the letter and its accent become one.
    EXPECT_EQ(Characters(shown), platform::Cp437FromUtf8(row.native).size());
  }
}

// Encodes one code point, with the length chosen by its range: U+20AC lies below 0x10000 and gives
// E2 82 AC. It does not check for surrogates or values above U+10FFFF, so the caller must keep
// them out.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Every code point as Python's Unicode database classes it: "x" for one a listing must show as
// "_" (Cc, Cf, Zl, Zp, a noncharacter), "n" for one unassigned there, "." for any other.
std::string PythonClasses() {
  // The script writes exactly one character for each code point, so the position in the output is
  // the code point. Surrogates get a "." to keep that alignment. The mask finds the last two code
  // points of each plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  const std::string script =
      "import sys, unicodedata as u\n"
      "out = []\n"
      "for c in range(0x110000):\n"
      "    if 0xD800 <= c <= 0xDFFF: out.append('.'); continue\n"
      "    k = u.category(chr(c))\n"
      "    non = 0xFDD0 <= c <= 0xFDEF or (c & 0xFFFE) == 0xFFFE\n"
      "    out.append('x' if non or k in ('Cc', 'Cf', 'Zl', 'Zp') else 'n' if k == 'Cn' else '.')\n"
      "sys.stdout.write(''.join(out))\n";
  // The quoting carries the line breaks and quotes of the script through the shell unchanged.
  return test_support::RunShell("python3 -c " + test_support::ShellQuote(script)).output;
}

TEST(Utf8DisplayFromNative, EveryFormatSeparatorAndNoncharacterOfTheUnicodeDatabaseIsHidden) {
  const std::string classes = PythonClasses();
  // Fatal, because the loop indexes the string by code point; without a working python3 the output
  // would be too short.
  ASSERT_EQ(classes.size(), 0x110000u) << "python3 and its unicodedata are needed";
  // Mismatches are collected and reported once, instead of one failure for each of up to a million
  // code points.
  std::vector<std::string> wrong;
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    // An underscore is shown as itself, so "_" as the result does not mean hidden for that one
    // character.
    const bool hidden = platform::Utf8DisplayFromNative(Utf8Of(c)) == "_" && c != U'_';
    // An "x" must be hidden and a "." must be shown. An "n" may go either way, so the result does
    // not hang on which Unicode version Python knows.
    const char expected = classes[c];
    // A newer Unicode assigns format characters the older database does not know yet.
    if (hidden != (expected == 'x') && !(hidden && expected == 'n')) {
      std::ostringstream text;
      text << std::hex << "U+" << static_cast<unsigned>(c) << (hidden ? " hidden" : " shown");
      wrong.push_back(text.str());
    }
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " code points, the first " << wrong.front();
}

}  // namespace
