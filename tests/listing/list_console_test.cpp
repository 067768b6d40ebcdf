// The console while listing, on the virtual screen: rows 3 and 4, the header panel from
// row 5 and the totals of row 17 with their colours.

#include "listing/listing_fixture.h"

namespace test_support {
namespace {

using ListConsoleTest = ListingTest;

// row and column count from 1, as on the screen; fg and bg are the colour numbers the cell must
// have, and why names the probe in a failure.
struct ColourProbe {
  const char* why;
  int row;
  int column;
  int fg;
  int bg;
};

void ExpectColours(std::initializer_list<ColourProbe> probes) {
  for (const ColourProbe& probe : probes) {
    SCOPED_TRACE(probe.why);
    const platform::ScreenCell& cell =
        platform::CellAt(platform::Screen(), probe.row, probe.column);
    EXPECT_EQ(cell.fg, probe.fg);
    EXPECT_EQ(cell.bg, probe.bg);
  }
}

TEST_F(ListConsoleTest, ScanLinesPanelAndTotalsOfTheLastFile) {
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), tree / "Sine in A.mp3");
  const std::string typed = tree.Root() + "/";
  // The value on row 3 has 67 columns, 12 to 78. A typed path that filled them would leave no
  // padding for the probe at column 78, and a longer one would lose its front.
  ASSERT_LT(typed.size(), 67u);
  ListRoot({}, typed);

  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(platform::RowText(screen, 3), Columns({{2, "Path    : "}, {12, typed}}));
  EXPECT_EQ(platform::RowText(screen, 4),
            " FileName: Sine in A.mp3                                                        ");
  EXPECT_EQ(platform::RowText(screen, 17),
            " Total Files: 1         Total K/Bytes: 16             Total Time: 00:00:01.045  ");
  // The panel's frame starts on row 5, its first cell on row 6.
  EXPECT_EQ(platform::CellAt(screen, 5, 1).ch, 0xDA);
  // The panel's left frame stands in column 1, so the text is read from column 2; label and value
  // together fill 18 columns.
  EXPECT_EQ(platform::RowText(screen, 6).substr(1, 18), "Valid        : Yes");
  EXPECT_EQ(platform::CellAt(screen, 16, 1).ch, 0xC0);
  ExpectColours({
      {"row 3 label", 3, 2, 15, 1},
      {"row 3 value", 3, 12, 14, 1},
      {"row 3 value padding", 3, 78, 14, 1},
      {"row 4 label", 4, 11, 15, 1},
      {"row 4 value", 4, 12, 14, 1},
      {"row 17 files label", 17, 2, 11, 0},
      {"row 17 files value", 17, 15, 14, 0},
      {"row 17 kilobytes label", 17, 25, 11, 0},
      {"row 17 kilobytes value", 17, 40, 14, 0},
      {"row 17 time label", 17, 55, 11, 0},
      {"row 17 time value", 17, 67, 14, 0},
  });
  // Once the listing has ended, the drawing colours are back at 7 on 0, whatever the rows and the
  // panel used last.
  EXPECT_EQ(screen.fg, 7);
  EXPECT_EQ(screen.bg, 0);
}

TEST_F(ListConsoleTest, LongPathsAndNamesShowTheirLast67Characters) {
  // The name has 84 characters; of its last 67, ".txt" takes 4 and the y's 60, which leaves 3 x's.
  // The directory's 70 d's and "/" likewise end as 66 d's and "/".
  const std::string name = std::string(20, 'x') + std::string(60, 'y') + ".txt";
  const std::string directory(70, 'd');
  WriteSized(tree / directory / name, "", 0);
  ListRoot({}, (tree / directory).string() + "/");
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(platform::RowText(screen, 3),
            Columns({{2, "Path    : "}, {12, std::string(66, 'd') + "/"}}));
  EXPECT_EQ(
      platform::RowText(screen, 4),
      Columns({{2, "FileName: "}, {12, std::string(3, 'x') + std::string(60, 'y') + ".txt"}}));
}

TEST_F(ListConsoleTest, TotalsGrowOverTheDirectoriesOfTheRun) {
  // The sizes add up to 600 + 1,400 + 3,636 = 5,636 KBytes, the last being 3,723,000 bytes
  // rounded. The time comes from the one MP3 file. Totals started afresh for each directory would
  // end with those of b alone.
  WriteSized(tree / "a" / "one.dat", "", 600 * 1024);
  WriteSized(tree / "b" / "two.dat", "", 1400 * 1024);
  WriteSized(tree / "b" / "three.mp3", kFrame8Mono, 3723 * 1000);  // 1:02:03
  ListRoot({"-r"});
  EXPECT_EQ(platform::RowText(platform::Screen(), 17),
            " Total Files: 3         Total K/Bytes: 5,636          Total Time: 01:02:03.000  ");
}

TEST_F(ListConsoleTest, HundredHoursAndMoreOnTheTotalsLineAndThePanel) {
  // 1,860,000 s at 1,000 bytes a second (sparse on disk): 13 characters, up to column 79.
  WriteSized(tree / "days.mp3", kFrame8Mono, 1860000000);
  ListRoot({});
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(platform::RowText(screen, 17), Columns({{2, "Total Files: 1"},
                                                    {25, "Total K/Bytes: 1,816,406"},
                                                    {55, "Total Time: 516:40:00.000"}}));
  // The panel's "Lenght" cell (cell 19: right column, ninth row of the panel from row 6).
  EXPECT_EQ(platform::RowText(screen, 14).substr(40, 38), "Lenght       : 516:40:00.000          ");
}

}  // namespace
}  // namespace test_support
