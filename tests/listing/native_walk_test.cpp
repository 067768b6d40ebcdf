// The walk goes by native paths: directories whose names share one display form keep their
// own files, and row 17's kilobytes round at the half as the listing's numbers do.

#include "listing/listing_fixture.h"
#include "platform/find.h"

namespace test_support {
namespace {

using NativeWalkTest = ListingTest;

TEST_F(NativeWalkTest, DirectoriesOfOneDisplayFormListTheirOwnFiles) {
  // x\xFE and x\xFF are not UTF-8: both show as "x_".
  WriteSized(tree / "x\xFE" / "first.txt", "", 0);
  WriteSized(tree / "x\xFF" / "second.txt", "", 0);
  std::string listing = ListRoot({"-r"});
  EXPECT_EQ(
      PathLines(listing),
      (std::vector<std::string>{
          "Path: x_                                                                        ",
          "Path: x_                                                                        "}));
  std::vector<std::string> names;
  for (const std::string& row : RowLines(listing)) {
    names.push_back(platform::TrimBlanks(row.substr(0, 50)));
  }
  // Equal display paths come in the byte order of their native forms.
  EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST_F(NativeWalkTest, RowSeventeenRoundsKiloBytesHalfAwayFromZero) {
  struct Row {
    const char* why;
    std::uintmax_t sizeBytes;
    const char* kiloBytes;
  };
  const Row rows[] = {
      {"below a half", 511, "0"},
      {"a half", 512, "1"},
      {"just below one and a half", 1535, "1"},
      {"one and a half", 1536, "2"},
      {"two and a half goes up, not to the even 2", 2560, "3"},
      {"grouped", 1024u * 1234567u + 512u, "1,234,568"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    TempTree files;
    WriteSized(files / "data.dat", "", row.sizeBytes);
    platform::ResetConsoleForTest();
    ListRoot({}, files.Root() + "/");
    EXPECT_EQ(platform::RowText(platform::Screen(), 17),
              Columns({{2, "Total Files: 1"},
                       {25, std::string("Total K/Bytes: ") + row.kiloBytes},
                       {55, "Total Time: 00:00:00.000"}}));
  }
}

}  // namespace
}  // namespace test_support
