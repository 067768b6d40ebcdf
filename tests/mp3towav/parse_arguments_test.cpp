// The MP3TOWAV argument handler in the process, on word and mark arrays as the tokenizer
// fills them: the cases the host's command line cannot spell (a lone switch mark, "/" marks).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mp3towav/mp3towav_command.h"
#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "startup/globals.h"

namespace {

namespace fs = std::filesystem;
using test_support::ExitCodeOf;
using test_support::RowBytes;
using test_support::TempTree;

struct Word {
  std::string mark;
  std::string text;
};

class ParseArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMpegTables();
    CopyBlockSize = 16384;
    platform::ResetConsoleForTest();
  }

  // Runs the handler on "MP3TOWAV" followed by words; the exit code, -1 when it returned.
  int Parse(const std::vector<Word>& words) {
    ArgumentList marks{};
    ArgumentList texts{};
    texts[0] = "sorbatix";
    texts[1] = "MP3TOWAV";
    std::int16_t count = 2;
    for (const Word& word : words) {
      marks[count] = word.mark;
      texts[count] = word.text;
      ++count;
    }
    return ExitCodeOf([&] { ParseMp3ToWavArguments(marks, texts, count); });
  }

  std::string Screen() {
    std::string screen;
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      screen += RowBytes(row);
    }
    return screen;
  }

  TempTree dir_;
};

TEST_F(ParseArgumentsTest, LoneSwitchMarksAndHelpSwitchesShowTheUsageAlone) {
  const std::vector<Word> cases[] = {
      {{"/", ""}},  {{"-", ""}},  {{"/", "help"}},
      {{"-", "?"}}, {{"/", "h"}}, {{" ", "a"}, {"/", "HELP"}},
  };
  for (const auto& words : cases) {
    SCOPED_TRACE(words.back().mark + words.back().text);
    platform::ResetConsoleForTest();
    EXPECT_EQ(Parse(words), 0);
    EXPECT_NE(Screen().find("MP3TOWAV"), std::string::npos);
    EXPECT_EQ(Screen().find("Message:"), std::string::npos);
  }
}

TEST_F(ParseArgumentsTest, MessagesInTheOrderOfTheWords) {
  struct Row {
    const char* why;
    std::vector<Word> words;
    const char* message;
  };
  const Row rows[] = {
      {"duplicate before unknown switch",
       {{"", "a"}, {" ", "b"}, {"/", "x"}},
       "Message: Duplicate files to convert. Only one FILENAME is allowed"},
      {"unknown switch before duplicate",
       {{"", "a"}, {"/", "x"}, {" ", "b"}},
       "Message: Parameter X unknow for command MP3TOWAV"},
      {"upper-casing of CP437 letters",
       {{"-", "t\x84st"}},
       "Message: Parameter T\x8EST unknow for command MP3TOWAV"},
      {"nothing", {}, "Message: Insuficient parameters for command"},
      {"blank word is still a file name", {{" ", "  "}}, "Message: File .mp3 not found."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    EXPECT_EQ(Parse(row.words), 2);
    EXPECT_NE(Screen().find(row.message), std::string::npos) << Screen();
  }
}

TEST_F(ParseArgumentsTest, QuotesGoAndTheLastTargetWins) {
  fs::copy_file(test_support::DataFile("stereo-128k-44100.mp3"), dir_ / "My Song.mp3");
  fs::create_directory(dir_ / "first");
  fs::create_directory(dir_ / "Second Dir");
  EXPECT_EQ(Parse({{"/", "Target=\"" + dir_.Path("first") + "\""},
                   {" ", "\"" + dir_.Path("My Song") + "\""},
                   {"/", "TARGET=\"" + dir_.Path("Second Dir/") + "\""}}),
            -1);
  EXPECT_TRUE(fs::exists(dir_ / "Second Dir/My Song.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "first/My Song.wav"));
}

TEST_F(ParseArgumentsTest, RootIsAcceptedAsTarget) {
  // The target test passes, so the next refusal is about the missing file.
  EXPECT_EQ(Parse({{" ", dir_ / "nosong"}, {"-", "Target=/"}}), 2);
  EXPECT_NE(Screen().find("not found."), std::string::npos) << Screen();
  EXPECT_EQ(Screen().find("-Target MUST"), std::string::npos);
}

TEST_F(ParseArgumentsTest, LongFileNamesAndTargetsAreKeptWhole) {
  // Paths on this host reach 4,096 bytes. Each typed text below starts with an existing path
  // of exactly 260 characters and goes on: cut at 260 it would name that other path.
  const std::string slash = dir_.Slash();
  const std::string music(260 - slash.size() - 5, 'm');  // slash + music + "/song" is 260
  fs::create_directory(dir_ / music);
  fs::copy_file(test_support::DataFile("stereo-128k-44100.mp3"), dir_ / (music + "/song.mp3"));
  const std::string songLive = slash + music + "/song-live";
  ASSERT_EQ(songLive.substr(0, 260), slash + music + "/song");

  EXPECT_EQ(Parse({{" ", songLive}}), 2);
  EXPECT_NE(Screen().find("/song-live.mp3 not found."), std::string::npos) << Screen();
  EXPECT_FALSE(fs::exists(dir_ / (music + "/song.wav")));

  const std::string out(260 - slash.size(), 'o');  // slash + out is 260
  fs::create_directory(dir_ / out);
  platform::ResetConsoleForTest();
  EXPECT_EQ(Parse({{" ", dir_ / (music + "/song.mp3")}, {"-", "Target=" + slash + out + "-x"}}), 2);
  EXPECT_NE(Screen().find("-Target MUST be a existing DIRECTORY"), std::string::npos) << Screen();
  EXPECT_FALSE(fs::exists(dir_ / (out + "/song.wav")));
}

}  // namespace
