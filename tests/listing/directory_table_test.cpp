// The table of directories of LIST: the order of its entries (SortsBefore, CollatingWeights,
// SortDirectoryTable), its paths (DirectoryPaths) and its collection from a tree
// (CollectDirectories).

#include "listing/directory_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "startup/globals.h"
#include "support/temp_tree.h"

namespace {

std::vector<std::string> LongPaths(const DirectoryTable& table) {
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < table.size(); ++k) {
    paths.push_back(table.LongPathOf(k));
  }
  return paths;
}

std::vector<std::string> ShortPaths(const DirectoryTable& table) {
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < table.size(); ++k) {
    paths.push_back(table.ShortPathOf(k));
  }
  return paths;
}

// A table from the long paths of its entries (the start first, each parent before its
// subdirectories), the native forms the same bytes but where natives gives them.
DirectoryTable TableOf(const std::vector<std::string>& longPaths,
                       const std::vector<std::string>& natives = {}) {
  DirectoryTable table;
  const auto nativeOf = [&](std::size_t k) {
    return k < natives.size() && !natives[k].empty() ? natives[k] : longPaths[k];
  };
  table.Start(longPaths[0], nativeOf(0));
  for (std::size_t k = 1; k < longPaths.size(); ++k) {
    const std::string& path = longPaths[k];
    const std::size_t cut = path.rfind('/', path.size() - 2);
    const std::string parentPath = path.substr(0, cut + 1);
    const auto parent = static_cast<std::size_t>(
        std::find(longPaths.begin(), longPaths.end(), parentPath) - longPaths.begin());
    const std::string native = nativeOf(k);
    const std::size_t nativeCut = native.rfind('/', native.size() - 2);
    table.Add(parent, path.substr(cut + 1, path.size() - cut - 2),
              native.substr(nativeCut + 1, native.size() - nativeCut - 2));
  }
  return table;
}

// The order the table had before it kept names: every whole path built and the paths sorted
// with SortsBefore.
std::vector<std::string> SortedAsWholePaths(const DirectoryTable& table,
                                            std::int16_t countrySeparators) {
  std::vector<std::string> longPaths = LongPaths(table);
  std::vector<std::string> shortPaths = ShortPaths(table);
  std::vector<std::size_t> order(longPaths.size());
  std::iota(order.begin(), order.end(), 0);
  const SortWeights weights = CollatingWeights(countrySeparators);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return SortsBefore(weights, longPaths[a], longPaths[b], shortPaths[a], shortPaths[b]);
  });
  std::vector<std::string> sorted;
  for (const std::size_t k : order) {
    sorted.push_back(longPaths[k] + " | " + shortPaths[k]);
  }
  return sorted;
}

std::vector<std::string> BothPaths(const DirectoryTable& table) {
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < table.size(); ++k) {
    paths.push_back(table.LongPathOf(k) + " | " + table.ShortPathOf(k));
  }
  return paths;
}

// A collating sequence of the test's own: a-z as A-Z, and the CP437 letters with accents
// 84h (a umlaut), 8Eh (A umlaut) and 81h (u umlaut) as their letters.
std::string AccentsAsLetters() {
  std::string sequence(256, '\0');
  for (int k = 0; k < 256; ++k) {
    sequence[static_cast<std::size_t>(k)] = static_cast<char>(k >= 'a' && k <= 'z' ? k - 32 : k);
  }
  sequence[0x84] = 'A';
  sequence[0x8E] = 'A';
  sequence[0x81] = 'U';
  return sequence;
}

TEST(DirectoryTable, BuildsEachPathFromItsNames) {
  DirectoryTable table;
  table.Start("Music/", "music/");
  const std::size_t album = table.Add(0, "Caf\x82", "Caf\xC3\xA9");
  const std::size_t disc = table.Add(album, "CD 1", "CD 1");
  table.Add(0, "Other", "Other");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table.ParentOf(0), DirectoryTable::kNoParent);
  EXPECT_EQ(table.ParentOf(disc), album);
  EXPECT_EQ(LongPaths(table), (std::vector<std::string>{"Music/", "Music/Caf\x82/",
                                                        "Music/Caf\x82/CD 1/", "Music/Other/"}));
  EXPECT_EQ(ShortPaths(table),
            (std::vector<std::string>{"music/", "music/Caf\xC3\xA9/", "music/Caf\xC3\xA9/CD 1/",
                                      "music/Other/"}));
  // The current directory is the empty start path.
  DirectoryTable here;
  here.Start("", "");
  here.Add(here.Add(0, "a", "a"), "b", "b");
  EXPECT_EQ(LongPaths(here), (std::vector<std::string>{"", "a/", "a/b/"}));
  // Paths reuse the room given them; a shorter one leaves nothing of a longer one behind.
  std::string longPath = "a longer text than any path here";
  std::string shortPath = longPath;
  table.PathsOf(album, longPath, shortPath);
  EXPECT_EQ(longPath, "Music/Caf\x82/");
  EXPECT_EQ(shortPath, "music/Caf\xC3\xA9/");
}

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
  DirectoryTable table = TableOf({"m/", "m/b/", "m/A/", "m/a/", "m/c/", "m/0/"});
  SortDirectoryTable(table, 5, 0);
  // "m/A/" and "m/a/" weigh the same: by native bytes, "A" (41h) first; "m/0/" is not sorted.
  EXPECT_EQ(LongPaths(table),
            (std::vector<std::string>{"m/", "m/A/", "m/a/", "m/b/", "m/c/", "m/0/"}));
  EXPECT_EQ(ShortPaths(table), LongPaths(table));
}

TEST(SortDirectoryTable, GivesTheOrderOfTheWholePathsNotOfEachLevelApart) {
  struct Row {
    const char* why;
    std::int16_t countrySeparators;
    std::vector<std::string> longPaths;  // the start first, parents before their subdirectories
    std::vector<std::string> natives;    // "" or missing: the long path's bytes
    std::vector<std::string> sorted;     // long paths
  };
  const std::vector<Row> rows = {
      {"names that weigh the same are sorted as one: their subdirectories interleave",
       0,
       {"m/", "m/A/", "m/a/", "m/A/x/", "m/a/b/", "m/A/c/"},
       {},
       {"m/", "m/A/", "m/a/", "m/a/b/", "m/A/c/", "m/A/x/"}},
      {"weighing the same all along, the native bytes decide: the parent's first",
       0,
       {"m/", "m/A/", "m/a/", "m/a/Q/", "m/A/q/"},
       {},
       {"m/", "m/A/", "m/a/", "m/A/q/", "m/a/Q/"}},
      {"a name's \"/\" weighs against the longer name's next byte: '-' (2Dh) is less",
       0,
       {"m/", "m/ab/", "m/ab-/", "m/ab/z/"},
       {},
       {"m/", "m/ab-/", "m/ab/", "m/ab/z/"}},
      {"'C' (43h) weighs more than \"/\": a name before its longer ones, its tree between",
       0,
       {"m/", "m/abc/", "m/ab/", "m/ab/z/"},
       {},
       {"m/", "m/ab/", "m/ab/z/", "m/abc/"}},
      {"a blank (20h) weighs less than \"/\": \"a b\" before \"a\"",
       0,
       {"m/", "m/a/", "m/a b/", "m/a/a/"},
       {},
       {"m/", "m/a b/", "m/a/", "m/a/a/"}},
      {"a deeper path that weighs less comes before a sibling's shallower one",
       0,
       {"m/", "m/B/", "m/b/", "m/b/a/", "m/B/c/", "m/b/a/z/", "m/B/c/a/"},
       {},
       {"m/", "m/B/", "m/b/", "m/b/a/", "m/b/a/z/", "m/B/c/", "m/B/c/a/"}},
      {"with the collating sequence an accented letter weighs as its letter",
       1,
       {"m/", "m/\x84/", "m/a/", "m/A/", "m/b/", "m/\x84/z/", "m/a/y/", "m/A/x/"},
       {},
       {"m/", "m/A/", "m/a/", "m/\x84/", "m/A/x/", "m/a/y/", "m/\x84/z/", "m/b/"}},
      {"without it the accented letter weighs its own value, after every letter",
       0,
       {"m/", "m/\x84/", "m/a/", "m/b/", "m/\x84/a/"},
       {},
       {"m/", "m/a/", "m/b/", "m/\x84/", "m/\x84/a/"}},
      {"display names that weigh the same: by the native names' bytes",
       0,
       {"m/", "m/Caf\x82/", "m/caf\x82/", "m/Caf\x82/2/", "m/caf\x82/1/"},
       {"", "m/Caf\xC3\xA9/", "m/caf\xC3\xA9/", "m/Caf\xC3\xA9/2/", "m/caf\xC3\xA9/1/"},
       {"m/", "m/Caf\x82/", "m/caf\x82/", "m/caf\x82/1/", "m/Caf\x82/2/"}},
      {"the start's own path is shared by all: a \"/\" within it is no level",
       0,
       {"/x/y/", "/x/y/b/", "/x/y/a/"},
       {},
       {"/x/y/", "/x/y/a/", "/x/y/b/"}},
  };
  const std::string kept = CollatingSequence;
  CollatingSequence = AccentsAsLetters();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    DirectoryTable table = TableOf(row.longPaths, row.natives);
    const std::vector<std::string> wholePaths = SortedAsWholePaths(table, row.countrySeparators);
    SortDirectoryTable(table, static_cast<std::int64_t>(table.size()), row.countrySeparators);
    EXPECT_EQ(LongPaths(table), row.sorted);
    EXPECT_EQ(BothPaths(table), wholePaths);
    for (std::size_t k = 1; k < table.size(); ++k) {
      EXPECT_LT(table.ParentOf(k), k);
    }
  }
  CollatingSequence = kept;
}

// A random tree: names of one to three bytes from a few that weigh alike or near "/", some
// with a native form of other bytes.
DirectoryTable RandomTable(std::mt19937& random, std::size_t entries) {
  static const std::string kBytes = std::string("aAbB-. 0~_z\x84\x8E\x81", 15);
  DirectoryTable table;
  table.Start("t/", "t/");
  std::vector<std::vector<std::string>> namesOf(1);
  while (table.size() < entries) {
    // Deep chains as well as wide directories: a parent among the last few, or any.
    const std::size_t size = table.size();
    const std::size_t parent =
        random() % 2 == 0 ? random() % size : size - 1 - random() % std::min<std::size_t>(size, 3);
    std::string name;
    const std::size_t length = 1 + random() % 3;
    for (std::size_t i = 0; i < length; ++i) {
      name += kBytes[random() % kBytes.size()];
    }
    std::vector<std::string>& siblings = namesOf[parent];
    if (std::find(siblings.begin(), siblings.end(), name) != siblings.end()) {
      continue;
    }
    siblings.push_back(name);
    std::string native = name;
    if (random() % 4 == 0) {
      native += static_cast<char>(0xC3);  // another native form, as a display name has
    }
    table.Add(parent, name, native);
    namesOf.emplace_back();
  }
  return table;
}

TEST(SortDirectoryTable, RandomTreesTakeTheOrderOfTheirWholePaths) {
  const std::string kept = CollatingSequence;
  // With the test's own sequence, and with one where '-' weighs as "/" does (a name's end
  // is then no longer decided within it: every path is compared whole).
  std::string slashLike = AccentsAsLetters();
  slashLike['-'] = '/';
  const std::string sequences[] = {AccentsAsLetters(), slashLike};
  std::mt19937 random(20270101);
  for (const std::string& sequence : sequences) {
    CollatingSequence = sequence;
    for (int round = 0; round < 200; ++round) {
      for (const std::int16_t countrySeparators : {std::int16_t{0}, std::int16_t{1}}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", separators " +
                     std::to_string(countrySeparators) +
                     (&sequence == &sequences[1] ? ", '-' as '/'" : ""));
        DirectoryTable table = RandomTable(random, 2 + random() % 120);
        const std::vector<std::string> wholePaths = SortedAsWholePaths(table, countrySeparators);
        SortDirectoryTable(table, static_cast<std::int64_t>(table.size()), countrySeparators);
        ASSERT_EQ(BothPaths(table), wholePaths);
      }
    }
  }
  CollatingSequence = kept;
}

TEST(DirectoryPaths, GiveEachEntrysPathsInAnyOrderAndAsTheTableGrows) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DirectoryTable table = RandomTable(random, 2 + random() % 60);
    DirectoryPaths paths(table);
    std::vector<std::size_t> order(table.size());
    std::iota(order.begin(), order.end(), 0);
    if (round % 2 == 1) {
      std::shuffle(order.begin(), order.end(), random);
    }
    for (const std::size_t k : order) {
      paths.Take(k);
      ASSERT_EQ(paths.LongPath(), table.LongPathOf(k)) << k;
      ASSERT_EQ(paths.ShortPath(), table.ShortPathOf(k)) << k;
    }
    // An entry added after the paths were last taken, below the entry taken last.
    const std::size_t added = table.Add(order.back(), "new", "n\xC3\xA9w");
    paths.Take(added);
    EXPECT_EQ(paths.LongPath(), table.LongPathOf(order.back()) + "new/");
    EXPECT_EQ(paths.ShortPath(), table.ShortPathOf(order.back()) + "n\xC3\xA9w/");
    paths.Take(0);
    EXPECT_EQ(paths.LongPath(), "t/");
  }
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
  EXPECT_EQ(ShortPaths(table),
            (std::vector<std::string>{top, top + "a/", top + "b/", top + "b/deep/"}));
  EXPECT_EQ(LongPaths(table), ShortPaths(table));
}

TEST(CollectDirectories, TakesADeepTreeAndOneWiderThanTheQueue) {
  test_support::TempTree tree;
  // 150 levels of 19-byte names (trees deeper than a path may be long: tests/e2e).
  std::string deep = "deep";
  for (int level = 0; level < 150; ++level) {
    deep += "/level " + std::to_string(1000 + level) + " of many";
  }
  tree.MakeDirectory(deep);
  // More subdirectories in one directory than a walk keeps queued ahead.
  for (int i = 0; i < 1200; ++i) {
    tree.MakeDirectory("wide/" + std::to_string(10000 + i));
  }
  DirectoryTable table;
  std::int64_t count = 0;
  CollectDirectories(count, table, tree.Slash(), tree.Slash());
  ASSERT_EQ(count, 1 + 1 + 150 + 1 + 1200);
  SortDirectoryTable(table, count, 0);
  const std::vector<std::string> paths = ShortPaths(table);
  EXPECT_EQ(paths[1], tree.Slash() + "deep/");
  EXPECT_EQ(paths[151], tree.Slash() + deep + "/");
  EXPECT_EQ(paths[152], tree.Slash() + "wide/");
  EXPECT_EQ(paths[153], tree.Slash() + "wide/10000/");
  EXPECT_EQ(paths.back(), tree.Slash() + "wide/11199/");
}

}  // namespace
