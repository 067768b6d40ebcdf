// The command tail rebuilt from an argument vector: quoting, CP437 conversion, and each
// argument arriving as one word of SplitArguments.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/host.h"
#include "startup/arguments.h"
#include "startup/command_line.h"
#include "startup/globals.h"

namespace {

// Checks the tail text that platform::BuildCommandTail makes, then splits such tails to see that
// each argument comes back as one word, and last checks that AssignNativeWords gives words the
// original bytes of their arguments. TailOf and NativesOf put a program path in front, so the rows
// list only what follows it. ArgvOf returns pointers into the caller's strings, which must stay
// alive and unchanged while the vector is used. The last test works on the global ArgumentNatives
// and clears it before and after.
std::vector<char*> ArgvOf(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return argv;
}

// Takes its own copy, so it can add the program path and hand out writable pointers that stay
// valid until the tail is returned. The path must go in before the pointers are gathered, and it
// does not show in the result: {"LIST"} gives just "LIST".
std::string TailOf(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "/usr/bin/sorbatix");
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return platform::BuildCommandTail(static_cast<int>(arguments.size()), argv.data());
}

// The tail is compared as a whole, quotes and blanks included, and the arguments leave out the
// program path.
struct TailRow {
  std::vector<std::string> arguments;
  std::string tail;
  const char* why;
};

const std::vector<TailRow>& TailRows() {
  // Position matters as well as content: "/?" stays bare as the command word, while "music/" after
  // it is quoted. In a switch only the part behind the first = is quoted, so -Target=a-b=c becomes
  // -Target="a-b=c". Without an = nothing is quoted, so "-My Dir" would later split at its blank.
  // Conversion can shorten the text: e and its combining accent become the one byte 0x82, and the
  // three bytes of the override become one "_".
  static const std::vector<TailRow> rows = {
      {{}, "", "no arguments: an empty tail"},
      {{"LIST"}, "LIST", "the command word alone"},
      {{"LIST", "-r", "-Stat=3"}, "LIST -r -Stat=3", "plain switches pass as typed"},
      {{"LIST", "-Show=mp3+audio"}, "LIST -Show=mp3+audio", "a filter list needs no quotes"},
      {{"LIST", "/home/me/Hip-Hop"}, "LIST \"/home/me/Hip-Hop\"", "a path with / and -"},
      {{"LIST", "music/"}, "LIST \"music/\"", "a slash alone"},
      {{"LIST", "My Music"}, "LIST \"My Music\"", "a blank"},
      {{"LIST", "song.mp3"}, "LIST song.mp3", "a plain word stays bare"},
      {{"LIST", ".", "-"}, "LIST . \"-\"", "a lone - is a plain word, not a switch"},
      {{"LIST", "-Stat=-1"}, "LIST -Stat=\"-1\"", "a negative switch value arrives whole"},
      {{"MP3TOWAV", "My Song.mp3", "-Target=/music/My Dir"},
       "MP3TOWAV \"My Song.mp3\" -Target=\"/music/My Dir\"",
       "the value of a switch is quoted"},
      {{"MP3TOWAV", "-Target=Out"}, "MP3TOWAV -Target=Out", "a value without / - or blank"},
      {{"MP3TOWAV", "-Target=a-b=c"}, "MP3TOWAV -Target=\"a-b=c\"", "only the first = splits"},
      {{"LIST", "-f=x y", "-x"}, "LIST -f=\"x y\" -x", "each switch on its own"},
      {{"LIST", "-My Dir"}, "LIST -My Dir", "a switch without = passes as typed"},
      {{"LIST", "--"}, "LIST --", "two hyphens stay a switch mark and a switch"},
      {{"/?"}, "/?", "the command word passes unchanged"},
      {{"-h"}, "-h", "a switch in the place of the command word"},
      {{"LIST", "Caf\xC3\xA9"}, "LIST Caf\x82", "UTF-8 letters become CP437"},
      {{"LIST", "Cafe\xCC\x81 Bar"}, "LIST \"Caf\x82 Bar\"", "a decomposed letter is composed"},
      {{"LIST", "bad\xFF"}, "LIST bad_", "a byte that is not UTF-8"},
      {{"LIST", "a\tb"}, "LIST a_b", "a tab is a control character, not a blank"},
      {{"LIST", "\x1B[2J"}, "LIST _[2J", "an escape never reaches the screen"},
      {{"LIST", "-Target=/m\xFF/\xE2\x80\xAE"},
       "LIST -Target=\"/m_/_\"",
       "a switch value with a bad byte and a bidirectional override"},
      {{"L\xC3\xAF"
        "ST"},
       "L\x8BST",
       "the command word is converted too"},
  };
  return rows;
}

TEST(BuildCommandTail, QuotesWhatSplitArgumentsWouldSplit) {
  for (const TailRow& row : TailRows()) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(TailOf(row.arguments), row.tail);
  }
}

TEST(BuildCommandTail, EachArgumentArrivesAsOneWord) {
  // Marks and words run in parallel from the command word on, so position i here is entry i + 1 of
  // the split lists.
  struct Row {
    std::vector<std::string> arguments;
    std::vector<std::string> marks;
    std::vector<std::string> words;
    const char* why;
  };
  const Row rows[] = {
      {{"LIST", "/home/me/Hip-Hop", "-Stat=3"},
       {" ", " ", "-"},
       {"LIST", "\"/home/me/Hip-Hop\"", "Stat=3"},
       "a path keeps its slashes and hyphen"},
      {{"MP3TOWAV", "My Song.mp3", "-Target=/music/My Dir/"},
       {" ", " ", "-"},
       {"MP3TOWAV", "\"My Song.mp3\"", "Target=\"/music/My Dir/\""},
       "blanks in a name and in a switch value"},
      {{"LIST", "-Show=mp3+audio", "-r"},
       {" ", "-", "-"},
       {"LIST", "Show=mp3+audio", "r"},
       "switches"},
      {{"LIST", "music", "-", "-Csv"},
       {" ", " ", " ", "-"},
       {"LIST", "music", "\"-\"", "Csv"},
       "\"-\" as the listing file is a plain word"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::array<std::string, 101> marks;
    std::array<std::string, 101> words;
    std::int16_t count = 0;
    SplitArguments(TailOf(row.arguments), " /-", marks, words, count);
    // Stops before the loop reads entries that a wrong count would make meaningless; the extra 1
    // is the program's entry 0.
    ASSERT_EQ(count, static_cast<std::int16_t>(row.words.size() + 1));
    for (std::size_t i = 0; i < row.words.size(); ++i) {
      EXPECT_EQ(words[i + 1], row.words[i]);
      // The command word has no separator before it, so its real mark is empty; the " " in the
      // rows only keeps the two lists parallel and is not compared.
      if (i > 0) {
        EXPECT_EQ(marks[i + 1], row.marks[i]);
      }
    }
  }
}

// With 151 arguments this is more than a split into 101 entries can keep. The tail itself is not
// cut, so the limit belongs to the splitting alone.
TEST(BuildCommandTail, ManyArgumentsAreJoinedInOrder) {
  std::vector<std::string> arguments = {"LIST"};
  std::string expected = "LIST";
  for (int i = 0; i < 150; ++i) {
    const std::string number = std::to_string(i);
    arguments.push_back("w" + number);
    expected += " w" + number;
  }
  EXPECT_EQ(TailOf(arguments), expected);
}

// The natives SplitArguments' words get from the pieces of an argument vector, words 1 on.
std::vector<std::string> NativesOf(std::vector<std::string> arguments) {
  // Has to come before ArgvOf, because inserting moves the strings its pointers refer to.
  arguments.insert(arguments.begin(), "/usr/bin/sorbatix");
  std::vector<char*> argv = ArgvOf(arguments);
  const std::vector<platform::TailArgument> pieces =
      platform::CommandTailArguments(static_cast<int>(arguments.size()), argv.data());
  std::string tail;
  // The pieces are joined with nothing between them, so each text must already bring the blank
  // that separates it from its neighbour.
  for (const platform::TailArgument& piece : pieces) {
    tail += piece.text;
  }
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = 0;
  SplitArguments(tail, " /-", marks, words, count);
  AssignNativeWords(pieces, words, count, natives);
  // The count is one past the last word, so it serves as the end of the range; a count of 3
  // returns entries 1 and 2 and leaves out the program's entry.
  return std::vector<std::string>(natives.begin() + 1, natives.begin() + count);
}

TEST(AssignNativeWords, EachWordKeepsTheBytesOfItsOwnArgument) {
  const std::string sakura = "\xE6\xA1\x9C";  // 桜, shown as "_"
  const std::string ume = "\xE6\xA2\x85";     // 梅, shown as "_" too
  const std::string enDash = "Liste \xE2\x80\x93 2024.lst";
  struct Row {
    const char* why;
    std::vector<std::string> arguments;
    std::vector<std::string> natives;
  };
  // An empty native means that the bytes of that word are not known. "-a-b" splits into a and b,
  // so neither gets bytes, yet c behind them still gets its own. With the unclosed quote the rest
  // of the tail becomes a single word, which is why four arguments leave only two results.
  const Row rows[] = {
      {"names of one display form keep their own bytes",
       {"MP3TOWAV", ume + ".mp3"},
       {"MP3TOWAV", ume + ".mp3"}},
      {"two of them side by side", {"LIST", sakura, ume}, {"LIST", sakura, ume}},
      {"a quoted word's bytes have no quotes", {"LIST", enDash}, {"LIST", enDash}},
      {"a switch without its mark, its value as typed",
       {"MP3TOWAV", "-Target=/m/" + sakura + " x"},
       {"MP3TOWAV", "Target=/m/" + sakura + " x"}},
      {"a switch with two marks", {"--help"}, {"help"}},
      {"a lone -", {"LIST", ".", "-"}, {"LIST", ".", "-"}},
      {"an invalid byte", {"LIST", "a\xFF"}, {"LIST", "a\xFF"}},
      {"a command word of two words knows neither", {"LIST x", "y"}, {"", "", "y"}},
      {"a switch of two words knows neither", {"LIST", "-a-b", "c"}, {"LIST", "", "", "c"}},
      {"quotes typed inside a word stay in its bytes",
       {"MP3TOWAV", "say \"hi\".mp3"},
       {"MP3TOWAV", "say \"hi\".mp3"}},
      {"an unclosed quote runs into the next arguments: none of them is known",
       {"LIST", "a\"b", sakura, ume},
       {"LIST", ""}},
      {"an empty argument gives no word", {"LIST", "", ume}, {"LIST", ume}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(NativesOf(row.arguments), row.natives);
  }
}

TEST(AssignNativeWords, ANativeBelongsOnlyToTheWordItCameFrom) {
  ArgumentList words;
  words[2] = "\"Liste _ 2024.lst\"";
  words[3] = "_.mp3";
  // The natives are global and indexed like the words, so entries left from an earlier split must
  // go first.
  ArgumentNatives = {};
  ArgumentNatives[2] = "Liste \xE2\x80\x94 2024.lst";
  ArgumentNatives[3] = "\xE6\xA1\x9C.mp3";
  // The stored bytes carry no quotes and a real dash, the word has quotes and "_"; they still
  // belong together because the display form is what has to agree.
  EXPECT_EQ(NativeArgument(words, 2), ArgumentNatives[2]);
  EXPECT_EQ(NativeArgument(words, 3), ArgumentNatives[3]);
  // Words of another command line (a test's own list) are never given stale bytes.
  words[3] = "other.mp3";
  EXPECT_EQ(NativeArgument(words, 3), "");
  EXPECT_EQ(NativeArgument(words, 4), "") << "no native known";
  // One past the last index of a 101-entry list: the answer is an empty string, not a read outside
  // the list.
  EXPECT_EQ(NativeArgument(words, 101), "");
  // Leaves no natives behind for tests that run later in the same process.
  ArgumentNatives = {};
}

}  // namespace
