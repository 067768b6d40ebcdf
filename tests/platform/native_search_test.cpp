// Searches of a directory given by its native path, the search for subdirectories only, and
// the identity (device and inode) of a native path, over real trees.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/find.h"
#include "support/temp_tree.h"

namespace {

using platform::FindInNativeDirectory;
using platform::FindRecord;

// A copy of what FindRecord holds for one entry. It is needed because FindRecord is shared and is
// filled anew as the search moves on.
struct Found {
  std::string longName;
  std::string shortName;
  std::uint32_t attributes = 0;
};

// Every entry a search in the native directory gives, first to last; closed afterwards.
std::vector<Found> AllFound(const std::string& nativeDirectory, std::uint32_t allowed,
                            bool directoriesOnly) {
  std::vector<Found> found;
  // FindInNativeDirectory starts the search and gives the first name; FindMatch with an empty
  // pattern goes on with that same search. An empty name ends it.
  for (std::string name = FindInNativeDirectory(nativeDirectory, "*", allowed, directoriesOnly);
       !name.empty(); name = platform::FindMatch("", allowed)) {
    found.push_back(Found{FindRecord.longName, FindRecord.shortName, FindRecord.attributes});
  }
  platform::CloseFind();
  return found;
}

// Two entries whose native names differ can give the same string here, as "x\xFE" and "x\xFF" both
// give "x_".
std::vector<std::string> LongNames(const std::vector<Found>& found) {
  std::vector<std::string> names;
  for (const Found& entry : found) {
    names.push_back(entry.longName);
  }
  return names;
}

// Device and inode as the kernel reports them for path (links followed).
std::pair<std::uint64_t, std::uint64_t> KernelIdentity(const std::string& path) {
  struct stat info {};
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. If stat
  // fails, the zeroed struct gives the identity 0, 0.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// A fresh tree for each test, with files, directories, links, a FIFO and a socket side by side, so
// that a search which lets the wrong kind through shows an extra name.
class NativeSearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.WriteFile("plain.mp3", "a");
    // Made before "a-dir", so results in order of creation would not match the sorted lists the
    // tests expect.
    tree.MakeDirectory("b-dir");
    tree.MakeDirectory("a-dir");
    tree.MakeDirectory(".hidden-dir");
    tree.MakeFifo("pipe");
    tree.MakeSocket("sock");
    tree.MakeLink("dangling", "no-such-target");
    tree.MakeLink("link-to-dir", "a-dir");
    tree.MakeLink("link-to-file", "plain.mp3");
    // Two native names of one display form ("x_"), each a directory with its own file.
    tree.WriteFile("x\xFE/one.txt", "1");
    tree.WriteFile("x\xFF/two.txt", "2");
  }
  // Closes a search that a test leaves open, such as the FindMatch loop below or one broken off by
  // an exception, so the next test does not inherit it.
  void TearDown() override { platform::CloseFind(); }

  test_support::TempTree tree;
};

TEST_F(NativeSearchTree, DirectoriesOnlyGivesEveryDirectoryAndNothingElse) {
  const std::vector<Found> found = AllFound(tree.Root() + "/", platform::kAttributeDirectory, true);
  // The link to a directory counts as a directory, while the dangling link, the link to a file,
  // the FIFO and the socket are left out.
  EXPECT_EQ(LongNames(found),
            (std::vector<std::string>{"a-dir", "b-dir", "link-to-dir", "x_", "x_"}));
  for (const Found& entry : found) {
    SCOPED_TRACE(entry.longName);
    // Equality, not a test of one bit: an entry with a further attribute bit set would fail here.
    EXPECT_EQ(entry.attributes, platform::kAttributeDirectory);
  }
  // Fatal, because the next two lines index the last entries.
  ASSERT_EQ(found.size(), 5u);
  // Both long names are "x_"; the short name carries the native bytes that tell the two
  // directories apart.
  EXPECT_EQ(found[3].shortName, "x\xFE");
  EXPECT_EQ(found[4].shortName, "x\xFF");
  // Hidden directories need their bit, as in every search.
  EXPECT_EQ(LongNames(AllFound(tree.Root() + "/",
                               platform::kAttributeDirectory | platform::kAttributeHidden, true)),
            (std::vector<std::string>{".hidden-dir", "a-dir", "b-dir", "link-to-dir", "x_", "x_"}));
}

TEST_F(NativeSearchTree, WithoutDirectoriesOnlyItIsTheSearchOfFindMatch) {
  // With no attribute bits allowed, directories and the hidden one are missing, and so are the
  // FIFO, the socket and the dangling link. The link to a plain file is given like a file.
  const std::vector<std::string> expected = {"link-to-file", "plain.mp3"};
  EXPECT_EQ(LongNames(AllFound(tree.Root() + "/", 0, false)), expected);
  std::vector<std::string> byFindMatch;
  for (std::string name = platform::FindMatch(tree.Root() + "/*", 0); !name.empty();
       name = platform::FindMatch("", 0)) {
    // Takes the returned name rather than FindRecord, so the returned names are checked against
    // the long names too.
    byFindMatch.push_back(name);
  }
  EXPECT_EQ(byFindMatch, expected);
}

TEST_F(NativeSearchTree, NativeDirectoryPathsOfOneDisplayFormStayApart) {
  const std::string root = tree.Root() + "/";
  // Each directory holds one file of its own, so a search that went by the display form "x_" would
  // give the wrong file for at least one of the two paths.
  EXPECT_EQ(LongNames(AllFound(root + "x\xFE/", 0, false)), (std::vector<std::string>{"one.txt"}));
  EXPECT_EQ(LongNames(AllFound(root + "x\xFF/", 0, false)), (std::vector<std::string>{"two.txt"}));
  // A directory that does not exist gives an empty result, just as one without matches would.
  EXPECT_TRUE(AllFound(root + "missing/", 0, false).empty());
}

TEST(IdentityOf, DeviceAndInodeOfEveryFormOfAPath) {
  test_support::TempTree tree;
  tree.MakeDirectory("dir/inner");
  tree.MakeLink("link", "dir");
  // The expected pairs come straight from stat, so IdentityOf is measured against the kernel and
  // not against itself.
  const auto dir = KernelIdentity(tree.Path("dir"));
  const auto root = KernelIdentity("/");
  // Whatever directory the test runs in; the rows "" and "." must both lead to it, although stat
  // itself refuses an empty path.
  const auto current = KernelIdentity(".");
  struct Row {
    const char* why;
    std::string path;
    std::pair<std::uint64_t, std::uint64_t> expected;
  };
  const Row rows[] = {
      {"a plain directory", tree.Path("dir"), dir},
      {"with its final slash", tree.Path("dir") + "/", dir},
      {"through a link", tree.Path("link"), dir},
      {"ending in \".\"", tree.Path("dir") + "/.", dir},
      {"ending in \"..\"", tree.Path("dir/inner") + "/..", dir},
      {"the root", "/", root},
      {"the root's \"..\"", "/..", root},
      {"the current directory as \"\"", "", current},
      {"the current directory as \".\"", ".", current},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    ASSERT_TRUE(platform::IdentityOf(row.path, device, inode));
    EXPECT_EQ(device, row.expected.first);
    EXPECT_EQ(inode, row.expected.second);
  }
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Only the return value tells of the failure; what the two numbers hold afterwards is not
  // checked.
  EXPECT_FALSE(platform::IdentityOf(tree.Path("missing"), device, inode));
}

}  // namespace
