// The words of an argument vector: each argument one word whatever it holds, with its mark
// and its own bytes; CP437 for the screens, nothing split, no quote taken out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "startup/arguments.h"
#include "startup/command_line.h"

namespace {

// One index of the three parallel lists that TakeArguments fills, gathered so that a whole result
// compares in one step. The mark is "-" for a switch, " " for a plain word and usually empty for
// the command word: "LIST", "-r" gives {"", "LIST", "LIST"} and {"-", "r", "r"}.
struct Word {
  std::string mark;
  std::string word;    // CP437
  std::string native;  // the argument's bytes (a switch's without its "-")
  // Compares all three strings, so two names that are both shown as "_" still differ by their
  // native bytes.
  bool operator==(const Word&) const = default;
};

// GoogleTest finds this through the namespace of Word and prints it when a comparison fails. The
// quotes around each field tell a mark of one blank from an empty mark.
std::ostream& operator<<(std::ostream& out, const Word& word) {
  return out << "{mark '" << word.mark << "' word '" << word.word << "' native '" << word.native
             << "'}";
}

// The argument list start-up takes from "sorbatix arguments...", words 1 on.
std::vector<Word> WordsOf(std::vector<std::string> arguments) {
  // Stands where argv[0] does. It must go in before the pointers are taken below, because
  // inserting moves the strings. Its text is not what is expected in words[0], which has to be the
  // path of the running executable.
  arguments.insert(arguments.begin(), "/usr/bin/sorbatix");
  std::vector<char*> argv;
  // The pointers lead into the strings of the by-value parameter, so the vector must not grow or
  // change until TakeArguments has returned.
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  // As in main, a null pointer ends the vector; the count passed below leaves it out.
  argv.push_back(nullptr);
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  // No real count is negative, so comparing it with the returned number also shows whether it was
  // written at all.
  std::int16_t count = -1;
  const std::int16_t returned =
      TakeArguments(platform::CommandArguments(static_cast<int>(arguments.size()), argv.data()),
                    marks, words, natives, count);
  EXPECT_EQ(returned, count);
  EXPECT_EQ(words[0], std::filesystem::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(marks[0], "");
  std::vector<Word> taken;
  // The count includes the program at index 0, so "LIST", "-r" makes a count of 3 and two words
  // are taken.
  for (std::int16_t i = 1; i < count; ++i) {
    taken.push_back({marks[i], words[i], natives[i]});
  }
  // The lists start out empty, so any text from the count on was written by the call. The joined
  // string is empty only if all three parts are. With every slot used, the loop has nothing to
  // check.
  for (std::size_t i = static_cast<std::size_t>(count); i < words.size(); ++i) {
    EXPECT_EQ(words[i] + marks[i] + natives[i], "") << "entry " << i << " was touched";
  }
  return taken;
}

// Each row goes through the whole path from argument vector to lists. Where a row's word and
// native differ, the word is the CP437 form: "Caf\xC3\xA9" is shown as "Caf\x82", while native
// keeps both UTF-8 bytes.
TEST(TakeArguments, EachArgumentIsOneWordWithItsOwnBytes) {
  const std::string sakura = "\xE6\xA1\x9C";  // 桜, shown as "_"
  const std::string ume = "\xE6\xA2\x85";     // 梅, shown as "_" too
  // The expected words begin at index 1 of the lists, so the command word comes first and the
  // program is not listed.
  struct Row {
    const char* why;
    std::vector<std::string> arguments;
    std::vector<Word> expected;
  };
  // clang-format off
  const Row rows[] = {
      {"no arguments: no word", {}, {}},
      {"the command word alone", {"LIST"}, {{"", "LIST", "LIST"}}},
      {"switches lose their -, keep the rest", {"LIST", "-r", "-Stat=3"},
       {{"", "LIST", "LIST"}, {"-", "r", "r"}, {"-", "Stat=3", "Stat=3"}}},
      {"a path with / and - is one plain word, no quotes added", {"LIST", "/home/me/Hip-Hop"},
       {{"", "LIST", "LIST"}, {" ", "/home/me/Hip-Hop", "/home/me/Hip-Hop"}}},
      {"blanks in a name", {"MP3TOWAV", "My Song.mp3"},
       {{"", "MP3TOWAV", "MP3TOWAV"}, {" ", "My Song.mp3", "My Song.mp3"}}},
      {"a switch value with blanks and slashes", {"MP3TOWAV", "-Target=/music/My Dir/"},
       {{"", "MP3TOWAV", "MP3TOWAV"}, {"-", "Target=/music/My Dir/", "Target=/music/My Dir/"}}},
      {"a filter list with +", {"LIST", "-Show=mp3+audio"},
       {{"", "LIST", "LIST"}, {"-", "Show=mp3+audio", "Show=mp3+audio"}}},
      {"balanced quotes are characters of the name", {"LIST", "\"Use Your Illusion\" I/"},
       {{"", "LIST", "LIST"},
        {" ", "\"Use Your Illusion\" I/", "\"Use Your Illusion\" I/"}}},
      {"an unbalanced quote runs into nothing", {"MP3TOWAV", "a\"b.mp3", "-Target=out"},
       {{"", "MP3TOWAV", "MP3TOWAV"}, {" ", "a\"b.mp3", "a\"b.mp3"}, {"-", "Target=out", "Target=out"}}},
      {"a quote in a switch value", {"MP3TOWAV", "-Target=\"x y\"/a\"b"},
       {{"", "MP3TOWAV", "MP3TOWAV"}, {"-", "Target=\"x y\"/a\"b", "Target=\"x y\"/a\"b"}}},
      {"a lone - is a plain word", {"LIST", ".", "-"},
       {{"", "LIST", "LIST"}, {" ", ".", "."}, {" ", "-", "-"}}},
      {"a negative switch value is part of the switch", {"LIST", "-Stat=-1"},
       {{"", "LIST", "LIST"}, {"-", "Stat=-1", "Stat=-1"}}},
      {"a switch with a hyphen in its name is one switch", {"LIST", "-a-b", "c"},
       {{"", "LIST", "LIST"}, {"-", "a-b", "a-b"}, {" ", "c", "c"}}},
      {"a switch with a blank", {"LIST", "-My Dir"},
       {{"", "LIST", "LIST"}, {"-", "My Dir", "My Dir"}}},
      {"two hyphens before a switch are one mark", {"LIST", "--help"},
       {{"", "LIST", "LIST"}, {"-", "help", "help"}}},
      {"hyphens alone give no word, as in a tail", {"LIST", "--", "x"},
       {{"", "LIST", "LIST"}, {" ", "x", "x"}}},
      {"/ after the command word begins a path", {"MP3TOWAV", "/Target=out"},
       {{"", "MP3TOWAV", "MP3TOWAV"}, {" ", "/Target=out", "/Target=out"}}},
      {"an empty argument gives no word", {"LIST", "", ume},
       {{"", "LIST", "LIST"}, {" ", "_", ume}}},
      {"blanks alone are a plain word", {"LIST", "  "}, {{"", "LIST", "LIST"}, {" ", "  ", "  "}}},
      {"names of one display form keep their own bytes", {"LIST", sakura, ume},
       {{"", "LIST", "LIST"}, {" ", "_", sakura}, {" ", "_", ume}}},
      {"UTF-8 letters arrive in CP437", {"LIST", "Caf\xC3\xA9"},
       {{"", "LIST", "LIST"}, {" ", "Caf\x82", "Caf\xC3\xA9"}}},
      {"a decomposed letter is composed", {"LIST", "Cafe\xCC\x81 Bar"},
       {{"", "LIST", "LIST"}, {" ", "Caf\x82 Bar", "Cafe\xCC\x81 Bar"}}},
      {"a byte that is not UTF-8", {"LIST", "bad\xFF"}, {{"", "LIST", "LIST"}, {" ", "bad_", "bad\xFF"}}},
      {"a tab is a control character, not a blank", {"LIST", "a\tb"},
       {{"", "LIST", "LIST"}, {" ", "a_b", "a\tb"}}},
      {"an escape never reaches the screen", {"LIST", "\x1B[2J"},
       {{"", "LIST", "LIST"}, {" ", "_[2J", "\x1B[2J"}}},
      {"a switch value with a bad byte and a bidirectional override",
       {"LIST", "-Target=/m\xFF/\xE2\x80\xAE"},
       {{"", "LIST", "LIST"}, {"-", "Target=/m_/_", "Target=/m\xFF/\xE2\x80\xAE"}}},
      {"the command word is converted too", {"L\xC3\xAFST"}, {{"", "L\x8BST", "L\xC3\xAFST"}}},
      // The command word is marked as a tail beginning with it would mark it.
      {"/? as the command word is a switch", {"/?"}, {{"/", "?", "?"}}},
      {"-h as the command word", {"-h"}, {{"-", "h", "h"}}},
      {"--help as the command word", {"--help"}, {{"-", "help", "help"}}},
      {"leading blanks of the command word are dropped", {"  LIST"}, {{"", "LIST", "LIST"}}},
      {"a command word with a blank is one word", {"LIST x", "y"},
       {{"", "LIST x", "LIST x"}, {" ", "y", "y"}}},
      {"an empty first argument: the next is the command word", {"", "LIST"}, {{"", "LIST", "LIST"}}},
      {"a lone - first: the command word stands after a blank", {"-", "LIST"},
       {{" ", "LIST", "LIST"}}},
  };
  // clang-format on
  for (const Row& row : rows) {
    // The checks inside WordsOf can fail too, and they know nothing of the row; the trace names it
    // for them.
    SCOPED_TRACE(row.why);
    EXPECT_EQ(WordsOf(row.arguments), row.expected);
  }
}

// LIST and w0 to w149 are 151 words for 100 places. LIST takes the first and w0 to w98 the rest,
// so w99 and later are dropped without disturbing the order.
TEST(TakeArguments, KeepsTheFirstHundredWordsInOrder) {
  std::vector<std::string> arguments = {"LIST"};
  for (int i = 0; i < 150; ++i) {
    std::string word = "w";
    word += std::to_string(i);
    arguments.push_back(word);
  }
  const std::vector<Word> words = WordsOf(arguments);
  // An ASSERT, since the lines below index up to 99 and would read past the end of a shorter
  // vector.
  ASSERT_EQ(words.size(), 100u) << "101 slots, index 0 the program";
  EXPECT_EQ(words[1].word, "w0");
  EXPECT_EQ(words[99].word, "w98");
  EXPECT_EQ(words[99].native, "w98");
}

// The second argument decides: empty native bytes mean a word split from a tail, whose enclosing
// quotes are taken off; otherwise the quotes stay.
TEST(NameOfWord, QuotesGoOnlyFromWordsSplitFromATail) {
  EXPECT_EQ(NameOfWord("\"My Music\"", ""), "My Music") << "a tail's quoted word";
  EXPECT_EQ(NameOfWord("\"Use Your Illusion\" I", "\"Use Your Illusion\" I"),
            "\"Use Your Illusion\" I")
      << "an argument's quotes are its own";
  // The native bytes only settle the question of quotes here; the name returned is the display
  // form, not those bytes.
  EXPECT_EQ(NameOfWord("_.mp3", "\xE6\xA1\x9C.mp3"), "_.mp3") << "the display form shows it";
}

}  // namespace
