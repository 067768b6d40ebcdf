// LIST -Exact (rows of files with tags in front and VBR files, WA3 files too) and LIST -UTF8
// (the CP437 listing's characters in UTF-8, names in full where CP437 shows "_").

#include <string>
#include <vector>

#include "listing/listing_fixture.h"
#include "mp3towav/mp3towav_command.h"
#include "platform/cp437.h"

namespace test_support {
namespace {

using ExactListingTest = ListingTest;

// Code points of UTF-8 text; an invalid byte becomes U+FFFD (the test then fails on it).
std::u32string CodePoints(const std::string& text) {
  std::u32string points;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int following = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC2 ? 1
                                         : -1;
    char32_t value = following <= 0 ? lead : (lead & (0x3F >> following));
    bool good = following >= 0;
    for (int k = 1; good && k <= following; ++k) {
      const std::size_t at = i + static_cast<std::size_t>(k);
      good = at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
      if (good) {
        value = (value << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
      }
    }
    points += good ? value : U'\uFFFD';
    i += good ? static_cast<std::size_t>(following) + 1 : 1;
  }
  return points;
}

int RunMp3ToWavWords(const std::vector<std::string>& args) {
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = 0;
  SplitCommandLine("MP3TOWAV", args, marks, words, count, natives);
  return ExitCodeOf([&] { ParseMp3ToWavArguments(marks, words, count, natives); });
}

TEST_F(ExactListingTest, ExactRowsForTagsInFrontVbrAndWavLayer3) {
  fs::copy_file(DataFile("id3v2-in-front-128k.mp3"), tree / "front.mp3");
  fs::copy_file(DataFile("exact/vbr-v0-id3v2.mp3"), tree / "vbr0.mp3");
  fs::copy_file(DataFile("exact/vbr-v6-mpeg25-8000.mp3"), tree / "low.mp3");
  fs::copy_file(DataFile("id3v2-in-front-128k.mp3"), output / "wrapped.mp3");
  ASSERT_EQ(RunMp3ToWavWords(
                {(output / "wrapped.mp3").string(), "-Target=" + tree.Root() + "/", "-Exact"}),
            kReturned);
  ASSERT_TRUE(fs::exists(tree / "wrapped.wav"));

  // Times and bit rates as ffprobe reports them (1.044875 s, 1.044898 s and 232.6 kbit/s,
  // 1.152 s and 31.5 kbit/s); 8 kHz shows as " 8".
  const std::vector<std::string> exactRows = {
      "front                                              MP3     16 128 2 44 0:00:01.0",
      "low                                                MP3      5  32 1  8 0:00:01.1",
      "vbr0                                               MP3     30 233 2 44 0:00:01.0",
      "wrapped                                            WA3     17 128 2 44 0:00:01.0",
  };
  EXPECT_EQ(RowLines(ListRoot({"-Exact", "-USA"})), exactRows);

  // Without -Exact the tags in front are passed over too, and the Xing frame of the VBR files
  // gives their time and average as with -Exact (its own 128 kbit/s would make the V0 file's
  // 30,379 bytes last 1.898 s); MPEG 2.5 at 8 kHz shows as " 8" too.
  EXPECT_EQ(RowLines(ListRoot({"-USA"})), exactRows);
}

TEST_F(ExactListingTest, Utf8ListingIsTheCp437ListingWithNamesInFull) {
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
  const std::string greek =
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";  // Ελληνικά
  const std::string longName = greek + " and a name longer than fifty characters in all";
  fs::create_directories(tree / ("M\xC3\xBAsica " + japanese));
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), tree / "Caf\xC3\xA9 del Mar.mp3");
  fs::copy_file(DataFile("mono-64k-32000.mp3"), tree / (japanese + ".mp3"));
  WriteFile(tree / "Cafe\xCC\x81 decomposed.jpg", "\xFF\xD8");
  WriteFile(tree / "bad\xFFname.txt", "x");
  WriteFile(tree / "tab\tname.txt", "x");
  WriteFile(tree / (longName + ".m3u"), "#EXTM3U\r\n");
  WriteFile(tree / ("M\xC3\xBAsica " + japanese) / (japanese + " 2.txt"), "xy");

  const std::string cp437 = ListRoot({"-r", "-Stat=3", "-USA"});
  const std::string utf8 = ListRoot({"-r", "-Stat=3", "-USA", "-UTF8"});
  const std::vector<std::string> cp437Lines = SplitLines(cp437);
  const std::vector<std::string> utf8Lines = SplitLines(utf8);
  ASSERT_EQ(utf8Lines.size(), cp437Lines.size());
  ASSERT_GT(cp437Lines.size(), 20u);
  for (std::size_t i = 0; i < cp437Lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + utf8Lines[i]);
    const std::u32string expected = CodePoints(platform::Utf8FromCp437(cp437Lines[i]));
    const std::u32string actual = CodePoints(utf8Lines[i]);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_NE(actual[k], U'\uFFFD');
      EXPECT_GE(actual[k], U' ');
      if (expected[k] != U'_') {
        EXPECT_EQ(actual[k], expected[k]) << "character " << k + 1;
      }
    }
  }

  auto hasLine = [&](const std::string& line) {
    for (const std::string& l : utf8Lines) {
      if (l.starts_with(line)) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(hasLine(japanese + std::string(47, ' ') + " MP3      8  64 1 32 0:00:01.0"));
  EXPECT_TRUE(hasLine("Caf\xC3\xA9 del Mar"));
  EXPECT_TRUE(hasLine("Caf\xC3\xA9 decomposed" + std::string(35, ' ') + " JPG"));
  EXPECT_TRUE(hasLine("bad_name "));
  EXPECT_TRUE(hasLine("tab_name "));
  // 47 characters of the long name and "...", then the type at character 52.
  EXPECT_TRUE(hasLine(greek + " and a name longer than fifty character... M3U"));
  EXPECT_TRUE(hasLine("Path: M\xC3\xBAsica " + japanese + " "));
  EXPECT_TRUE(hasLine(japanese + " 2"));
}

}  // namespace
}  // namespace test_support
