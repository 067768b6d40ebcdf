// The row of one listed file, composed directly from its FileEntry: the column layout and its
// edges in the CP437 listing and in the -UTF8 one.

#include "listing/listing_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "listing/utf8_listing.h"
#include "startup/number_format.h"

namespace {

// Checks the text of single listing rows and of the path line above a directory block, with no
// files or screen involved. Both tests are tables: each case holds the inputs, the exact expected
// text and a reason, and a loop compares the result of the function under test with that text.
// Rows are composed from a FileEntry twice, once in CP437 and once in UTF-8, and the two must fill
// the same number of columns. Paths go through one function that is told whether to count bytes or
// characters.
struct RowCase {
  const char* why;
  FileEntry entry;
  std::string cp437;
  std::string utf8;
};

// An empty utf8Name stands for a name that needs no separate UTF-8 form: the UTF-8 row is then
// expected to show displayName, as the plain ASCII cases do. The last case sets both names
// differently, which proves that each row takes its own one.
FileEntry Entry(std::string name, std::string type, std::uint64_t sizeBytes, float seconds,
                std::int16_t bitRate, std::uint8_t channels, std::uint8_t kiloHertz,
                std::string utf8Name = "") {
  FileEntry entry;
  entry.displayName = std::move(name);
  entry.typeText = std::move(type);
  entry.utf8Name = std::move(utf8Name);
  // The row shows units of 1024 bytes, rounded to the nearest: 1000 gives 1, 2047 gives 2 and 5330
  // gives 5. A number wider than its six columns keeps its first five characters behind a "%", so
  // 576000000 bytes, or 562,500, becomes "%562,5".
  entry.sizeBytes = sizeBytes;
  // Zero leaves the time blank. 35999.99f has no exact float value but lies just below 36000, so
  // cutting gives 9:59:59.9, where rounding would move it to the ten-hour layout.
  entry.duration = seconds;
  // Zero leaves the rate, channel and kilohertz columns blank in the rows without MPEG data.
  entry.bitRate = bitRate;
  entry.channels = channels;
  entry.sampleRate = kiloHertz;
  return entry;
}

TEST(ListingRowTest, ColumnsAndTheirEdges) {
  // This global is set here because the test is a plain TEST without the ListingTest fixture; the
  // commas expected in large KBytes values depend on it, whatever an earlier test left there.
  CurrentNumberSymbols = "*$,.";
  const std::string fifty = "12345678901234567890123456789012345678901234567890";
  // Sixty characters in 120 bytes. Cutting after 47 bytes would keep 23 characters and split the
  // next one; the expected row keeps 47 whole characters, 94 bytes, before the dots.
  const std::string sixtyE = [] {
    std::string text;
    for (int i = 0; i < 60; ++i) {
      text += "\xC3\xA9";  // é
    }
    return text;
  }();
  // clang-format off
  const RowCase rows[] = {
    {"an MPEG row: name 1-50, type 52, KBytes 56-61, Bit 63, C 67, SA 69, time 72-80",
     Entry("Sine in A", "MP3", 16718, 1.045f, 128, 2, 44),
     "Sine in A                                          MP3     16 128 2 44 0:00:01.0",
     "Sine in A                                          MP3     16 128 2 44 0:00:01.0"},
    {"8 kbit/s, mono, 8 kHz: the rate right-aligned as \" 8\"",
     Entry("low", "MP3", 5330, 1.066f, 8, 1, 8),
     "low                                                MP3      5   8 1  8 0:00:01.0",
     "low                                                MP3      5   8 1  8 0:00:01.0"},
    {"a name of exactly 50 characters is not cut",
     Entry(fifty, "MP3", 1000, 1, 8, 1, 8),
     "12345678901234567890123456789012345678901234567890 MP3      1   8 1  8 0:00:01.0",
     "12345678901234567890123456789012345678901234567890 MP3      1   8 1  8 0:00:01.0"},
    {"a 51-character name: its first 47 characters and ...",
     Entry(fifty + "1", "TXT", 0, 0, 0, 0, 0),
     "12345678901234567890123456789012345678901234567... TXT      0                   ",
     "12345678901234567890123456789012345678901234567... TXT      0                   "},
    {"no MPEG data: empty fields, the 12-blank time takes the rate's place, 80 columns",
     Entry("notes", "TXT", 2047, 0, 0, 0, 0),
     "notes                                              TXT      2                   ",
     "notes                                              TXT      2                   "},
    {"ten hours and more: HH:MM:SS, 79 columns; kilobytes cut to 6 characters",
     Entry("Ten hours", "MP3", 576000000, 36000, 128, 2, 44),
     "Ten hours                                          MP3 %562,5 128 2 44 10:00:00",
     "Ten hours                                          MP3 %562,5 128 2 44 10:00:00"},
    {"99:59:59 still in 79 columns",
     Entry("Long", "MP3", 359999000, 359999, 8, 1, 22),
     "Long                                               MP3 %351,5   8 1 22 99:59:59",
     "Long                                               MP3 %351,5   8 1 22 99:59:59"},
    {"from 100 hours on every hour digit, one column more each: 516:40:00 in 80",
     Entry("Days", "MP3", 1860000000, 1860000, 8, 1, 22),
     "Days                                               MP3 %1,816   8 1 22 516:40:00",
     "Days                                               MP3 %1,816   8 1 22 516:40:00"},
    {"1000 hours in 81 columns",
     Entry("Weeks", "MP3", 3600000000, 3600000, 8, 1, 22),
     "Weeks                                              MP3 %3,515   8 1 22 1000:00:00",
     "Weeks                                              MP3 %3,515   8 1 22 1000:00:00"},
    {"tenths are cut, not rounded: 9:59:59.99 shows 9:59:59.9",
     Entry("almost ten", "MP3", 1024, 35999.99f, 128, 2, 44),
     "almost ten                                         MP3      1 128 2 44 9:59:59.9",
     "almost ten                                         MP3      1 128 2 44 9:59:59.9"},
    {"a type text longer than 3 is cut, a shorter one padded",
     Entry("a", "JPEG", 0, 0, 0, 0, 0),
     "a                                                  JPE      0                   ",
     "a                                                  JPE      0                   "},
    {"a CP437 name: one byte per character there, its own characters in UTF-8",
     Entry("Caf\x82", "MP3", 8352, 1.044f, 64, 1, 8, "Caf\xC3\xA9"),
     "Caf\x82" "                                               MP3      8  64 1  8 0:00:01.0",
     "Café                                               MP3      8  64 1  8 0:00:01.0"},
    {"UTF-8 cuts count characters, not bytes: 47 of 60 and ...",
     Entry(std::string(60, '_'), "TXT", 0, 0, 0, 0, 0, sixtyE),
     "_______________________________________________... TXT      0                   ",
     "ééééééééééééééééééééééééééééééééééééééééééééééé... TXT      0                   "},
  };
  // clang-format on
  for (const RowCase& row : rows) {
    // The expectations below don't stop the loop, so the trace is what tells which case failed.
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ListingRowText(row.entry), row.cp437);
    EXPECT_EQ(Utf8ListingRowText(row.entry), row.utf8);
    // CP437 uses one byte per character, so its byte count is the column count the UTF-8 row must
    // match. The row with 47 accented letters has 80 characters but 127 bytes.
    EXPECT_EQ(Utf8Length(Utf8ListingRowText(row.entry)), row.cp437.size());
  }
}

TEST(ListingRowTest, ShownPathIsOneRuleInBytesAndInCharacters) {
  struct PathCase {
    const char* why;
    std::string path;
    // Length of the leading part to leave out, its final "/" included: 7 for "/music/" turns
    // "/music/Jazz/" into "Jazz". When nothing remains, "Root" is shown.
    std::size_t typed;
    // When true, typed has no effect: the case with 7 still shows "/music/Jazz".
    bool fullPath;
    TextMeasure measure;
    std::string shown;
  };
  // The limit of 70 applies after the final "/" is dropped. Of the 71 characters left, the last 67
  // are kept, so "/m/a" goes and 66 letters and the "z" follow the dots, 70 in all. Without its
  // first character the path is exactly 70 and stays whole.
  const std::string seventyOne = "/m/" + std::string(67, 'a') + "z/";  // 71 before its "/"
  // The same 71 characters, but 138 bytes before the final "/". The expected text starts at byte
  // 5, past "/m/" and one two-byte letter, and takes 66 letters as 132 bytes.
  const std::string seventyOneE = [] {
    std::string text = "/m/";
    for (int i = 0; i < 67; ++i) {
      text += "\xC3\xA9";  // é
    }
    return text + "z/";
  }();
  const PathCase rows[] = {
      {"the part below the typed start path", "/music/Jazz/", 7, false, TextMeasure::kBytes,
       "Jazz"},
      {"the start directory itself is Root", "/music/", 7, false, TextMeasure::kBytes, "Root"},
      {"fullPath keeps the whole path, less its last /", "/music/Jazz/", 7, true,
       TextMeasure::kBytes, "/music/Jazz"},
      {"over 70: ... and the last 67", seventyOne, 0, true, TextMeasure::kBytes,
       "..." + std::string(66, 'a') + "z"},
      {"exactly 70 stays", seventyOne.substr(1), 0, true, TextMeasure::kBytes,
       seventyOne.substr(1, 70)},
      {"UTF-8: the typed part and the cut count characters", "/m/\xC3\xA9t\xC3\xA9/", 3, false,
       TextMeasure::kUtf8Characters, "\xC3\xA9t\xC3\xA9"},
      {"UTF-8: over 70 characters", seventyOneE, 0, true, TextMeasure::kUtf8Characters,
       "..." + seventyOneE.substr(5, 66 * 2) + "z"},
  };
  for (const PathCase& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ShownPath(row.path, row.typed, row.fullPath, row.measure), row.shown);
  }
  // The path line is filled with blanks to a fixed width, so an exact comparison also checks the
  // padding.
  EXPECT_EQ(PathLineText("Jazz", TextMeasure::kBytes),
            "Path: Jazz                                                                      ");
  // The name is three characters in five bytes, so it gets one blank more than "Jazz"; padding by
  // bytes would leave the line two columns short.
  EXPECT_EQ(PathLineText("\xC3\xA9t\xC3\xA9", TextMeasure::kUtf8Characters),
            "Path: \xC3\xA9t\xC3\xA9                                                               "
            "        ");
}

}  // namespace
