// Utf8DisplayFromNative: the native name in UTF-8 for a UTF-8 listing, one character for
// each character of the CP437 display form.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string shown = platform::Utf8DisplayFromNative(row.native);
    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(Characters(shown), platform::Cp437FromUtf8(row.native).size());
  }
}

}  // namespace
