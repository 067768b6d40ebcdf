// SplitArguments on command tails and filter lists.

#include "startup/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "startup/globals.h"

namespace {

using Words = std::vector<std::pair<std::string, std::string>>;  // word, mark (index 1 on)

// expected leaves out index 0, which CheckSplit tests on its own, so a row with {} still stands
// for a count of 1.
struct SplitRow {
  const char* why;
  std::string text;
  std::string separators;
  Words expected;
};

// Resolves the running test binary through /proc, which ties these tests to Linux.
std::string ProgramFile() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Splits into a fresh 101-entry list and compares count, result, index 0 and every word.
void CheckSplit(const SplitRow& row) {
  SCOPED_TRACE(row.why);
  ArgumentList marks;
  ArgumentList words;
  // Starts at a value no split can give, so a call that never writes count fails the checks below.
  std::int16_t count = -1;
  const std::int16_t result = SplitArguments(row.text, row.separators, marks, words, count);
  EXPECT_EQ(result, count);
  // The extra 1 is index 0, the program file. A wrong count ends this row here, since comparing
  // words at shifted positions would only add noise.
  ASSERT_EQ(count, static_cast<std::int16_t>(row.expected.size() + 1));
  EXPECT_EQ(words[0], ProgramFile());
  EXPECT_EQ(marks[0], "");
  for (std::size_t i = 0; i < row.expected.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(words[i + 1], row.expected[i].first);
    EXPECT_EQ(marks[i + 1], row.expected[i].second);
  }
  // Entries past the last word must still be empty. For "a /b" the count is 3, so the check runs
  // from index 3 to the end of the list.
  for (std::size_t i = row.expected.size() + 1; i < words.size(); ++i) {
    EXPECT_EQ(words[i], "") << "entry " << i << " was touched";
    EXPECT_EQ(marks[i], "") << "entry " << i << " was touched";
  }
}

TEST(SplitArguments, SplitsCommandTailsWordByWordWithTheirMarks) {
  // A mark is the last separator before its word, and "" when the word opens the text: "a -/b"
  // gives b the mark "/", while in "A/ B" the blank comes last and wins. Quotes stay in the word,
  // and separators between them count as text.
  const SplitRow rows[] = {
      {"empty tail", "", " /-", {}},
      {"blanks only", "   ", " /-", {}},
      {"the listing example",
       "LIST C:\\MP3 OUT.LST -r",
       " /-",
       {{"LIST", ""}, {"C:\\MP3", " "}, {"OUT.LST", " "}, {"r", "-"}}},
      {"slash switch alone", "/?", " /-", {{"?", "/"}}},
      {"two blanks, then a hyphen", "list  -STAT=2", " /-", {{"list", ""}, {"STAT=2", "-"}}},
      {"slash then blank gives a plain word", "A/ B", " /-", {{"A", ""}, {"B", " "}}},
      {"hyphen inside a word splits it", "MY-SONG.MP3", " /-", {{"MY", ""}, {"SONG.MP3", "-"}}},
      {"blank then slash", "a /b", " /-", {{"a", ""}, {"b", "/"}}},
      {"hyphen then slash", "a -/b", " /-", {{"a", ""}, {"b", "/"}}},
      {"the last separator of a run is the mark", "a /-b", " /-", {{"a", ""}, {"b", "-"}}},
      {"leading blanks give a blank mark", "  a", " /-", {{"a", " "}}},
      {"trailing separators", "a - / ", " /-", {{"a", ""}}},
      {"letters keep their case", "LiSt x", " /-", {{"LiSt", ""}, {"x", " "}}},
      {"tab is an ordinary character", "a\tb c", " /-", {{"a\tb", ""}, {"c", " "}}},
      {"quoted section keeps quotes and blanks",
       "LIST \"C:\\My Music\" X.LST",
       " /-",
       {{"LIST", ""}, {"\"C:\\My Music\"", " "}, {"X.LST", " "}}},
      {"quoted word takes the mark of the blank before it",
       "LIST -r \"C:\\My Music\" X.LST",
       " /-",
       {{"LIST", ""}, {"r", "-"}, {"\"C:\\My Music\"", " "}, {"X.LST", " "}}},
      {"unclosed quote is closed at the end",
       "LIST \"C:\\My Music",
       " /-",
       {{"LIST", ""}, {"\"C:\\My Music\"", " "}}},
      {"quotes inside a word", "ab\"c d\"e", " /-", {{"ab\"c d\"e", ""}}},
      {"separators inside quotes do not break",
       "-Target=\"/music/My-Dir\" x",
       " /-",
       {{"Target=\"/music/My-Dir\"", "-"}, {"x", " "}}},
      {"empty quoted section is a word", "a \"\" b", " /-", {{"a", ""}, {"\"\"", " "}, {"b", " "}}},
      {"a lone quote", "\"", " /-", {{"\"\"", ""}}},
      {"empty separators split at blanks only", "a-b /c", "", {{"a-b", ""}, {"/c", " "}}},
      {"filter list", "MP3+AUDIO++OTHER", "+", {{"MP3", ""}, {"AUDIO", "+"}, {"OTHER", "+"}}},
      {"a blank is no separator of a filter list", "MP3 +X", "+", {{"MP3 ", ""}, {"X", "+"}}},
  };
  // A failed ASSERT leaves only CheckSplit, so the remaining rows still run.
  for (const SplitRow& row : rows) {
    CheckSplit(row);
  }
}

// The list has 101 entries and index 0 is taken, which leaves room for w1 to w100. The count must
// then be 101, and w101 to w150 are dropped without an error.
TEST(SplitArguments, KeepsTheFirstHundredOfAHundredAndFiftyWords) {
  std::string text;
  Words expected;
  for (int i = 1; i <= 150; ++i) {
    const std::string number = std::to_string(i);
    text += (i > 1 ? " w" : "w") + number;
    // Only the first word has no blank before it, so it alone expects an empty mark.
    if (i <= 100) {
      expected.emplace_back("w" + number, i == 1 ? "" : " ");
    }
  }
  CheckSplit({"150 words", text, " /-", expected});
}

// With 3 marks and 5 words the capacity is 3: index 0 plus "one" and "two".
TEST(SplitArguments, FillsASmallerListFromItsLowerBoundAndDropsTheRest) {
  std::array<std::string, 3> marks{"", "", ""};
  // The filler text shows a stray write: "three" would land in index 3, which must keep its value.
  std::array<std::string, 5> words{"", "", "", "untouched", "untouched"};
  std::int16_t count = 0;
  // The capacity is the smaller of the two lists, so marks never overflow either.
  EXPECT_EQ(SplitArguments("one two three four", " ", marks, words, count), 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(words[1], "one");
  EXPECT_EQ(words[2], "two");
  EXPECT_EQ(words[3], "untouched");
}

}  // namespace
