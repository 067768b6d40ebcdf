// Directory searches, the two path forms, attributes, delete and rename over real trees.
#include "platform/find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "support/exit_code.h"
#include "support/temp_tree.h"

namespace {

using platform::FindMatch;
using platform::FindRecord;

// Every name a search gives, first to last; the search is closed afterwards.
std::vector<std::string> AllMatches(const std::string& mask, std::uint32_t allowed) {
  // The first call carries the mask and opens the search; each later call passes an empty mask,
  // which means continue. An empty name marks the end, so a search without matches gives an empty
  // vector.
  std::vector<std::string> names;
  for (std::string name = FindMatch(mask, allowed); !name.empty(); name = FindMatch("", allowed)) {
    names.push_back(name);
  }
  platform::CloseFind();
  return names;
}

// The attributes the search reports for one entry of root (allowing everything).
std::uint32_t FoundAttributes(const std::string& root, const std::string& name) {
  // The name serves as a mask without wildcards, so it must not contain a star or question mark.
  // 0x17 is 10h, 04h, 02h and 01h together; the label bit 08h is left out.
  const std::string found = FindMatch(root + "/" + name, 0x17);
  // 0xFFFF stands for not found. It equals no attribute value in the tables here, so a missed
  // entry fails the comparison instead of passing as a plain file with 0. The record is read
  // before the search is closed.
  const std::uint32_t attributes = found.empty() ? 0xFFFF : FindRecord.attributes;
  platform::CloseFind();
  return attributes;
}

// Tells whether this process can list a directory whose mode forbids it, as a superuser can. The
// caller must have taken the mode bits away first. The error_code form of the iterator reports a
// refusal in error instead of throwing.
bool CanReadUnreadableDirectories(const test_support::TempTree& tree, const std::string& dir) {
  std::error_code error;
  std::filesystem::directory_iterator probe(tree.Path(dir), error);
  return !error;
}

// A mask must cover the whole name, byte for byte. For "*a*b" against "xaxab" the first star takes
// "x" and the second takes "xa", which leaves the final b. For "*ab" against "aab" a star that
// takes nothing fails at the second a, so the matcher has to go back and let the star take one
// character.
TEST(MatchesMask, StarAndQuestionMarkAgainstDisplayNames) {
  struct Row {
    const char* mask;
    const char* name;
    bool matches;
    const char* why;
  };
  const Row rows[] = {
      {"*", "song.mp3", true, "a lone star takes every name"},
      {"*", ".hidden", true, "the star takes a leading dot too"},
      {"*.mp3", "song.mp3", true, "star then a fixed extension"},
      {"*.mp3", "song.MP3", false, "the comparison keeps case"},
      {"*.mp3", "song.mp3.bak", false, "the fixed tail must end the name"},
      {"*.*", "README", false, "a dot in the mask needs a dot in the name"},
      {"?", "a", true, "question mark takes one character"},
      {"?", "ab", false, "question mark takes exactly one"},
      {"?", "", false, "question mark does not take nothing"},
      {"a?c", "abc", true, "question mark in the middle"},
      {"a*", "a", true, "star may take nothing"},
      {"*a*b", "xaxab", true, "backtracking over two stars"},
      {"*ab", "aab", true, "backtracking after a false start"},
      {"*x", "abc", false, "no match for the last character"},
      {"song.mp3", "song.mp3", true, "no wildcard: the whole name"},
      {"Song.mp3", "song.mp3", false, "no wildcard, case differs"},
      {"", "a", false, "an empty mask matches no name"},
      {"Caf\x82*", "Caf\x82 Noir", true, "CP437 bytes match themselves"},
      {"bad_*", "bad_.mp3", true, "the substitute character is ordinary"},
  };
  for (const Row& row : rows) {
    // The reason is attached to a failure, because a failed EXPECT lets the loop go on and the row
    // would otherwise be unknown.
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::MatchesMask(row.mask, row.name), row.matches);
  }
}

// Only 02h, 04h and 10h restrict: each one set in the entry must also be set in the allowed value.
// Entry 12h with 10h allowed leaves 02h over and is refused; entry 05h with 04h allowed leaves
// only 01h, which is ignored.
TEST(AdmitsAttributes, SpecialBitsMustAllBeAllowed) {
  struct Row {
    std::uint32_t entry;
    std::uint32_t allowed;
    bool admitted;
    const char* why;
  };
  const Row rows[] = {
      {0x00, 0x00, true, "a plain file always"},
      {0x01, 0x00, true, "read-only does not restrict"},
      {0x10, 0x00, false, "a directory needs 10h"},
      {0x10, 0x10, true, "a directory with 10h"},
      {0x00, 0x10, true, "plain files come with directories"},
      {0x12, 0x10, false, "a hidden directory needs 02h as well"},
      {0x12, 0x12, true, "a hidden directory with both"},
      {0x02, 0x00, false, "a hidden file needs 02h"},
      {0x04, 0x10, false, "a system entry needs 04h"},
      {0x05, 0x04, true, "read-only system entry with 04h"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::AdmitsAttributes(row.entry, row.allowed), row.admitted);
  }
}

// Blanks go from both ends and stay inside the text; a text of blanks alone becomes empty.
// CutAtNul keeps what stands before the first NUL and needs that NUL to be present.
TEST(TextHelpers, TrimBlanksAndCutAtNul) {
  EXPECT_EQ(platform::TrimBlanks("  LIST  "), "LIST");
  EXPECT_EQ(platform::TrimBlanks("\tLIST "), "\tLIST");  // only character 32
  EXPECT_EQ(platform::TrimBlanks("   "), "");
  EXPECT_EQ(platform::TrimBlanks(""), "");
  EXPECT_EQ(platform::TrimBlanks("a b"), "a b");
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs. A plain literal would be cut at its first NUL on
  // conversion to std::string, and the field would arrive without any NUL, which is the case that
  // gives an empty result.
  EXPECT_EQ(platform::CutAtNul("NAME\0\0\0"s), "NAME");
  EXPECT_EQ(platform::CutAtNul("\0NAME"s), "");
  EXPECT_EQ(platform::CutAtNul("NAME"), "");  // a field without NUL gives nothing
  EXPECT_EQ(platform::CutAtNul("A\0B\0"s), "A");
}

// One entry or more of each kind a search tells apart. The tests below compare complete listings,
// so an entry added here must also be added to each expected list whose mask and attributes admit
// it.
class SearchTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The files are made in an order other than byte order, so creation order cannot pass for
    // sorting. Their sizes of 2, 1 and 3 bytes tell them apart in the size checks. b.mp3 and B.mp3
    // need a file system that distinguishes case.
    tree.WriteFile("b.mp3", "bb");
    tree.WriteFile("a.mp3", "a");
    tree.WriteFile("B.mp3", "BBB");
    tree.WriteFile("_x", "");
    tree.WriteFile(".hidden", "h");
    tree.WriteFile("ro.txt", "read only");
    tree.SetMode("ro.txt", 0444);
    tree.MakeDirectory("sub");
    tree.MakeDirectory(".cache");
    tree.MakeFifo("pipe");
    tree.MakeSocket("sock");
    // MakeLink takes the link's own name first, then its target. The targets are relative, so they
    // resolve from the directory that holds the link.
    tree.MakeLink("dangling", "no-such-target");
    tree.MakeLink("linkdir", "sub");
    tree.MakeLink("linkfile", "a.mp3");
  }
  // The open search and FindRecord are shared by the whole program. A failed ASSERT leaves a test
  // early, and closing here keeps its search from running on into the next test.
  void TearDown() override { platform::CloseFind(); }

  // The test framework builds a new fixture object for each test, so modes and files changed by
  // one test do not reach another.
  test_support::TempTree tree;
};

// Byte order puts B (42h) before the underscore (5Fh) and that before a (61h). ro.txt is listed
// although nothing is allowed, because read-only does not restrict, and linkfile is listed because
// it leads to a plain file.
TEST_F(SearchTree, PlainFilesOnlyInByteOrderOfNativeNames) {
  EXPECT_EQ(AllMatches(tree.Root() + "/*", 0),
            (std::vector<std::string>{"B.mp3", "_x", "a.mp3", "b.mp3", "linkfile", "ro.txt"}));
}

TEST_F(SearchTree, AllowedAttributesAddDirectoriesHiddenAndSystemEntries) {
  // .cache stays out here: it is a directory and hidden, and 10h covers only the first.
  EXPECT_EQ(AllMatches(tree.Root() + "/*", 0x10),
            (std::vector<std::string>{"B.mp3", "_x", "a.mp3", "b.mp3", "linkdir", "linkfile",
                                      "ro.txt", "sub"}));
  EXPECT_EQ(
      AllMatches(tree.Root() + "/*", 0x02),
      (std::vector<std::string>{".hidden", "B.mp3", "_x", "a.mp3", "b.mp3", "linkfile", "ro.txt"}));
  EXPECT_EQ(AllMatches(tree.Root() + "/*", 0x04),
            (std::vector<std::string>{"B.mp3", "_x", "a.mp3", "b.mp3", "dangling", "linkfile",
                                      "pipe", "ro.txt", "sock"}));
  // "." and ".." are never entries, whatever is allowed.
  EXPECT_EQ(
      AllMatches(tree.Root() + "/*", 0x16),
      (std::vector<std::string>{".cache", ".hidden", "B.mp3", "_x", "a.mp3", "b.mp3", "dangling",
                                "linkdir", "linkfile", "pipe", "ro.txt", "sock", "sub"}));
  // The mask ".*" would fit "." and ".." by its letters, so this shows that they are dropped apart
  // from the mask.
  EXPECT_EQ(AllMatches(tree.Root() + "/.*", 0x16), (std::vector<std::string>{".cache", ".hidden"}));
}

// Attributes are obtained in two ways, through a search and through AttributesOf on the path, and
// both must agree for each kind of entry.
TEST_F(SearchTree, AttributesOfEachKindOfEntry) {
  struct Row {
    const char* name;
    std::uint32_t attributes;
    const char* why;
  };
  const Row rows[] = {
      {"a.mp3", 0x00, "a plain file"},
      {"ro.txt", 0x01, "the owner may not write"},
      {".hidden", 0x02, "a name beginning with a dot"},
      {".cache", 0x12, "a hidden directory"},
      {"sub", 0x10, "a directory"},
      {"pipe", 0x04, "a FIFO is neither file nor directory"},
      {"sock", 0x04, "a socket likewise"},
      {"dangling", 0x04, "a link that leads nowhere"},
      {"linkdir", 0x10, "a link is followed for its type"},
      {"linkfile", 0x00, "a link to a plain file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(FoundAttributes(tree.Root(), row.name), row.attributes);
    // Both variables start with values that no success leaves behind, so the checks below fail if
    // the call returns true without writing them.
    std::uint32_t attributes = 0xFFFF;
    int errorNumber = -1;
    ASSERT_TRUE(platform::AttributesOf(tree.Path(row.name), attributes, errorNumber));
    EXPECT_EQ(attributes, row.attributes);
    EXPECT_EQ(errorNumber, 0);
  }
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  // A missing name fails with ENOENT, while the dangling link above succeeds with 04h. The link
  // itself exists, so a lost target must not be reported as a missing entry.
  EXPECT_FALSE(platform::AttributesOf(tree.Path("missing"), attributes, errorNumber));
  EXPECT_EQ(errorNumber, ENOENT);
}

TEST_F(SearchTree, RecordHoldsSizeNamesAndTheFollowedEntry) {
  ASSERT_EQ(FindMatch(tree.Root() + "/B.mp3", 0), "B.mp3");
  EXPECT_EQ(FindRecord.size, 3u);
  EXPECT_EQ(FindRecord.longName, "B.mp3");
  EXPECT_EQ(FindRecord.shortName, "");  // the native name is the display name
  // A lower bound on seconds, which catches a time left at zero. It holds only where the host's
  // clock is set later than this value.
  EXPECT_GT(FindRecord.writeTimeSeconds, 1600000000u);
  // A new mask starts a new search and overwrites FindRecord; no CloseFind is needed between the
  // two.
  ASSERT_EQ(FindMatch(tree.Root() + "/linkfile", 0), "linkfile");
  EXPECT_EQ(FindRecord.size, 1u);  // a.mp3's size, not the link's
  // The identity in the record must be that of the link's target. A link has an inode of its own,
  // so a record filled without following it would differ from this one.
  struct stat target {};
  ASSERT_EQ(::stat(tree.Path("a.mp3").c_str(), &target), 0);
  EXPECT_EQ(FindRecord.inode, static_cast<std::uint64_t>(target.st_ino));
  EXPECT_EQ(FindRecord.device, static_cast<std::uint64_t>(target.st_dev));
}

TEST_F(SearchTree, MasksSelectByDisplayNameCaseSensitively) {
  EXPECT_EQ(AllMatches(tree.Root() + "/*.mp3", 0),
            (std::vector<std::string>{"B.mp3", "a.mp3", "b.mp3"}));
  EXPECT_EQ(AllMatches(tree.Root() + "/?.mp3", 0),
            (std::vector<std::string>{"B.mp3", "a.mp3", "b.mp3"}));
  EXPECT_EQ(AllMatches(tree.Root() + "/a.mp3", 0), (std::vector<std::string>{"a.mp3"}));
  EXPECT_EQ(AllMatches(tree.Root() + "/A.MP3", 0), (std::vector<std::string>{}));
  // An exact name does not get round the attribute rule: sub exists, but without 10h the search
  // passes over it.
  EXPECT_EQ(AllMatches(tree.Root() + "/sub", 0), (std::vector<std::string>{}));
  EXPECT_EQ(AllMatches(tree.Root() + "/sub", 0x10), (std::vector<std::string>{"sub"}));
  // After the final separator the mask is empty, and an empty mask matches no name, even with all
  // three restricting bits allowed.
  EXPECT_EQ(AllMatches(tree.Root() + "/", 0x16), (std::vector<std::string>{}));
  // A directory that does not exist gives an empty result, just like one without matches; the
  // search alone does not tell the two apart.
  EXPECT_EQ(AllMatches(tree.Root() + "/no-such-dir/*", 0x16), (std::vector<std::string>{}));
  EXPECT_EQ(AllMatches(tree.Root() + "/s*/*", 0x16), (std::vector<std::string>{}));
}

TEST_F(SearchTree, OneSearchAtATime) {
  EXPECT_EQ(FindMatch("", 0), "");  // nothing open: nothing to continue
  ASSERT_EQ(FindMatch(tree.Root() + "/*.mp3", 0), "B.mp3");
  ASSERT_EQ(FindMatch(tree.Root() + "/*.txt", 0), "ro.txt");  // replaces the first search
  // ro.txt is the only match of the second mask, so the end comes at once. Had the first search
  // survived, a.mp3 would come here.
  EXPECT_EQ(FindMatch("", 0), "");
  EXPECT_EQ(FindMatch("", 0), "");  // stays at its end until closed
  platform::CloseFind();
  platform::CloseFind();  // harmless when none is open
  EXPECT_EQ(FindMatch("", 0), "");
}

// Two conditions apply: the search must admit the entry, and the match must carry the bits asked
// for. With 10h a search also admits plain files, so a.mp3 is found but has attributes 0 and the
// answer is false. With 0 the directory sub is not found at all.
TEST_F(SearchTree, FileExistsTestsTheMatchesAttributes) {
  struct Row {
    const char* pattern;
    std::uint32_t attributes;
    bool exists;
    const char* why;
  };
  const Row rows[] = {
      {"a.mp3", 0, true, "a plain file"},
      {"ro.txt", 0, true, "a read-only file is a plain file"},
      {"*.mp3", 0, true, "a pattern with matches"},
      {"*.wav", 0, false, "a pattern without matches"},
      {"sub", 0, false, "a directory is no plain file"},
      {"sub", 0x10, true, "a directory with 10h"},
      {"a.mp3", 0x10, false, "a file found with 10h has not the bit"},
      {"linkdir", 0x10, true, "a link to a directory"},
      {".hidden", 0, false, "hidden files are not found with 0"},
      {"pipe", 0, false, "system entries are not found with 0"},
      {"missing", 0, false, "nothing of that name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::FileExists(tree.Root() + "/" + row.pattern, row.attributes), row.exists);
  }
  EXPECT_FALSE(platform::FileExists("", 0));
  // FileExists closes its search: a continuation finds nothing.
  FindMatch(tree.Root() + "/*", 0);
  // This call replaces the search opened just above and then closes it. A loop that walks a
  // directory must therefore collect its names before it calls FileExists, or the walk ends early.
  platform::FileExists(tree.Root() + "/a.mp3", 0);
  EXPECT_EQ(FindMatch("", 0), "");
}

TEST_F(SearchTree, UnreadableDirectoryYieldsNoEntries) {
  // The file has to be written before the mode is taken away, since afterwards nothing can be
  // created inside.
  tree.WriteFile("locked/inside.mp3", "x");
  tree.SetMode("locked", 0);
  // The mode alone proves nothing for a process that may read any directory, so the test looks at
  // what really happens and skips there.
  if (CanReadUnreadableDirectories(tree, "locked")) {
    GTEST_SKIP() << "running with rights that read any directory";
  }
  EXPECT_EQ(AllMatches(tree.Root() + "/locked/*", 0x16), (std::vector<std::string>{}));
  // The directory itself is still found: its attributes come through the readable parent and need
  // no right to list its contents.
  EXPECT_EQ(AllMatches(tree.Root() + "/locked", 0x10), (std::vector<std::string>{"locked"}));
}

TEST(Search, DirectoryOfManyFilesComesWholeAndInOrder) {
  test_support::TempTree tree;
  // The files are made from the highest number down, the reverse of what the ends of the listing
  // must show.
  for (int i = 4999; i >= 0; --i) {
    const std::string number = std::to_string(i);
    tree.WriteFile("f" + number, "");
  }
  const std::vector<std::string> names = AllMatches(tree.Root() + "/*", 0);
  // The indexing below needs a filled vector, so a wrong count stops the test here.
  ASSERT_EQ(names.size(), 5000u);
  EXPECT_EQ(names.front(), "f0");
  EXPECT_EQ(names[1], "f1");
  // Names compare as text, not as numbers: f10 comes directly after f1 and before f2. For the same
  // reason the last name is f999 and not f4999.
  EXPECT_EQ(names[2], "f10");
  EXPECT_EQ(names.back(), "f999");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// Both links lead back to loop: "self" through "." and "back" through ".." seen from inner. They
// must report the device and inode of loop itself, which is what a walk over the tree can compare
// to notice a directory it has already entered.
TEST(Search, LinkCycleShowsTheSameDirectoryIdentity) {
  test_support::TempTree tree;
  tree.MakeDirectory("loop/inner");
  tree.MakeLink("loop/inner/back", "..");
  tree.MakeLink("loop/self", ".");
  ASSERT_EQ(FindMatch(tree.Root() + "/loop", 0x10), "loop");
  // The values are copied because the next search overwrites FindRecord.
  const std::uint64_t loopDevice = FindRecord.device;
  const std::uint64_t loopInode = FindRecord.inode;
  ASSERT_EQ(FindMatch(tree.Root() + "/loop/self", 0x10), "self");
  EXPECT_EQ(FindRecord.attributes, 0x10u);
  EXPECT_EQ(FindRecord.device, loopDevice);
  EXPECT_EQ(FindRecord.inode, loopInode);
  ASSERT_EQ(FindMatch(tree.Root() + "/loop/inner/back", 0x10), "back");
  EXPECT_EQ(FindRecord.inode, loopInode);
  ASSERT_EQ(FindMatch(tree.Root() + "/loop/inner", 0x10), "inner");
  EXPECT_NE(FindRecord.inode, loopInode);
  platform::CloseFind();
}

// With 08h the search asks for a volume label instead of files. The result depends on the host, so
// the test accepts none or one. Had a.mp3 been returned, its attributes would fail the check for
// 08h.
TEST(Search, VolumeLabelSearchGivesAtMostTheLabel) {
  test_support::TempTree tree;
  tree.WriteFile("a.mp3", "");
  const std::vector<std::string> labels = AllMatches(tree.Root() + "/*", 0x08);
  ASSERT_LE(labels.size(), 1u);
  if (!std::filesystem::exists("/dev/disk/by-label")) {
    EXPECT_TRUE(labels.empty()) << "the host tells no labels here";
  }
  for (const std::string& label : labels) {
    // AllMatches has run its search to the end and closed it, so the search is started again to
    // fill the record for the label.
    FindMatch(tree.Root() + "/*", 0x08);
    EXPECT_EQ(FindRecord.attributes, 0x08u);
    EXPECT_EQ(FindRecord.longName, label);
  }
  platform::CloseFind();
}

// Native names are UTF-8 or arbitrary bytes, display names are CP437 with an underscore for what
// cannot be shown. The tree holds names whose two forms differ, including two files, x FEh and x
// FFh, that share the display form "x_".
class NamesTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.WriteFile("Caf\xC3\xA9.mp3", "composed");          // é as one character
    tree.WriteFile("Cafe\xCC\x81 Noir.mp3", "decomposed");  // e + combining acute
    tree.WriteFile("bad\xFF.mp3", "invalid UTF-8");
    tree.WriteFile("x\xFE", "1");
    tree.WriteFile("x\xFF", "2");
    tree.WriteFile("tab\tname", "control character");
    tree.WriteFile("esc\x1B[31m", "terminal command");
    // The literal is split because a hex escape takes all hex digits that follow: without the
    // break, the e would become part of the escape after C3h.
    tree.MakeDirectory(
        "Stra\xC3\x9F"
        "e/Hip-Hop");  // ß
    tree.WriteFile(
        "Stra\xC3\x9F"
        "e/Hip-Hop/\xC3\xBC.mp3",
        "u umlaut");
  }
  void TearDown() override { platform::CloseFind(); }

  test_support::TempTree tree;
};

// The order follows the native bytes: after "Caf" the decomposed name goes on with e (65h), the
// composed one with C3h, so the decomposed name comes first. Each name here differs from its
// display form, so each short name is filled.
TEST_F(NamesTree, SearchGivesDisplayFormsAndNativeShortNames) {
  struct Row {
    std::string longName;
    std::string shortName;
  };
  const std::vector<Row> expected = {
      {"Caf\x82 Noir.mp3", "Cafe\xCC\x81 Noir.mp3"},
      {"Caf\x82.mp3", "Caf\xC3\xA9.mp3"},
      {"bad_.mp3", "bad\xFF.mp3"},
      {"esc_[31m", "esc\x1B[31m"},
      {"tab_name", "tab\tname"},
      {"x_", "x\xFE"},
      {"x_", "x\xFF"},
  };
  std::vector<Row> found;
  // The loop is written out because AllMatches returns only names, and the record of each match is
  // needed before the next call overwrites it.
  for (std::string name = FindMatch(tree.Root() + "/*", 0); !name.empty();
       name = FindMatch("", 0)) {
    EXPECT_EQ(name, FindRecord.longName);
    found.push_back(Row{FindRecord.longName, FindRecord.shortName});
  }
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].longName);
    EXPECT_EQ(found[i].longName, expected[i].longName);
    EXPECT_EQ(found[i].shortName, expected[i].shortName);
  }
}

// Each component is looked up in its directory: an exact native name wins, then the first entry in
// byte order with that display form. Where nothing is found, the text is converted from CP437 to
// UTF-8, so 81h under the missing directory gone becomes C3h BCh. A wildcard may stand only in the
// last component; in a directory it makes the result empty.
TEST_F(NamesTree, ShortPathOfFindsTheNativeBytes) {
  const std::string root = tree.Root();
  struct Row {
    std::string longPath;
    std::string shortPath;
    const char* why;
  };
  const Row rows[] = {
      {root + "/Caf\x82.mp3", root + "/Caf\xC3\xA9.mp3", "a composed letter"},
      {root + "/Caf\x82 Noir.mp3", root + "/Cafe\xCC\x81 Noir.mp3", "a decomposed letter"},
      {root + "/bad_.mp3", root + "/bad\xFF.mp3", "invalid UTF-8 found by its display form"},
      {root + "/bad\xFF.mp3", root + "/bad\xFF.mp3", "the exact native name first"},
      {root + "/x_", root + "/x\xFE", "two names of one display form: the first in byte order"},
      {root + "/x\xFF", root + "/x\xFF", "the other one by its native bytes"},
      {root + "/tab_name", root + "/tab\tname", "a control character"},
      {root + "/Stra\xE1"
              "e/Hip-Hop/\x81.mp3",
       root + "/Stra\xC3\x9F"
              "e/Hip-Hop/\xC3\xBC.mp3",
       "every component"},
      {root + "/Stra\xE1"
              "e/",
       root + "/Stra\xC3\x9F"
              "e/",
       "the final separator stays"},
      {root + "/Stra\xE1"
              "e/new \x82t\x82.txt",
       root + "/Stra\xC3\x9F"
              "e/new \xC3\xA9t\xC3\xA9.txt",
       "a missing component is converted as written"},
      {root + "/gone/\x81/x", root + "/gone/\xC3\xBC/x", "below a missing directory"},
      {root + "/Stra\xE1"
              "e/*.mp3",
       root + "/Stra\xC3\x9F"
              "e/*.mp3",
       "a wildcard in the name"},
      {root + "/S*/a.mp3", "", "a wildcard in a directory component"},
      {root + "/?/", "", "a question mark in a directory component"},
      {"", "", "an empty path"},
      {"/", "/", "the root"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(platform::ShortPathOf(row.longPath), row.shortPath);
  }
}

// The conversion accepts native names and also paths already in display form, which come back
// unchanged. In the missing directory the byte 82h is not valid UTF-8 and is kept, not replaced by
// an underscore.
TEST_F(NamesTree, LongPathOfGivesDisplayFormsAndStaysRelative) {
  const std::string root = tree.Root();
  EXPECT_EQ(platform::LongPathOf(root + "/Stra\xC3\x9F"
                                        "e/Hip-Hop/\xC3\xBC.mp3"),
            root +
                "/Stra\xE1"
                "e/Hip-Hop/\x81.mp3");
  EXPECT_EQ(platform::LongPathOf(root + "/Stra\xE1"
                                        "e/Hip-Hop/"),
            root +
                "/Stra\xE1"
                "e/Hip-Hop/");
  EXPECT_EQ(platform::LongPathOf(root + "/bad\xFF.mp3"), root + "/bad_.mp3");
  EXPECT_EQ(platform::LongPathOf(root + "/missing/\x82"), root + "/missing/\x82");
  EXPECT_EQ(platform::LongPathOf(""), "");

  // The working directory belongs to the whole process. The results are kept in variables and the
  // old directory is restored before they are compared.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(root);
  const std::string relativeLong = platform::LongPathOf(
      "Stra\xC3\x9F"
      "e/Hip-Hop");
  // "." and ".." are carried over as written, so the result has the same components as the input
  // and stays relative.
  const std::string relativeShort = platform::ShortPathOf(
      "Stra\xE1"
      "e/./Hip-Hop/../Hip-Hop");
  const std::string dotShort = platform::ShortPathOf("./bad_.mp3");
  const std::vector<std::string> relativeSearch = AllMatches(
      "Stra\xE1"
      "e/Hip-Hop/*",
      0);
  // A mask without a directory part searches the working directory.
  const std::vector<std::string> currentSearch = AllMatches("x*", 0);
  std::filesystem::current_path(saved);
  EXPECT_EQ(relativeLong,
            "Stra\xE1"
            "e/Hip-Hop");
  EXPECT_EQ(relativeShort,
            "Stra\xC3\x9F"
            "e/./Hip-Hop/../Hip-Hop");
  EXPECT_EQ(dotShort, "./bad\xFF.mp3");
  EXPECT_EQ(relativeSearch, (std::vector<std::string>{"\x81.mp3"}));
  EXPECT_EQ(currentSearch, (std::vector<std::string>{"x_", "x_"}));
}

// The directory part of a mask may be given in either form; the names that come back are in
// display form.
TEST_F(NamesTree, SearchOnTheDisplayFormOfADirectory) {
  EXPECT_EQ(AllMatches(tree.Root() + "/Stra\xE1"
                                     "e/*",
                       0x10),
            (std::vector<std::string>{"Hip-Hop"}));
  EXPECT_EQ(AllMatches(tree.Root() + "/Stra\xC3\x9F"
                                     "e/Hip-Hop/*",
                       0),
            (std::vector<std::string>{"\x81.mp3"}));
  // The underscore is an ordinary character, yet two files answer to it. A search gives both,
  // while ShortPathOf picks the first; only the short name in FindRecord tells them apart.
  EXPECT_EQ(AllMatches(tree.Root() + "/x_", 0), (std::vector<std::string>{"x_", "x_"}));
}

TEST(RemoveFile, DeletesReadOnlyFilesAndAMissingFileIsFatal) {
  test_support::TempTree tree;
  tree.WriteFile("Caf\xC3\xA9.lst", "old");
  tree.SetMode("Caf\xC3\xA9.lst", 0444);
  // The path is in display form and must be led to the UTF-8 name. Mode 0444 does not prevent the
  // deletion, since POSIX asks for write permission on the directory, not on the file.
  platform::RemoveFile(tree.Root() + "/Caf\x82.lst");
  EXPECT_FALSE(tree.Exists("Caf\xC3\xA9.lst"));
  // The call above has removed the file, so the same path now serves as the missing one. The call
  // runs inside ExitCodeOf because it is expected to end the program.
  EXPECT_EQ(test_support::ExitCodeOf([&] { platform::RemoveFile(tree.Root() + "/Caf\x82.lst"); }),
            1)
      << "a missing file must end the program";
}

TEST(RenameFile, ReplacesRefusesAndKeepsLongNames) {
  test_support::TempTree tree;
  const std::string root = tree.Root();
  tree.WriteFile("Quirn.Lst", "new listing");
  tree.WriteFile("old.lst", "old listing");
  tree.SetMode("old.lst", 0444);
  // An existing target is replaced even when it is read-only; its old content is gone and the
  // source name with it.
  EXPECT_TRUE(platform::RenameFile(root + "/Quirn.Lst", root + "/old.lst"));
  EXPECT_EQ(tree.ReadFile("old.lst"), "new listing");
  EXPECT_FALSE(tree.Exists("Quirn.Lst"));

  tree.WriteFile("Quirn.Lst", "second");
  tree.MakeDirectory("Music");
  EXPECT_FALSE(platform::RenameFile(root + "/Quirn.Lst", root + "/Music"));
  tree.MakeFifo("fifo");
  // The system's own rename would replace a FIFO without complaint, so this refusal has to come
  // from a check of the target's type.
  EXPECT_FALSE(platform::RenameFile(root + "/Quirn.Lst", root + "/fifo"));
  // 500 characters exceed the 255 bytes that common Linux file systems allow for one name.
  EXPECT_FALSE(platform::RenameFile(root + "/Quirn.Lst", root + "/" + std::string(500, 'n')));
  EXPECT_FALSE(platform::RenameFile(root + "/missing", root + "/other"));
  EXPECT_FALSE(platform::RenameFile(root + "/Quirn.Lst", root + "/no-dir/x.lst"));
  // A refused rename must leave the source with its content, whatever the reason for the refusal.
  EXPECT_EQ(tree.ReadFile("Quirn.Lst"), "second");

  // The target name is converted too: 82h and 94h become the UTF-8 letters checked below. The
  // target lies in another directory, so the file is also moved.
  EXPECT_TRUE(platform::RenameFile(root + "/Quirn.Lst", root + "/Music/Caf\x82 \x94.lst"));
  EXPECT_EQ(tree.ReadFile("Music/Caf\xC3\xA9 \xC3\xB6.lst"), "second");
}

}  // namespace
