// Whole listing files of small trees, compared byte for byte.

#include <cerrno>
#include <cstdlib>

#include "listing/listing_fixture.h"
#include "mp3towav/wav_writer.h"
#include "platform/files.h"
#include "platform/find.h"

namespace test_support {
namespace {

// Puts the standard header in front of the expected body, so that each comparison made through it
// covers the file from its first byte. Tests that look at rows, paths or totals alone use
// RowLines, PathLines or SplitLines instead and leave the header out of the check.
std::string WithHeader(const std::vector<std::string>& body) {
  std::vector<std::string> lines = HeaderLines();
  lines.insert(lines.end(), body.begin(), body.end());
  return JoinLines(lines);
}

using ListingFileTest = ListingTest;

// Ten files and a directory go in and nine rows come out. The row order ignores case ("clip"
// before "Cover"), and the five categories of the table must add up to the same nine files: 1 + 0
// + 1 + 3 + 4.
TEST_F(ListingFileTest, OneDirectoryWithEveryKindOfFileAndTheFinalStatistics) {
  const fs::path root = tree.RootPath();
  // The size is chosen for the time it gives: 3,610,848 bytes at 16,000 bytes a second are 225.678
  // s, shown as 0:03:45.6 in the row and as 00:03:45.678 in the totals. Divided by 1024 it gives
  // the 3,526 KiloBytes.
  WriteSized(root / "Track.mp3", kFrame128, 3610848);  // 225.678 s
  WriteSized(root / "Track.jpg", "", 1800);
  // Has the name of an MPEG file but no valid audio behind it. Its row keeps the type MP3 with
  // blank audio fields, and the table counts it among the other files, which is why the MPEG line
  // shows one file and not two.
  WriteSized(root / "Broken.mp3", "ID3\x03", 100);
  WriteSized(root / "readme", "", 0);
  WriteSized(root / "x.c", "", 0);
  WriteSized(root / "clip.jpeg", "", 0);
  WriteSized(root / "song.M3U", "#EXTM3U", 30);
  WriteSized(root / "sound.aif", "FORM", 2048);
  // Its 700 bytes round up to 1 in the row, yet the graphics line of the table shows 2 and not 2 +
  // 1. The category adds bytes first and rounds once: 1800 + 0 + 700 = 2500 bytes, or 2.44
  // KiloBytes.
  WriteSized(root / "Cover.PNG", "\x89PNG", 700);
  // A valid MPEG file that would add 16 KiloBytes and a second of running time if it were listed.
  // Its absence has to show in the totals as well as in the rows.
  WriteSized(root / ".hidden.mp3", kFrame128, 16000);
  fs::create_directory(root / "Sub");  // not walked without -r, never a row

  std::string listing = ListRoot({"-Stat=3", "-USA"});

  EXPECT_EQ(listing,
            WithHeader({
                kSeparator,
                "Path: Root                                                                      ",
                kSeparator,
                kColumnHeader,
                kUnderline,
                "Broken                                             MP3      0                   ",
                "clip                                               JPE      0                   ",
                "Cover                                              PNG      1                   ",
                "readme                                                      0                   ",
                "song                                               M3U      0                   ",
                "sound                                              AIF      2                   ",
                "Track                                              JPG      2                   ",
                "Track                                              MP3  3,526 128 2 44 0:03:45.6",
                "x                                                  .C       0                   ",
                kSeparator,
                "Total running time: 00:03:45.678 In 9 files using 3,531 KiloBytes",
                "",
                kSeparator,
                kTitle,
                kSeparator,
                "| MPEG audio files (MP3)       | Files      :      1 | Kilobytes  :      3,526 |",
                "| WAV Layer III files (WA3)    | Files      :      0 | Kilobytes  :          0 |",
                "| Other audio files (WAV,AIF)  | Files      :      1 | Kilobytes  :          2 |",
                "| Graphic files (GIF,JPG,...)  | Files      :      3 | Kilobytes  :          2 |",
                "| Other unknow files           | Files      :      4 | Kilobytes  :          0 |",
                kSeparator,
                "  Running time: 00:03:45.678   | Files      :      9 | Kilobytes  :      3,531",
            }));
}

// Runs one tree through the statistics levels, with and without -Empty. The expected bodies are
// put together from the same few parts, so a case differs from its neighbours only in the lines
// its switches add or take away.
TEST_F(ListingFileTest, StatisticsLevelsAndEmptyDirectories) {
  WriteSized(tree / "a.txt", "", 1800);
  fs::create_directory(tree / "empty");
  const std::string rootBlockStart[] = {
      kSeparator,
      "Path: Root                                                                      ",
      kSeparator,
      kColumnHeader,
      kUnderline,
      "a                                                  TXT      2                   "};
  const std::vector<std::string> rootStart(std::begin(rootBlockStart), std::end(rootBlockStart));
  // The heading of a block without a single row. It appears in the expected text only where -Empty
  // is given; without that switch the walk leaves no trace of the directory.
  const std::vector<std::string> emptyStart = {
      kSeparator,
      "Path: empty                                                                     ",
      kSeparator, kColumnHeader, kUnderline};
  // The only file has 1800 bytes, which round to 2 KiloBytes. As the other directory is empty, the
  // total of the root directory and the total of the whole run are the same text, and level 2 is
  // expected to show it twice.
  const std::string rootTotal = "Total running time: 00:00:00.000 In 1 files using 2 KiloBytes";
  const std::string emptyTotal = "Total running time: 00:00:00.000 In 0 files using 0 KiloBytes";
  // Chains the parts in the order given into one list of lines. A part may be a named vector or a
  // braced list written in place, such as {""} for the blank line that ends a block.
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  };
  // One run of LIST: its switches and the lines expected after the header. The text in why goes to
  // SCOPED_TRACE, so a failure in the loop names the row of the table it belongs to.
  struct Case {
    const char* why;
    std::vector<std::string> switches;
    std::vector<std::string> body;
  };
  const Case cases[] = {
      {"level 0: no totals at all", {"-r", "-Stat=0"}, join({rootStart, {""}})},
      {"level 1: directory totals only",
       {"-r", "-Stat=1"},
       join({rootStart, {kSeparator, rootTotal, ""}})},
      {"level 2 (the default): directory totals and the total line",
       {"-r"},
       join({rootStart, {kSeparator, rootTotal, "", kSeparator, rootTotal}})},
      {"-Empty writes the block of a directory without rows",
       {"-r", "-Empty"},
       join({rootStart,
             {kSeparator, rootTotal, ""},
             emptyStart,
             {kSeparator, emptyTotal, "", kSeparator, rootTotal}})},
      {"-Empty at level 0", {"-r", "-Empty", "-Stat=0"}, join({rootStart, {""}, emptyStart, {""}})},
      {"level 3: the table, not the level-2 line",
       {"-r", "-Stat=3"},
       join({rootStart,
             {kSeparator, rootTotal, "", kSeparator, kTitle, kSeparator,
              "| MPEG audio files (MP3)       | Files      :      0 | Kilobytes  :          0 |",
              "| WAV Layer III files (WA3)    | Files      :      0 | Kilobytes  :          0 |",
              "| Other audio files (WAV,AIF)  | Files      :      0 | Kilobytes  :          0 |",
              "| Graphic files (GIF,JPG,...)  | Files      :      0 | Kilobytes  :          0 |",
              "| Other unknow files           | Files      :      1 | Kilobytes  :          2 |",
              kSeparator,
              "  Running time: 00:00:00.000   | Files      :      1 | Kilobytes  :          2"}})},
      {"-Stat=2.6 rounds to 3 and -Stat=abc gives 0",
       {"-r", "-Stat=2.6", "-Stat=abc"},
       join({rootStart, {""}})},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ListRoot(row.switches), WithHeader(row.body));
  }
}

// With nothing to list and no -Empty there is no "Path:" block at all, but the default level still
// closes the listing with a separator and a total of zero files.
TEST_F(ListingFileTest, EmptyStartDirectoryWithoutEmptyEndsWithTheTotalLine) {
  EXPECT_EQ(
      ListRoot({}),
      WithHeader({kSeparator, "Total running time: 00:00:00.000 In 0 files using 0 KiloBytes"}));
}

// 1,860,000 s are 516 hours (1,857,600 s) and 2,400 s more, so 516:40:00. The three runs read that
// time in the three places where a total can stand: under the directory, in the last line of level
// 2 and in the last line of the table.
TEST_F(ListingFileTest, TotalsOfHundredHoursAndMoreShowEveryHourDigit) {
  // 1,860,000 s at 1,000 bytes a second: 1,816,406 KiloBytes (sparse on disk).
  WriteSized(tree / "days.mp3", kFrame8Mono, 1860000000);
  const std::vector<std::string> directoryTotal = SplitLines(ListRoot({"-Stat=1", "-USA"}));
  // At level 1 a blank line follows the directory total, so the total is the last line but one. At
  // levels 2 and 3 the total ends the listing, and back() finds it.
  EXPECT_EQ(directoryTotal[directoryTotal.size() - 2],
            "Total running time: 516:40:00.000 In 1 files using 1,816,406 KiloBytes");
  const std::vector<std::string> levelTwo = SplitLines(ListRoot({"-Stat=2", "-USA"}));
  EXPECT_EQ(levelTwo.back(),
            "Total running time: 516:40:00.000 In 1 files using 1,816,406 KiloBytes");
  const std::vector<std::string> statistics = SplitLines(ListRoot({"-Stat=3", "-USA"}));
  // The third hour digit moves the rest of the line one column to the right. The three blanks
  // before the bar stay as they are with two-digit hours.
  EXPECT_EQ(statistics.back(),
            "  Running time: 516:40:00.000   | Files      :      1 | Kilobytes  :  1,816,406");
}

// The third of the four symbols is the one that separates thousands: "." gives 12.345 and ","
// gives 12,345. The file has exactly 12345 * 1024 bytes, so no rounding hides a wrong digit.
TEST_F(ListingFileTest, CountrySymbolsGroupWithTheirSeparatorUnlessUsa) {
  WriteSized(tree / "Big.dat", "", 12345 * 1024);
  NumberFormatSymbols = "*$.,";
  std::string country = ListRoot({"-Stat=1"});
  CurrentNumberSymbols = "*$,.";
  std::string usa = ListRoot({"-Stat=1", "-USA"});
  // Takes the grouped number once and puts it both in the row and in the total line, so a listing
  // that grouped the two differently would fail.
  auto expected = [](const std::string& number) {
    return WithHeader(
        {kSeparator,
         "Path: Root                                                                      ",
         kSeparator, kColumnHeader, kUnderline, Columns({{1, "Big"}, {52, "DAT"}, {56, number}}),
         kSeparator, "Total running time: 00:00:00.000 In 1 files using " + number + " KiloBytes",
         ""});
  };
  EXPECT_EQ(country, expected("12.345"));
  EXPECT_EQ(usa, expected("12,345"));
}

// Checks the fixed columns of a row: name in 1 to 50, type in 52 to 54, KBytes in 56 to 61, then
// bit rate, channels, kHz and, from column 72, the time. Fields without a value are blanks up to
// column 80.
TEST_F(ListingFileTest, RowFields) {
  struct Case {
    const char* why;
    std::string fileName;
    std::string head;
    // Wide enough for the longest case, 3,600,000,000 bytes, which a signed 32-bit number cannot
    // hold.
    std::uintmax_t sizeBytes;
    std::string row;
  };
  const std::string name50(50, 'N');
  // One character more than the name column holds. What shows is 26 lower-case letters and A to U,
  // 47 in all, and then three dots, which fill the 50 columns exactly.
  const std::string name51 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY";
  // A KBytes number of more than six characters becomes "%" and its first five: 359,999,000 bytes
  // are 351,562 KBytes and show as %351,5. Times drop their tenths from ten hours on, so 10:00:00
  // is one character shorter than 0:03:45.6 and its row has 79 characters. With three hour digits
  // the row has 80 again, with four 81.
  const Case cases[] = {
      {"1800 bytes show 2 KBytes (1.76 rounded)", "k.txt", "", 1800,
       "k                                                  TXT      2                   "},
      {"511 bytes show 0", "s.txt", "", 511,
       "s                                                  TXT      0                   "},
      {"a 50-character name shows whole", name50 + ".txt", "", 0,
       Columns({{1, name50}, {52, "TXT"}, {56, "     0"}})},
      {"a 51-character name shows 47 characters and ...", name51 + ".txt", "", 0,
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU... TXT      0                   "},
      {"3:45.678 shows 0:03:45.6 (tenths cut)", "t.mp3", kFrame128, 3610848,
       "t                                                  MP3  3,526 128 2 44 0:03:45.6"},
      {"exactly 36000 s shows 10:00:00 in a 79-character row", "ten.mp3", kFrame8Mono, 36000000,
       "ten                                                MP3 35,156   8 1 22 10:00:00"},
      {"99:59:59 keeps the 79-character row", "long.mp3", kFrame8Mono, 359999000,
       "long                                               MP3 %351,5   8 1 22 99:59:59"},
      {"516:40:00 (60,000 files of 31 s) shows every hour digit in 80 characters", "days.mp3",
       kFrame8Mono, 1860000000,
       "days                                               MP3 %1,816   8 1 22 516:40:00"},
      {"1000 hours: one more column", "weeks.mp3", kFrame8Mono, 3600000000,
       "weeks                                              MP3 %3,515   8 1 22 1000:00:00"},
      {"a lower-case extension is MPEG audio of type MP3", "song.mp3", kFrame128, 16000,
       "song                                               MP3     16 128 2 44 0:00:01.0"},
      {"only the last extension is cut", "Best.Of.Mp3", kFrame128, 16000,
       "Best.Of                                            MP3     16 128 2 44 0:00:01.0"},
      {"an extension of more than three letters gives its first three as the type", "clip.jpeg", "",
       0, "clip                                               JPE      0                   "},
      {"so does a long extension of no known kind, its name without it", "notes.markdown", "", 0,
       "notes                                              MAR      0                   "},
      {"a four-letter extension in any case: FLAC audio", "song.Flac", "", 2048,
       "song                                               FLA      2                   "},
      {"a one-letter extension keeps its dot in the type", "main.c", "", 0,
       "main                                               .C       0                   "},
      {"a name ending in a dot", "odd.", "", 0,
       "odd                                                .        0                   "},
      {"a file too short for a header is invalid MPEG (other)", "tiny.mp3", "\xFF\xFB", 2,
       "tiny                                               MP3      0                   "},
      {"a file of more than 99,999 KBytes shows its number cut to 6", "huge.dat", "",
       std::uintmax_t{123456} * 1024,
       "huge                                               DAT %123,4                   "},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // Each case gets a tree of its own, so its file is the only row and no earlier name can
    // influence the result.
    TempTree one;
    WriteSized(one / row.fileName, row.head, row.sizeBytes);
    std::vector<std::string> rows = RowLines(ListRoot({"-Stat=0"}, one.Root() + "/"));
    // Stops here when the file was not listed; reading rows[0] of an empty vector would be
    // undefined behaviour.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row.row);
  }
}

// Real files in place of made-up sizes. The field after the bit rate is the number of channels, 2
// for stereo and 1 for mono, and the sample rate is cut to whole kHz: 22050 shows 22 and 11025
// shows 11. The Layer II file still has the type MP3, since the type follows the extension.
TEST_F(ListingFileTest, RealMpegFilesShowTheirHeaderFields) {
  const char* files[] = {"stereo-128k-44100.mp3",    "mono-64k-32000.mp3",
                         "mpeg2-mono-64k-22050.mp3", "mpeg25-mono-32k-11025.mp3",
                         "layer2-192k-48000.mp3",    "id3v1-tag-128k.mp3",
                         "id3v2-in-front-128k.mp3"};
  for (const char* file : files) {
    fs::copy_file(DataFile(file), tree / file);
  }
  // KBytes and times from the sizes: 16718 bytes at 16000 a second; the tagged copies count
  // the 128 bytes of the ID3v1 tag and the 152 bytes of the ID3v2 tag fewer; 8352 at 8000;
  // 8568 at 8000; 4597 at 4000; 24192 at 24000.
  EXPECT_EQ(RowLines(ListRoot({"-Stat=0"})),
            (std::vector<std::string>{
                "id3v1-tag-128k                                     MP3     16 128 2 44 0:00:01.0",
                "id3v2-in-front-128k                                MP3     16 128 2 44 0:00:01.0",
                "layer2-192k-48000                                  MP3     24 192 2 48 0:00:01.0",
                "mono-64k-32000                                     MP3      8  64 1 32 0:00:01.0",
                "mpeg2-mono-64k-22050                               MP3      8  64 1 22 0:00:01.0",
                "mpeg25-mono-32k-11025                              MP3      4  32 1 11 0:00:01.1",
                "stereo-128k-44100                                  MP3     16 128 2 44 0:00:01.0",
            }));
}

// Tells three types of WAV file apart by content. A file of the converter with a valid MPEG frame
// behind its header is WA3, the same file without that frame is WAC, and one in which "fact" is
// not found is plain WAV.
TEST_F(ListingFileTest, WavFilesWrittenByTheConverterAreWa3AndTheRestWacOrWav) {
  const fs::path root = tree.RootPath();
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), root / "conv.mp3");
  ConvertMp3ToWav((root / "conv.mp3").string(), root.string() + "/");
  // The source has to go before the listing, or it would be a fifth row and count in the MPEG line
  // of the table.
  fs::remove(root / "conv.mp3");
  // The converter puts 72 bytes in front of the MPEG data. The damage done below at offset 72 hits
  // the first frame only as long as this holds, so the test stops here if the header ever changes
  // its length.
  ASSERT_EQ(fs::file_size(root / "conv.wav"), 16718u + 72u);
  std::string converted = ReadFile(root / "conv.wav");
  std::string broken = converted;
  broken[72] = 'X';  // no frame sync where the MPEG data begins
  WriteFile(root / "broken.wav", broken);
  WriteSized(root / "pcm.WAV", "RIFF\x24\x00\x00\x00WAVEfmt ", 4096);
  WriteFile(root / "short.wav", converted.substr(0, 55));  // too short to hold "fact"

  std::string listing = ListRoot({"-Stat=3"});
  EXPECT_EQ(RowLines(listing),
            (std::vector<std::string>{
                "broken                                             WAC     16                   ",
                "conv                                               WA3     16 128 2 44 0:00:01.0",
                "pcm                                                WAV      4                   ",
                "short                                              WAV      0                   ",
            }));
  EXPECT_NE(listing.find(
                "| WAV Layer III files (WA3)    | Files      :      1 | Kilobytes  :         16 |"),
            std::string::npos);
  // WAC and WAV files both count as other audio. Their bytes are added before rounding: 16790 +
  // 4096 + 55 = 20941, which is 20.45 and shows as 20.
  EXPECT_NE(listing.find(
                "| Other audio files (WAV,AIF)  | Files      :      3 | Kilobytes  :         20 |"),
            std::string::npos);
}

// One file for each kind a filter can tell apart, with the valid and the invalid MP3 as two
// different kinds. The expected text joins name and type of every row in listing order, so it
// checks the selection and the sorting together.
TEST_F(ListingFileTest, ShowFiltersChooseWhatIsListed) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "v.mp3", kFrame128, 16000);
  // An MP3 by name only. SHOW=MP3 passes it over, and of the filters tried alone just OTHER lists
  // it.
  WriteSized(root / "bad.mp3", "JUNK", 64);
  WriteSized(root / "p.jpg", "", 10);
  WriteSized(root / "l.m3u", "", 10);
  WriteSized(root / "w.wav", "RIFF\x24\x00\x00\x00WAVEfmt ", 44);
  WriteSized(root / "a.aif", "", 10);
  // No filter covers this extension. It shows up when SHOW= is absent and stays hidden even when
  // all five filters are given.
  WriteSized(root / "o.txt", "", 10);
  struct Case {
    const char* why;
    std::vector<std::string> switches;
    std::string listed;
  };
  const Case cases[] = {
      {"no SHOW= lists everything", {}, "a AIF|bad MP3|l M3U|o TXT|p JPG|v MP3|w WAV|"},
      {"MP3 alone: valid MPEG audio", {"-Show=mp3"}, "v MP3|"},
      {"MP3+AUDIO", {"-Show=mp3+audio"}, "a AIF|v MP3|w WAV|"},
      {"an empty filter lists nothing", {"-Show="}, ""},
      {"a later SHOW= replaces an earlier one", {"-Show=MP3", "-Show=GR"}, "p JPG|"},
      {"OTHER alone: only invalid MP3 files", {"-Show=OTHER"}, "bad MP3|"},
      {"PLAYLIST", {"-Show=PL"}, "l M3U|"},
      {"AUDIO hides valid MPEG audio", {"-Show=AUDIO"}, "a AIF|w WAV|"},
      {"all five filters still hide other extensions",
       {"-Show=au+gr+pl+of+m3"},
       "a AIF|bad MP3|l M3U|p JPG|v MP3|w WAV|"},
      {"short and long words", {"-Show=GRAPHICS+GRAPH+M3"}, "p JPG|v MP3|"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> switches = row.switches;
    // Writes the block of the directory even if the filter leaves no row in it, as the bare
    // "-Show=" does.
    switches.push_back("-Empty");
    std::string listed;
    for (const std::string& line : RowLines(ListRoot(switches))) {
      // Cuts the row by position: 50 characters from offset 0 are the name, 3 from offset 51 the
      // type. Trimming takes the padding away, so a row becomes for instance "v MP3|".
      listed += platform::TrimBlanks(line.substr(0, 50)) + " " +
                platform::TrimBlanks(line.substr(51, 3)) + "|";
    }
    EXPECT_EQ(listed, row.listed);
  }
}

// Each name begins with a letter of its own in alphabetical order, so the expected text follows
// the arrays. A two-letter extension keeps its dot in the type: "j.wv" gives .WV.
TEST_F(ListingFileTest, TodaysExtensionsCountInTheirCategoriesWhateverTheirCase) {
  const fs::path root = tree.RootPath();
  const char* audio[] = {"a.flac", "b.OGG", "c.oga", "d.Opus", "e.m4a", "f.m4b",
                         "g.aac",  "h.wma", "i.ape", "j.wv",   "k.mpc", "l.aiff",
                         "m.aifc", "n.w64", "o.dsf", "p.dff",  "q.AIF"};
  const char* graphics[] = {"r.jpeg", "s.webp", "t.tif", "u.TIFF", "v.jpg"};
  const char* playlists[] = {"w.m3u8", "x.pls", "y.xspf", "z.M3U"};
  for (const char* name : audio) {
    WriteSized(root / name, "", 10);
  }
  for (const char* name : graphics) {
    WriteSized(root / name, "", 10);
  }
  for (const char* name : playlists) {
    WriteSized(root / name, "", 10);
  }
  // The unknown extension is missing from the three filtered results and appears in the unfiltered
  // run below, where it is the fifth of the other files beside the four playlists.
  WriteSized(root / "zz.mka", "", 10);  // no known kind: listed only without -Show=
  struct Case {
    const char* why;
    std::vector<std::string> switches;
    std::string listed;
  };
  const Case cases[] = {
      {"other audio: the type is the extension's first three letters, upper case",
       {"-Show=AUDIO"},
       "a FLA|b OGG|c OGA|d OPU|e M4A|f M4B|g AAC|h WMA|i APE|j .WV|k MPC|l AIF|m AIF|n W64|"
       "o DSF|p DFF|q AIF|"},
      {"graphics", {"-Show=GR"}, "r JPE|s WEB|t TIF|u TIF|v JPG|"},
      {"playlists", {"-Show=PL"}, "w M3U|x PLS|y XSP|z M3U|"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> switches = row.switches;
    switches.push_back("-Empty");
    std::string listed;
    for (const std::string& line : RowLines(ListRoot(switches))) {
      listed += platform::TrimBlanks(line.substr(0, 50)) + " " +
                platform::TrimBlanks(line.substr(51, 3)) + "|";
    }
    EXPECT_EQ(listed, row.listed);
  }
  // A run without filters, to see that the kinds chosen by SHOW= are also the categories of the
  // table. Files of 10 bytes keep the KiloBytes at 0 (17 of them are 170 bytes), so only the
  // counts matter.
  const std::string listing = ListRoot({"-Stat=3"});
  EXPECT_NE(listing.find("zz                                                 MKA"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(
                "| Other audio files (WAV,AIF)  | Files      :     17 | Kilobytes  :          0 |"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find(
                "| Graphic files (GIF,JPG,...)  | Files      :      5 | Kilobytes  :          0 |"),
            std::string::npos)
      << listing;
  // Playlists count as other files, as M3U ones always have; and the unknown one.
  EXPECT_NE(listing.find(
                "| Other unknow files           | Files      :      5 | Kilobytes  :          0 |"),
            std::string::npos)
      << listing;
}

// Paths are shown relative to the start directory, which itself appears as "Root", and the final
// "/" of the typed path makes no difference. Each directory that needs a block holds a file,
// because without -Empty a directory without rows gets none.
TEST_F(ListingFileTest, PathLines) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "music" / "top.txt", "", 0);
  WriteSized(root / "music" / "ROCK" / "r.txt", "", 0);
  // This path has 78 characters. The line shows three dots and the last 67, which is 70 in all, so
  // the first 11 characters are lost and the end that tells directories apart remains.
  const std::string deep =
      "a-directory-name-of-thirty-one/another-directory-of-thirty-two/and-a-third-one";
  WriteSized(root / "music" / deep / "d.txt", "", 0);
  const std::string music = (root / "music").string();
  struct Case {
    const char* why;
    std::string typed;
    std::vector<std::string> extra;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"typed with its final /: Root and ROCK",
       music + "/",
       {},
       {"Path: Root", "Path: ROCK", "Path: ..." + deep.substr(deep.size() - 67)}},
      {"typed without it: the same directory path",
       music,
       {},
       {"Path: Root", "Path: ROCK", "Path: ..." + deep.substr(deep.size() - 67)}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> switches = {"-r"};
    std::vector<std::string> lines = PathLines(ListRoot(switches, row.typed));
    std::vector<std::string> expected;
    for (const std::string& path : row.paths) {
      // Columns gives the path line its full width, so the blanks behind the path are compared
      // too.
      expected.push_back(Columns({{1, path}}));
    }
    // The deep directory ("a-...") sorts before ROCK; its empty parents have no block.
    ASSERT_EQ(lines.size(), 3u);
    // The cases name their paths as Root, ROCK and the deep one, while the listing has the deep
    // one second; indexes 1 and 2 therefore change places.
    EXPECT_EQ(lines[0], expected[0]);
    EXPECT_EQ(lines[2], expected[1]);
    EXPECT_EQ(lines[1], expected[2]);
  }

  // -f shows the whole path as typed (relative here), without its final "/".
  fs::path saved = fs::current_path();
  // The current directory belongs to the whole process. It is put back before the check, so that
  // later tests do not start inside a temporary tree that is gone by then.
  fs::current_path(root);
  std::string full = ListRoot({"-f"}, "music/");
  fs::current_path(saved);
  EXPECT_EQ(
      PathLines(full),
      std::vector<std::string>{
          "Path: music                                                                     "});
}

// The same directories in both orders. The start directory holds no file of its own, so no "Root"
// line comes first.
TEST_F(ListingFileTest, DirectoryOrderUnderUsaAndUnderTheCollatingSequence) {
  const fs::path root = tree.RootPath();
  // The name with the accent is split into two literals because a \x escape takes in every hex
  // digit after it, and the "c" of "cole" is one. On disk the letter is two bytes of UTF-8; in the
  // listing it is the single byte 90h.
  for (const char* directory : {"AB", "A", "A/B", "Folk",
                                "\xC3\x89"
                                "cole",
                                "ROCK 2", "ROCK"}) {
    WriteSized(root / directory / "f.txt", "", 0);
  }
  // Runs LIST with -r added to its own copy of the switches and returns the paths in listing
  // order, without the six characters of "Path: " and the padding.
  auto order = [&](std::vector<std::string> switches) {
    switches.push_back("-r");
    std::vector<std::string> paths;
    for (const std::string& line : PathLines(ListRoot(switches))) {
      paths.push_back(platform::TrimBlanks(line.substr(6)));
    }
    return paths;
  };
  // "/" (2Fh) weighs less than the letters, a blank (20h) less than "/"; under -USA the
  // CP437 É (90h) weighs its own value, after every letter, and under the collating
  // sequence as E.
  EXPECT_EQ(order({"-USA"}), (std::vector<std::string>{"A", "A/B", "AB", "Folk", "ROCK 2", "ROCK",
                                                       "\x90"
                                                       "cole"}));
  EXPECT_EQ(order({}), (std::vector<std::string>{"A", "A/B", "AB",
                                                 "\x90"
                                                 "cole",
                                                 "Folk", "ROCK 2", "ROCK"}));
}

// The three names are equal once case is ignored and the extension is cut, so the sort alone does
// not settle their order. In byte order "Track.jpg" comes before "Track.mp3", and "T" (54h) before
// "t" (74h).
TEST_F(ListingFileTest, FilesOfTheSameDisplayNameAndEqualSortKeysKeepAFixedOrder) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "Track.mp3", kFrame128, 16000);
  WriteSized(root / "Track.jpg", "", 10);
  WriteSized(root / "track.txt", "", 10);
  std::vector<std::string> names;
  for (const std::string& line : RowLines(ListRoot({"-Stat=0"}))) {
    // The first 54 characters hold name and type. The type has to be included, as two of the rows
    // show the same name.
    names.push_back(platform::TrimBlanks(line.substr(0, 54)));
  }
  // Equal weights fall back to the byte order of the names on disk.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Track                                              JPG",
                                      "Track                                              MP3",
                                      "track                                              TXT"}));
}

TEST_F(ListingFileTest, VolumeLabelLineIsFramedAndCutAtColumn80) {
  // The label comes from the host (the device's entry in /dev/disk/by-label); a file system
  // without one gives the plain header.
  std::vector<std::string> lines = SplitLines(ListRoot({"-VL", "-Stat=0"}));
  // Guards the reads of lines[2] and lines[3]; a shorter listing would otherwise be read past its
  // end.
  ASSERT_GE(lines.size(), 4u);
  // Whether the host has a label is not known to the test, so both forms are accepted. Without a
  // label the frame closes on the third line and a blank line follows; with one, the label takes
  // the third line and the frame closes on the fourth.
  if (lines[2] == kBottomFrame) {
    EXPECT_EQ(lines[3], "");
  } else {
    EXPECT_TRUE(lines[2].starts_with("\xB3Volume Label: ")) << lines[2];
    EXPECT_EQ(lines[2].size(), 80u);
    EXPECT_EQ(lines[3], kBottomFrame);
  }
  EXPECT_EQ(lines[0], kTopFrame);
}

TEST_F(ListingFileTest, ExistingPlainTargetIsReplacedAlsoWhenReadOnly) {
  WriteSized(tree / "a.txt", "", 0);
  TempTree out;
  fs::path target = out / "list.txt";
  WriteFile(target, "old listing");
  // Takes the write permission from the old file. The run still has to end normally, with the new
  // header in the file and no temporary file beside it.
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(RunListWords({tree.Root() + "/", target.string()}), kReturned);
  EXPECT_EQ(ReadFile(target).substr(0, kTopFrame.size()), kTopFrame);
  EXPECT_FALSE(fs::exists(out / "Quirn.Lst"));
}

// The check comes before any listing is written: the run ends with 2, the message names the
// target, no Quirn.Lst appears and the object in the way stays as it was.
TEST_F(ListingFileTest, TargetThatIsNoFileIsRefusedBeforeTheWalk) {
  struct Case {
    const char* why;
    std::string name;
    const char* make;  // the shell command that makes it, given its quoted path
  };
  const Case cases[] = {
      {"a directory", "listing", "mkdir"},
      {"a FIFO", "pipe.lst", "mkfifo"},
      {"a broken link", "gone.lst", "ln -s nowhere"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // Clears the screen of the case before, so the message found below was written by this run.
    platform::ResetConsoleForTest();
    TempTree out;
    const fs::path target = out / row.name;
    ASSERT_EQ(std::system((std::string(row.make) + " '" + target.string() + "'").c_str()), 0);
    EXPECT_EQ(RunListWords({tree.Root() + "/", target.string()}), 2);
    EXPECT_NE(ScreenText().find("Message: Target " + target.string()), std::string::npos)
        << ScreenText();
    EXPECT_FALSE(fs::exists(out / "Quirn.Lst"));
    // The link leads nowhere, and exists() follows links and would call it missing. is_symlink()
    // looks at the link itself.
    EXPECT_TRUE(fs::is_symlink(target) || fs::exists(target));
  }
}

// A leading dot keeps a file out of the rows of a listing, as .hidden.mp3 shows above, but it must
// not hinder a target, be it new or already there.
TEST_F(ListingFileTest, TargetWhoseNameBeginsWithADotIsWrittenLikeAnyOther) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "replacing an old one" : "a new file");
    TempTree out;
    const fs::path target = out / ".listing";
    if (existed) {
      WriteFile(target, "old listing");
    }
    ASSERT_EQ(RunListWords({tree.Root() + "/", target.string()}), kReturned);
    EXPECT_EQ(ReadFile(target).substr(0, kTopFrame.size()), kTopFrame);
    EXPECT_FALSE(fs::exists(out / "Quirn.Lst"));
  }
}

// The target lies inside the tree that is walked. Neither the temporary file nor the new listing
// may turn up as a row; only a file that was there under the target's name before the run does.
TEST_F(ListingFileTest, TheListingBeingWrittenIsNoFileOfTheTree) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "song.mp3", kFrame128, 16000);
  const std::string target = (root / "list.lst").string();
  struct Case {
    const char* why;
    bool olderListing;
    std::vector<std::string> names;  // name and type of every row
  };
  const Case cases[] = {
      {"no listing before: the target does not exist during the walk", false, {"song MP3"}},
      {"an older listing under the target's name is a file like any",
       true,
       {"list LST", "song MP3"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // The first run leaves its listing behind. Removing it gives each case the start it describes,
    // and the older listing is then written only where the case asks for one.
    fs::remove(target);
    if (row.olderListing) {
      WriteFile(target, "an older listing");
    }
    ASSERT_EQ(RunListWords({tree.Root() + "/", target, "-Stat=0"}), kReturned);
    std::vector<std::string> names;
    for (const std::string& line : RowLines(ReadFile(target))) {
      names.push_back(platform::TrimBlanks(line.substr(0, 50)) + " " + line.substr(51, 3));
    }
    EXPECT_EQ(names, row.names);
    EXPECT_FALSE(fs::exists(root / "Quirn.Lst"));
  }
}

// Where the target made during the walk, by someone else, is no plain file by the time the
// listing is placed: the placement is refused and that is the fatal error report, the
// temporary file removed, never a listing left as Quirn.Lst with a normal end.
std::string TargetMadeDuringTheWalk;
// Chooses what the hook makes, a FIFO or a directory. The hook receives only a string it ignores,
// so this and the path reach it as globals.
bool TargetMadeAFifo = false;

// Makes the obstacle at most once per target: an empty path switches it off, and later calls find
// the target in place and do nothing. symlink_status looks at the name itself, so even a link that
// leads nowhere would count as present.
void MakeTargetDuringTheWalk(const std::string&) {
  if (!TargetMadeDuringTheWalk.empty() &&
      !fs::exists(fs::symlink_status(TargetMadeDuringTheWalk))) {
    if (TargetMadeAFifo) {
      std::system(("mkfifo '" + TargetMadeDuringTheWalk + "'").c_str());
    } else {
      fs::create_directory(TargetMadeDuringTheWalk);
    }
  }
}

TEST_F(ListingFileTest, ATargetThatBecomesNoFileDuringTheWalkEndsInTheReport) {
  WriteSized(tree / "song.mp3", kFrame128, 16000);
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
    TempTree out;
    TargetMadeDuringTheWalk = (out / "list.lst").string();
    TargetMadeAFifo = fifo;
    SetBeforeOpenHookForTest(MakeTargetDuringTheWalk);
    // The code is 1 and not the 2 of a refused target: nothing stood there at the check before the
    // walk, and the obstacle is met only when the listing is to be placed.
    EXPECT_EQ(RunListWords({tree.Root() + "/", TargetMadeDuringTheWalk}), 1);
    // Takes the hook out before the checks, so that it cannot act in a run that follows.
    SetBeforeOpenHookForTest(nullptr);
    // One of the two must be there, just as the hook made it: a failed placement may neither
    // replace nor remove what is in the way.
    EXPECT_EQ(fs::is_fifo(TargetMadeDuringTheWalk), fifo);
    EXPECT_EQ(fs::is_directory(TargetMadeDuringTheWalk), !fifo);
    EXPECT_FALSE(fs::exists(out / "Quirn.Lst"));
  }
  TargetMadeDuringTheWalk.clear();
}

// Here the temporary file and the target are one and the same, so the clean-up that removes
// Quirn.Lst in other runs must not take the finished listing with it.
TEST_F(ListingFileTest, TargetNamedAsTheTemporaryFileKeepsTheListing) {
  TempTree out;
  ASSERT_EQ(RunListWords({tree.Root() + "/", (out / "Quirn.Lst").string()}), kReturned);
  EXPECT_EQ(ReadFile(out / "Quirn.Lst").substr(0, kTopFrame.size()), kTopFrame);
}

// The leftover is far longer than the listing of an empty tree, so if it were overwritten without
// being emptied, a tail of x would remain. The check relies on header and total line having no "x"
// of their own.
TEST_F(ListingFileTest, LeftoverTemporaryFileIsEmptiedFirst) {
  TempTree out;
  WriteFile(out / "Quirn.Lst", std::string(100000, 'x'));
  ASSERT_EQ(RunListWords({tree.Root() + "/", (out / "new.lst").string()}), kReturned);
  EXPECT_EQ(ReadFile(out / "new.lst").find('x'), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "Quirn.Lst"));
}

// The directory of the target is not made on demand. The run ends with the fatal code 1, and out
// must be as empty as before, without the directory and without a temporary file.
TEST_F(ListingFileTest, MissingTargetDirectoryIsFatalAndLeavesNothing) {
  TempTree out;
  fs::path target = out / "missing" / "list.txt";
  EXPECT_EQ(RunListWords({tree.Root() + "/", target.string()}), 1);
  EXPECT_TRUE(fs::is_empty(out.Root()));
}

TEST_F(ListingFileTest, FailedWriteIsFatalAndLeavesAnExistingTargetAlone) {
  // 3,000 rows of 80 characters are about 240,000 bytes, far more than a listing of a few lines,
  // so there is plenty left to write when the fault strikes.
  for (int i = 0; i < 3000; ++i) {
    WriteSized(tree / ("file" + std::to_string(i) + ".txt"), "", 0);
  }
  TempTree out;
  fs::path target = out / "list.txt";
  WriteFile(target, "old listing");
  // Set only after the tree and the old target are written, so that the fault meets the listing
  // and not the preparations. ENOSPC is the error of a full disk.
  platform::InjectWriteFaultForTest(ENOSPC, 1000);
  int code = RunListWords({tree.Root() + "/", target.string()});
  // Switches the fault off before anything is checked, since it would otherwise stay in force for
  // the tests that follow.
  platform::InjectWriteFaultForTest(0, 0);
  EXPECT_EQ(code, 1);
  // The old content survives because the listing grows in a file of its own and takes the target's
  // place only when it is complete.
  EXPECT_EQ(ReadFile(target), "old listing");
}

}  // namespace
}  // namespace test_support
