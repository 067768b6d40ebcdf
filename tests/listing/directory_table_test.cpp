// The table of directories of LIST: the order of its entries (SortsBefore, CollatingWeights,
// SortDirectoryTable) and its collection from a tree (CollectDirectories).

#include "listing/directory_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "startup/globals.h"
#include "support/temp_tree.h"

namespace {

TEST(SortsBefore, ByWeightAPrefixFirstTiesByNativeBytes) {
  struct Row {
    const char* why;
    std::int16_t countrySeparators;
    std::string a, b, nativeA, nativeB;
    bool before;
  };
  const Row rows[] = {
      {"a-z weighs as A-Z without the collating sequence", 0, "abc", "ABD", "", "", true},
      {"the first differing byte decides", 0, "ABD", "abc", "", "", false},
      {"a prefix comes first", 0, "ab", "abc", "", "", true},
      {"the longer after its prefix", 0, "abc", "ab", "", "", false},
      {"other bytes weigh their value: '_' (5Fh) after 'Z'", 0, "a_", "az", "", "", false},
      {"equal weights: the native bytes decide", 0, "rock", "ROCK", "rock", "ROCK", false},
      {"equal weights, the other way round", 0, "ROCK", "rock", "ROCK", "rock", true},
      {"the same text and bytes: not before", 0, "x", "x", "x", "x", false},
      {"with the collating sequence: its weights", 1, "b", "a", "", "", true},
  };
  const std::string kept = CollatingSequence;
  // A collating sequence of the test's own: 'b' weighs less than 'a'.
  std::string sequence(256, '\0');
  for (int k = 0; k < 256; ++k) {
    sequence[static_cast<std::size_t>(k)] = static_cast<char>(k);
  }
  sequence['a'] = 'b';
  sequence['b'] = 'a';
  CollatingSequence = sequence;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const SortWeights weights = CollatingWeights(row.countrySeparators);
    EXPECT_EQ(SortsBefore(weights, row.a, row.b, row.nativeA, row.nativeB), row.before);
  }
  CollatingSequence = kept;
}

TEST(CollatingWeights, WithoutTheSequenceOrWhenItIsNotWhole) {
  const std::string kept = CollatingSequence;
  CollatingSequence = "short";  // not 256 weights: not used
  const SortWeights weights = CollatingWeights(1);
  EXPECT_EQ(weights['a'], 'A');
  EXPECT_EQ(weights['z'], 'Z');
  EXPECT_EQ(weights['A'], 'A');
  EXPECT_EQ(weights[0xE9], 0xE9);
  CollatingSequence = kept;
}

TEST(SortDirectoryTable, SortsTheFirstCountEntriesAndKeepsTheRestBehind) {
  DirectoryTable table;
  table.longPaths = {"m/", "m/b/", "m/A/", "m/a/", "m/c/", "m/0/"};
  table.shortPaths = {"m/", "m/b/", "m/A/", "m/a/", "m/c/", "m/0/"};
  SortDirectoryTable(table, 5, 0);
  // "m/A/" and "m/a/" weigh the same: by native bytes, "A" (41h) first; "m/0/" is not sorted.
  EXPECT_EQ(table.longPaths,
            (std::vector<std::string>{"m/", "m/A/", "m/a/", "m/b/", "m/c/", "m/0/"}));
  EXPECT_EQ(table.shortPaths, table.longPaths);
}

TEST(CollectDirectories, TakesEveryDirectoryOnceButHiddenOnes) {
  test_support::TempTree tree;
  tree.MakeDirectory("top/b/deep");
  tree.MakeDirectory("top/a");
  tree.MakeDirectory("top/.hidden/inside");
  tree.WriteFile("top/file.mp3", "not a directory");
  DirectoryTable table;
  std::int64_t count = 0;
  const std::string top = tree.Path("top") + "/";
  CollectDirectories(count, table, top, top);
  ASSERT_EQ(count, 4);
  // Breadth first in search order (native bytes): the start, then its subdirectories, then theirs.
  EXPECT_EQ(table.shortPaths,
            (std::vector<std::string>{top, top + "a/", top + "b/", top + "b/deep/"}));
  EXPECT_EQ(table.longPaths, table.shortPaths);
}

}  // namespace
