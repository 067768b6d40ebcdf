// The command tail rebuilt from an argument vector: quoting, CP437 conversion, and each
// argument arriving as one word of SplitArguments.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/host.h"
#include "startup/command_line.h"

namespace {

std::string TailOf(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "/usr/bin/sorbatix");
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return platform::BuildCommandTail(static_cast<int>(arguments.size()), argv.data());
}

struct TailRow {
  std::vector<std::string> arguments;
  std::string tail;
  const char* why;
};

const std::vector<TailRow>& TailRows() {
  static const std::vector<TailRow> rows = {
      {{}, "", "no arguments: an empty tail"},
      {{"LIST"}, "LIST", "the command word alone"},
      {{"LIST", "-r", "-Stat=3"}, "LIST -r -Stat=3", "plain switches pass as typed"},
      {{"LIST", "-Show=mp3+audio"}, "LIST -Show=mp3+audio", "a filter list needs no quotes"},
      {{"LIST", "/home/me/Hip-Hop"}, "LIST \"/home/me/Hip-Hop\"", "a path with / and -"},
      {{"LIST", "music/"}, "LIST \"music/\"", "a slash alone"},
      {{"LIST", "My Music"}, "LIST \"My Music\"", "a blank"},
      {{"LIST", "song.mp3"}, "LIST song.mp3", "a plain word stays bare"},
      {{"MP3TOWAV", "My Song.mp3", "-Target=/music/My Dir"},
       "MP3TOWAV \"My Song.mp3\" -Target=\"/music/My Dir\"",
       "the value of a switch is quoted"},
      {{"MP3TOWAV", "-Target=Out"}, "MP3TOWAV -Target=Out", "a value without / - or blank"},
      {{"MP3TOWAV", "-Target=a-b=c"}, "MP3TOWAV -Target=\"a-b=c\"", "only the first = splits"},
      {{"LIST", "-f=x y", "-x"}, "LIST -f=\"x y\" -x", "each switch on its own"},
      {{"LIST", "-My Dir"}, "LIST -My Dir", "a switch without = passes as typed"},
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
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::array<std::string, 101> marks;
    std::array<std::string, 101> words;
    std::int16_t count = 0;
    SplitArguments(TailOf(row.arguments), " /-", marks, words, count);
    ASSERT_EQ(count, static_cast<std::int16_t>(row.words.size() + 1));
    for (std::size_t i = 0; i < row.words.size(); ++i) {
      EXPECT_EQ(words[i + 1], row.words[i]);
      if (i > 0) {
        EXPECT_EQ(marks[i + 1], row.marks[i]);
      }
    }
  }
}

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

}  // namespace
