// LIST run by the real program, as a user types it: argument vector, start-up, the host's
// country symbols (the C locale here), the screen as a transcript, the listing in place.

#include <cstdlib>

#include "listing/listing_fixture.h"

namespace test_support {
namespace {

TEST(ListProgramTest, ListsATreeWithTheFinalStatistics) {
  FillGlobalTables();  // the day and month names of the expected header
  TempTree tree;
  TempTree output;
  fs::create_directory(tree / "Rock");
  fs::create_directory(tree / "Jazz");
  fs::copy_file(DataFile("stereo-128k-44100.mp3"), tree / "Rock" / "Sine in A.mp3");
  WriteSized(tree / "Rock" / "cover.jpg", "\xFF\xD8", 10);
  fs::copy_file(DataFile("mono-64k-32000.mp3"), tree / "Jazz" / "Mono Blue.mp3");
  WriteFile(tree / "Jazz" / "notes.txt", "notes");
  fs::path listing = output / "my list.lst";
  fs::path transcript = output / "screen.txt";

  std::string command = "LC_ALL=C '" SORBATIX_EXECUTABLE "' LIST '" + tree.Root() + "/' '" +
                        listing.string() + "' -r -Stat=3 >'" + transcript.string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(transcript);

  std::vector<std::string> lines = HeaderLines("Sorbatix makers");
  const std::vector<std::string> body = {
      kSeparator,
      "Path: Jazz                                                                      ",
      kSeparator,
      kColumnHeader,
      kUnderline,
      "Mono Blue                                          MP3      8  64 1 32 0:00:01.0",
      "notes                                              TXT      0                   ",
      kSeparator,
      "Total running time: 00:00:01.044 In 2 files using 8 KiloBytes",
      "",
      kSeparator,
      "Path: Rock                                                                      ",
      kSeparator,
      kColumnHeader,
      kUnderline,
      "cover                                              JPG      0                   ",
      "Sine in A                                          MP3     16 128 2 44 0:00:01.0",
      kSeparator,
      "Total running time: 00:00:01.045 In 2 files using 16 KiloBytes",
      "",
      kSeparator,
      kTitle,
      kSeparator,
      "| MPEG audio files (MP3)       | Files      :      2 | Kilobytes  :         24 |",
      "| WAV Layer III files (WA3)    | Files      :      0 | Kilobytes  :          0 |",
      "| Other audio files (WAV,AIF)  | Files      :      0 | Kilobytes  :          0 |",
      "| Graphic files (GIF,JPG,...)  | Files      :      1 | Kilobytes  :          0 |",
      "| Other unknow files           | Files      :      1 | Kilobytes  :          0 |",
      kSeparator,
      "  Running time: 00:00:02.089   | Files      :      4 | Kilobytes  :         24",
  };
  lines.insert(lines.end(), body.begin(), body.end());
  EXPECT_EQ(ReadFile(listing), JoinLines(lines));
  EXPECT_FALSE(fs::exists(output / "Quirn.Lst"));

  // The screen went to a file: plain UTF-8 text without escape sequences.
  std::string screen = ReadFile(transcript);
  EXPECT_EQ(screen.find('\x1B'), std::string::npos);
  EXPECT_NE(screen.find("Total Files: 4"), std::string::npos) << screen;
  // Row 4 shows the last file searched: names come in byte order, so "cover.jpg" after "Sine".
  EXPECT_NE(screen.find(" FileName: cover.jpg"), std::string::npos) << screen;
}

}  // namespace
}  // namespace test_support
