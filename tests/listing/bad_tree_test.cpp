// Trees a live collection can hold: special files, link cycles, large directories and trees,
// names that are not plain ASCII, files that vanish during the walk.

#include <cstdlib>

#include "listing/listing_fixture.h"
#include "platform/find.h"
#include "platform/walk_ahead.h"

namespace test_support {
namespace {

using BadTreeTest = ListingTest;

// The quotes keep a path with blanks together as one word for the shell.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// An ASSERT can only leave a function that returns void, and it ends this helper, not the test
// that called it.
void MakeFifo(const fs::path& path) {
  ASSERT_EQ(std::system(("mkfifo " + Quoted(path)).c_str()), 0);
}

// Binding a Unix socket creates its directory entry, which stays behind when the Python process
// ends. The path travels as an argument, so it needs no quoting inside the Python text.
void MakeSocket(const fs::path& path) {
  std::string command =
      "python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " +
      Quoted(path);
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// The name column is the first 50 characters of a row, padded with blanks that are trimmed off
// here.
std::vector<std::string> RowNames(const std::string& listing) {
  std::vector<std::string> names;
  for (const std::string& line : RowLines(listing)) {
    names.push_back(platform::TrimBlanks(line.substr(0, 50)));
  }
  return names;
}

TEST_F(BadTreeTest, FifoSocketDeviceAndHiddenEntriesAreNeverOpenedOrListed) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "ok.mp3", kFrame128, 16000);
  MakeFifo(root / "fifo.mp3");
  MakeSocket(root / "socket.mp3");
  // The name ends in .mp3 but the link leads to a device, so the walk has to judge an entry by
  // what it points to and not by its extension.
  fs::create_symlink("/dev/null", root / "device.mp3");
  fs::create_symlink(root / "missing.mp3", root / "broken.mp3");
  fs::create_directory(root / "sub");
  MakeFifo(root / "sub" / "pipe.wav");
  WriteSized(root / ".hidden" / "inside.mp3", kFrame128, 16000);  // hidden: not walked
  WriteSized(root / "ro.txt", "", 0);                             // read-only: listed
  fs::permissions(root / "ro.txt", fs::perms::owner_read);
  // A FIFO opened for reading would block until a writer came; the run must end.
  std::string listing = ListRoot({"-r", "-Empty"});
  EXPECT_EQ(RowNames(listing), (std::vector<std::string>{"ok", "ro"}));
  // The two blocks are the root and sub. Sub holds nothing but a FIFO and still gets a block under
  // -Empty, while .hidden gets none.
  EXPECT_EQ(PathLines(listing).size(), 2u);
}

TEST_F(BadTreeTest, LinkedDirectoriesAreWalkedOnceAndCyclesEnd) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "top.txt", "", 0);
  WriteSized(root / "a" / "inside.txt", "", 0);
  fs::create_directory_symlink("..", root / "a" / "up");        // back to the start
  fs::create_directory_symlink(".", root / "a" / "self");       // to itself
  fs::create_directory_symlink(root / "a", root / "b");         // a second way to a
  fs::create_directory_symlink(root / "a" / "up", root / "c");  // the start once more
  // Four links lead back to just two real directories, so two blocks are expected. A walk that
  // followed each link afresh would go round through a/up and a/self without end.
  EXPECT_EQ(
      PathLines(ListRoot({"-r"})),
      (std::vector<std::string>{
          "Path: Root                                                                      ",
          "Path: a                                                                         "}));
  // A start typed as "." or ".." names no entry of its own: it is known by its resolved path.
  // Typed without its final "/" it is the directory path all the same.
  fs::path saved = fs::current_path();
  // The working directory belongs to the whole process, so it is saved first and put back before
  // the results are compared.
  fs::current_path(root);
  std::string dot = ListRoot({"-r"}, ".");
  fs::current_path(root / "a");
  std::string dotDot = ListRoot({"-r"}, "..");
  fs::current_path(saved);
  const std::vector<std::string> fromDot = {
      "Path: Root                                                                      ",
      "Path: a                                                                         "};
  EXPECT_EQ(PathLines(dot), fromDot);
  // Seen from inside a, ".." is the root, so both starts must give the same blocks in the same
  // order.
  EXPECT_EQ(PathLines(dotDot), fromDot);
}

// The trimmed text after "Path: " of every directory block.
std::vector<std::string> ShownPaths(const std::string& listing) {
  std::vector<std::string> paths;
  for (const std::string& line : PathLines(listing)) {
    // "Path: " is six characters long.
    paths.push_back(platform::TrimBlanks(line.substr(6)));
  }
  return paths;
}

TEST_F(BadTreeTest, ADirectoryReachedByALinkAndByItsRealPathIsListedUnderItsRealPath) {
  const fs::path root = tree.RootPath();
  // A second temporary tree gives a link target that cannot be reached by any real path below
  // root.
  TempTree outside;
  WriteSized(outside / "far.txt", "", 0);
  struct Case {
    const char* why;
    std::vector<std::pair<std::string, std::string>> links;  // name in the tree, target
    std::vector<std::string> paths;                          // the blocks, in order
  };
  // A link's directory shows up under its real path whenever that path lies in the tree, whichever
  // of the two the walk meets first. Albums has no block in any row because it holds only
  // directories and -Empty is not given. The relative target "Jazz" of "Albums/Jazz Too" is
  // resolved from Albums, the directory that holds the link.
  const Case cases[] = {
      {"the link sorts before the real path's parent",
       {{"Favourites", "Albums/Jazz"}},
       {"Albums/Jazz", "Albums/Rock"}},
      {"the link is found a level above the real directory",
       {{"A", "Albums/Rock"}},
       {"Albums/Jazz", "Albums/Rock"}},
      {"two links to one directory",
       {{"Best", "Albums/Jazz"}, {"Albums/Jazz Too", "Jazz"}},
       {"Albums/Jazz", "Albums/Rock"}},
      {"a link out of the tree keeps its own path",
       {{"Elsewhere", outside.Root()}},
       {"Albums/Jazz", "Albums/Rock", "Elsewhere"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    // The tree is rebuilt for each row so that the links of an earlier row do not take part.
    fs::remove_all(root);
    fs::create_directories(root);
    WriteSized(root / "Albums" / "Jazz" / "so what.txt", "", 0);
    WriteSized(root / "Albums" / "Rock" / "song.txt", "", 0);
    for (const auto& [name, target] : row.links) {
      fs::create_directory_symlink(target, root / name);
    }
    EXPECT_EQ(ShownPaths(ListRoot({"-r", "-Stat=0"})), row.paths);
  }
}

TEST_F(BadTreeTest, DirectoryOfFiveThousandFilesListsCompletely) {
  for (int i = 0; i < 5000; ++i) {
    // Adding 10000 and dropping the first digit pads the number to four digits: 7 becomes 10007
    // and then "0007". The sorted order is then the numeric one, so names[1234] has to be n1234.
    std::string number = std::to_string(10000 + i).substr(1);
    WriteSized(tree / ("n" + number + ".txt"), "", 0);
  }
  std::string listing = ListRoot({});
  std::vector<std::string> names = RowNames(listing);
  // The ASSERT guards the element accesses below, which would be undefined on a shorter list.
  ASSERT_EQ(names.size(), 5000u);
  EXPECT_EQ(names.front(), "n0000");
  EXPECT_EQ(names[1234], "n1234");
  EXPECT_EQ(names.back(), "n4999");
  EXPECT_NE(listing.find("Total running time: 00:00:00.000 In 5,000 files using 0 KiloBytes"),
            std::string::npos);
}

TEST_F(BadTreeTest, TreeOfTwoThousandDirectoriesListsCompletely) {
  // One chain of a hundred nested directories tests depth, and the loops after it test breadth
  // with 50 directories of 37 subdirectories each.
  fs::path chain = tree.Root();
  for (int depth = 0; depth < 100; ++depth) {
    chain /= "c";
    WriteSized(chain / "f.txt", "", 0);
  }
  for (int top = 0; top < 50; ++top) {
    // The insert puts a single 'd' in front of the number, so the names run from d100 to d149.
    // Starting at 100 keeps them equally long and thus in numeric order when sorted.
    fs::path upper = tree / std::to_string(100 + top).insert(0, 1, 'd');
    WriteSized(upper / "f.txt", "", 0);
    for (int sub = 0; sub < 37; ++sub) {
      const std::string number = std::to_string(100 + sub);
      WriteSized(upper / ("s" + number) / "f.txt", "", 0);
    }
  }
  std::vector<std::string> paths = PathLines(ListRoot({"-r"}));
  // Each of the 50 upper directories counts itself and its 37 subdirectories, so the sum is 100 +
  // 50 * 38 = 2000. The root holds no file of its own and gets no block.
  ASSERT_EQ(paths.size(), 100u + 50u * 38u);
  EXPECT_EQ(paths[0],
            "Path: c                                                                         ");
  EXPECT_EQ(paths[1],
            "Path: c/c                                                                       ");
  // The chain fills indexes 0 to 99, and each upper directory comes before its own subdirectories.
  EXPECT_EQ(paths[100],
            "Path: d100                                                                      ");
  EXPECT_EQ(paths[101],
            "Path: d100/s100                                                                 ");
  EXPECT_EQ(paths.back(),
            "Path: d149/s136                                                                 ");
}

TEST_F(BadTreeTest, OddNamesAppearInTheirDisplayForm) {
  const fs::path root = tree.RootPath();
  WriteSized(root / "Hip-Hop Mix.txt", "", 0);
  WriteSized(root / "M\xC3\xBCller.mp3", kFrame128, 16000);  // opened by its native name
  WriteSized(root / "bad\xFF\xFEname.txt", "", 0);           // not UTF-8
  WriteSized(root / "esc\x1B[31mred.txt", "", 0);            // a terminal command
  WriteSized(root / "e\xCC\x81t\xC3\xA9.txt", "", 0);        // decomposed and composed é
  std::string listing = ListRoot({"-Stat=0"});
  // Bytes that are not valid UTF-8 and the escape byte become underscores, and accented letters
  // become one byte each, so both spellings of é end up as 82. The order ignores case and files é
  // with e: esc, ét, Hip-Hop. The running time shows that the MP3 file was really opened: 16000
  // bytes are 128000 bits, one second at 128 kbit/s.
  EXPECT_EQ(
      RowLines(listing),
      (std::vector<std::string>{
          "bad__name                                          TXT      0                   ",
          "esc_[31mred                                        TXT      0                   ",
          "\x82t\x82                                                TXT      0                   ",
          "Hip-Hop Mix                                        TXT      0                   ",
          "M\x81ller                                             MP3     16 128 2 44 0:00:01.0",
      }));
  for (std::size_t i = 0; i < listing.size(); ++i) {
    // Where char is signed, a byte such as 82 would be negative and count as a control byte
    // without this cast.
    unsigned char ch = static_cast<unsigned char>(listing[i]);
    if (ch < 0x20 && ch != '\r' && ch != '\n') {
      ADD_FAILURE() << "control byte " << int{ch} << " at " << i;
    }
  }
  // The screen is checked apart from the listing file, since an escape byte in a name could reach
  // either one.
  for (const platform::ScreenCell& cell : platform::Screen().cells) {
    EXPECT_NE(cell.ch, 0x1B);
  }
}

// The hooks below are given only the path about to be opened, so the tests name their target
// through this global. Its leading slash makes the suffix match a whole file name: "/b.mp3" does
// not match "ab.mp3".
std::string VanishingName;

void RemoveVanishingFile(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName)) {
    fs::remove(nativePath);
  }
}

// The name still exists afterwards but is no longer a regular file, so the opening fails for a
// reason other than a missing file.
void ReplaceByFifo(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName)) {
    fs::remove(nativePath);
    MakeFifo(nativePath);
  }
}

TEST_F(BadTreeTest, FileThatVanishesBeforeItsOpeningIsSkipped) {
  for (const char* name : {"a.mp3", "b.mp3", "c.wav"}) {
    WriteSized(tree / name, kFrame128, 16000);
  }
  struct Case {
    const char* why;
    std::string vanishing;
    std::vector<std::string> names;
  };
  // The rows build on each other: b.mp3 is already gone when the second one starts, so only a is
  // left after c.wav vanishes.
  const Case cases[] = {
      {"an MP3 file", "/b.mp3", {"a", "c"}},
      {"a WAV file", "/c.wav", {"a"}},
  };
  // The hook acts after the walk has found the file and before it is opened, which is the gap this
  // test needs.
  SetBeforeOpenHookForTest(RemoveVanishingFile);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    VanishingName = row.vanishing;
    EXPECT_EQ(RowNames(ListRoot({})), row.names);
  }
}

void ReplaceByDirectory(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName)) {
    fs::remove(nativePath);
    fs::create_directory(nativePath);
  }
}

void ReplaceByDeviceLink(const std::string& nativePath) {
  if (nativePath.ends_with(VanishingName)) {
    fs::remove(nativePath);
    fs::create_symlink("/dev/null", nativePath);
  }
}

// A live tree: a file found by the search that is something else when it is opened is passed
// over as a file that is gone, and counted; the run goes on (a failure to read a file that is
// still one stays the fatal report: ReliabilityUnreadable).
TEST_F(BadTreeTest, AFoundFileThatIsNoFileWhenOpenedIsPassedOverAndCounted) {
  for (const char* name : {"a.mp3", "b.mp3", "c.wav"}) {
    WriteSized(tree / name, kFrame128, 16000);
  }
  struct Case {
    const char* why;
    void (*change)(const std::string&);
  };
  const Case cases[] = {
      {"a FIFO", ReplaceByFifo},
      {"a directory", ReplaceByDirectory},
      {"a link to a device", ReplaceByDeviceLink},
  };
  VanishingName = "/b.mp3";
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    WriteSized(tree / "b.mp3", kFrame128, 16000);
    SetBeforeOpenHookForTest(row.change);
    const std::uint64_t before = platform::ChangedWalkEntries();
    EXPECT_EQ(RowNames(ListRoot({})), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(platform::ChangedWalkEntries() - before, 1u);
    // The end of the run says so, below the totals.
    EXPECT_EQ(platform::RowText(platform::Screen(), 19).substr(0, 45),
              " Passed over 1 entry changed during the scan ");
    SetBeforeOpenHookForTest(nullptr);
    fs::remove_all(tree / "b.mp3");
  }
  // A tree that stands still: row 19 stays blank, as it always was.
  WriteSized(tree / "b.mp3", kFrame128, 16000);
  platform::ResetConsoleForTest();
  EXPECT_EQ(RowNames(ListRoot({})), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(platform::RowText(platform::Screen(), 19), std::string(80, ' '));
}

// Directories found by the walk that are gone, or something else, when their turn comes to be
// listed: a removed one, or one that is a file now, lists as empty (as a vanished file is passed
// over) and is counted.
TEST_F(BadTreeTest, ADirectoryChangedBetweenItsFindingAndItsListing) {
  struct Case {
    const char* why;
    void (*change)(const fs::path& directory);
    int exitCode;  // kReturned when the listing went on
  };
  const Case cases[] = {
      {"removed", [](const fs::path& directory) { fs::remove_all(directory); }, kReturned},
      {"replaced by a file",
       [](const fs::path& directory) {
         fs::remove_all(directory);
         WriteFile(directory, "a file now");
       },
       kReturned},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.why);
    const std::uint64_t before = platform::ChangedWalkEntries();
    const fs::path directory = tree / "changing";
    fs::create_directories(directory);
    WriteSized(directory / "a.mp3", kFrame128, 16000);
    DirectoryTable table;
    std::int64_t count = 0;
    const std::string start = tree.Slash();
    CollectDirectories(count, table, start, start);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(table.ShortPathOf(1), start + "changing/");
    row.change(directory);
    ListOptions options;
    std::vector<FileEntry> rows;
    DirectoryTotals totals;
    EXPECT_EQ(ExitCodeOf([&] {
                ListDirectory(options, table.LongPathOf(1), table.ShortPathOf(1), rows, totals);
              }),
              row.exitCode);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(platform::ChangedWalkEntries() - before, 1u);
    fs::remove_all(directory);
  }
}

}  // namespace
}  // namespace test_support
