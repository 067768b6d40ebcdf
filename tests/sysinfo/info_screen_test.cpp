/*
 * Drives the information and greetings pages on a virtual screen, with a fake clock, a key queue
 * and recorded delays in place of the real ones. The fake clock counts its own readings, which
 * makes the one-second benchmark give a chosen number of passes. That number becomes the animation
 * delay unit, so the tests can predict the exact timer ticks of the animations. Keys can be queued
 * beforehand or in the middle of the benchmark, to show which wait or heading takes them. The
 * clock state is global and has to be reset before each measurement.
 */
#include "sysinfo/info_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "startup/console_helpers.h"
#include "support/screen_picture.h"
#include "sysinfo/cpu_identify.h"

namespace {

using test_support::ColourRow;

// A clock whose text is "11:59:59" for the first 1 + waitReads readings, "12:00:00" for the
// next 1 + passes readings and "12:00:01" after that, so a benchmark that reads the clock
// once per pass counts exactly `passes`.
struct FakeClock {
  // Extra readings of the old second after the first one, before the second changes.
  std::int64_t waitReads = 0;
  std::int64_t passes = 0;
  // Counts from 1, since it is raised before it is compared; a pushKeysAtCall of 0 therefore never
  // matches.
  std::int64_t calls = 0;
  // Keys pushed on the reading number pushKeysAtCall, as if typed during the benchmark.
  std::int64_t pushKeysAtCall = 0;
  std::vector<int> keysDuringBenchmark;
  // Checked on every reading when set: nothing printed, delayed or read since the first one.
  bool checkPassWork = false;
  platform::TextScreen screenAtFirstCall;
  std::uint64_t delaysAtFirstCall = 0;
  bool passDidOtherWork = false;
  std::string row3AtFirstCall;
  int cursorRowAtFirstCall = 0;
  int cursorColumnAtFirstCall = 0;
};

// Global because the clock hook is a plain function without arguments, so FakeClockText has
// nowhere else to find its state.
FakeClock clock;

// With waitReads 0 and passes 1225, reading 1 shows the old second, reading 2 the new one,
// readings 3 to 1227 are the passes and reading 1228 ends the second.
std::string FakeClockText() {
  ++clock.calls;
  if (clock.calls == 1) {
    // The screen is copied, so later readings can be compared with the state before the benchmark
    // began.
    clock.screenAtFirstCall = platform::Screen();
    clock.delaysAtFirstCall = platform::DelayTicksRequestedForTest();
    clock.row3AtFirstCall = platform::RowText(platform::Screen(), 3);
    clock.cursorRowAtFirstCall = platform::CursorRow();
    clock.cursorColumnAtFirstCall = platform::CursorColumn();
  } else if (clock.checkPassWork) {
    const platform::TextScreen& now = platform::Screen();
    if (now.cells != clock.screenAtFirstCall.cells || now.row != clock.screenAtFirstCall.row ||
        now.column != clock.screenAtFirstCall.column ||
        platform::DelayTicksRequestedForTest() != clock.delaysAtFirstCall) {
      clock.passDidOtherWork = true;
    }
  }
  if (clock.calls == clock.pushKeysAtCall) {
    for (int key : clock.keysDuringBenchmark) {
      platform::PushKeyForTest(key);
    }
  }
  if (clock.calls <= 1 + clock.waitReads) {
    return "11:59:59";
  }
  // The 2 stands for the first reading of the old second and the reading that discovers the new
  // one; neither counts as a pass.
  if (clock.calls <= 2 + clock.waitReads + clock.passes) {
    return "12:00:00";
  }
  return "12:00:01";
}

class InfoScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetConsoleForTest();
    platform::UseKeyQueueForTest();
    platform::RecordDelaysForTest();
    AnimationDelayUnit = 0;
    // The global state survives from test to test, so counters and queued keys are cleared before
    // the hook is installed.
    clock = FakeClock{};
    platform::SetClockTextForTest(&FakeClockText);
  }
  void TearDown() override {
    // Removes the hook and the delay unit, so neither reaches tests that run later in the same
    // program.
    platform::SetClockTextForTest(nullptr);
    AnimationDelayUnit = 0;
  }
  static void PushKeys(const std::vector<int>& keys) {
    for (int key : keys) {
      platform::PushKeyForTest(key);
    }
  }
};

// Rows are padded with blanks to the screen width. Leading blanks are kept, so a wrong indent
// still fails.
std::string RowTextTrimmed(int row) {
  std::string text = platform::RowText(platform::Screen(), row);
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// A colour row built from runs of (colour digit, length), the rest of the row light grey.
std::string Runs(std::vector<std::pair<char, std::size_t>> runs) {
  std::string colors;
  for (const auto& [color, length] : runs) {
    colors.append(length, color);
  }
  // Pads with light grey up to the full width; runs that add up to more than the width would be
  // cut here.
  colors.resize(platform::kScreenColumns, '7');
  return colors;
}

bool RowBackgroundIsBlack(int row) {
  return ColourRow(row, true) == std::string(platform::kScreenColumns, '0');
}

// The unit is passes / 50, with halves going to the even neighbour: 25 / 50 = 0.5 gives 0, while
// 75 / 50 = 1.5 gives 2. The 800 is no upper limit but a substitute for a result that does not fit
// in 16 bits, so 24,691 and 32,767 are kept and 32,768 becomes 800.
TEST(DelayUnitForPasses, RoundsHalfToEvenAndCapsAtEightHundred) {
  struct Row {
    const char* why;
    std::int32_t passes;
    std::int16_t unit;
  };
  const Row rows[] = {
      {"no passes", 0, 0},
      {"below a half rounds down", 24, 0},
      {"a half rounds to the even 0", 25, 0},
      {"above a half rounds up", 26, 1},
      {"a half rounds to the even 2", 75, 2},
      {"24.5 rounds to the even 24", 1225, 24},
      {"25.5 rounds to the even 26", 1275, 26},
      {"24,691.34 rounds down", 1234567, 24691},
      {"32,767.48 is the largest unit", 1638374, 32767},
      {"32,767.5 rounds to 32,768, too large: 800", 1638375, 800},
      {"the cap of the benchmark", 20000000, 800},
      {"a negative count (never measured) gives no delay", -75, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(DelayUnitForPasses(row.passes), row.unit);
  }
}

// The text is passes / 100 with both decimals kept: 1225 gives "12.25" and 100000 gives
// "1,000.00". In the last row the integer division yields 999999.
TEST(ZolvaMipsText, HasTwoDecimalsGroupedThousandsAndNoBlanks) {
  struct Row {
    const char* why;
    std::int32_t passes;
    const char* text;
  };
  const Row rows[] = {
      {"seven digits of passes", 1234567, "12,345.67"},
      {"a slow machine", 1225, "12.25"},
      {"the cap", 20000000, "200,000.00"},
      {"whole hundreds keep their zeros", 100000, "1,000.00"},
      {"a group boundary", 99999999 / 100, "9,999.99"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ZolvaMipsText(row.passes), row.text);
  }
}

TEST_F(InfoScreenTest, MeasureLoopRateCountsPassesOfOneClockSecond) {
  struct Row {
    const char* why;
    std::int64_t waitReads;
    std::int64_t passes;
    std::int32_t expected;
    // Written as the first reading, the readings up to the new second, the passes, and the reading
    // that ends the second.
    std::int64_t readings;
    bool checkPassWork;  // compares the whole screen on every reading: small counts only
  };
  const Row rows[] = {
      {"the next second comes at once", 0, 1225, 1225, 1 + 1 + 1225 + 1, true},
      {"waiting for the next second counts no passes", 5000, 1225, 1225, 1 + 5001 + 1225 + 1, true},
      {"a second with no pass at all", 3, 0, 0, 1 + 4 + 1, true},
      {"1,234,567 passes after seven waiting reads", 7, 1234567, 1234567, 1 + 8 + 1234567 + 1,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Without a fresh clock the next row would go on counting from the previous row's readings.
    clock = FakeClock{};
    clock.waitReads = row.waitReads;
    clock.passes = row.passes;
    clock.checkPassWork = row.checkPassWork;
    EXPECT_EQ(MeasureLoopRate(), row.expected);
    EXPECT_EQ(clock.calls, row.readings) << "one clock reading per pass";
    EXPECT_FALSE(clock.passDidOtherWork) << "a pass printed or asked for a delay";
  }
}

// The clock would allow 50 million passes, so the cap has to end the loop. waitReads 2 gives three
// readings of the old second and a fourth that shows the new one.
TEST_F(InfoScreenTest, MeasureLoopRateStopsAtTwentyMillionPasses) {
  clock.waitReads = 2;
  clock.passes = 50000000;
  EXPECT_EQ(MeasureLoopRate(), 20000000);
  // 4 readings until the next second, then one per pass; the cap is tested before the reading.
  EXPECT_EQ(clock.calls, 4 + 20000000);
}

// The key arrives at reading 500, well inside the 1002 readings that cover the wait and the
// passes. The benchmark must neither stop for it nor remove it, because the first heading of the
// page takes it later.
TEST_F(InfoScreenTest, MeasureLoopRateLeavesAKeyTypedMeanwhilePending) {
  clock.passes = 1000;
  clock.pushKeysAtCall = 500;
  clock.keysDuringBenchmark = {'q'};
  EXPECT_EQ(MeasureLoopRate(), 1000);
  ASSERT_TRUE(platform::KeyPressed());
  EXPECT_EQ(platform::ReadKey(), 'q');
}

TEST_F(InfoScreenTest, KeyPromptIsYellowAndTakesOneKey) {
  platform::GotoRowCol(7, 1);
  // Two keys are queued, so that a prompt taking more than one would be noticed.
  PushKeys({'a', 'b'});
  ShowKeyPrompt();
  EXPECT_EQ(RowTextTrimmed(7), "Press almost any key to continue...");
  EXPECT_EQ(ColourRow(7, false), Runs({{'E', 35}}));
  EXPECT_TRUE(RowBackgroundIsBlack(7));
  EXPECT_EQ(platform::CursorRow(), 8);
  EXPECT_EQ(platform::CursorColumn(), 1);
  ASSERT_TRUE(platform::KeyPressed()) << "the prompt took more than one key";
  EXPECT_EQ(platform::ReadKey(), 'b');
}

// No key is queued, which counts as the end of input; the prompt must return instead of waiting
// forever.
TEST_F(InfoScreenTest, KeyPromptReturnsAtEndOfInput) {
  ShowKeyPrompt();
  EXPECT_EQ(RowTextTrimmed(1), "Press almost any key to continue...");
}

TEST_F(InfoScreenTest, InformationPageFillsRowsThreeToEleven) {
  clock.passes = 1225;
  ShowInformationPage();
  // Queued after the page is drawn, because its animated headings take pending keys themselves and
  // would leave none for the prompt.
  PushKeys({'a'});
  ShowKeyPrompt();

  // The waiting message is on the screen before the first clock reading, with the cursor back at
  // its start. The result line, 26 characters against 21, then overwrites it completely.
  EXPECT_EQ(clock.row3AtFirstCall.substr(0, 21), "Testing ZolvaMIPS... ");
  EXPECT_EQ(clock.cursorRowAtFirstCall, 3);
  EXPECT_EQ(clock.cursorColumnAtFirstCall, 1);
  // 1225 passes give 24.5, which rounds to the even 24.
  EXPECT_EQ(AnimationDelayUnit, 24);
  EXPECT_FALSE(platform::KeyPressed());

  const std::string toolchain = platform::ToolchainText();
  const std::string cpu = IdentifyCpu();
  const std::string machine = std::to_string(platform::TerminalNumber());
  const std::string cpuCredit = " (thanks to my brother for the machine)";
  const std::string kitCredit = ", with thanks to its kind author";
  // The heading "Programmed using " takes 17 columns, so 62 more make 79 and the line ends before
  // the last of the 80 columns. A longer text could shift the rows compared below.
  ASSERT_LE(toolchain.size(), 62u);
  const std::vector<std::string> text = {
      "ZolvaMIPS calculated 12.25",
      "",
      "Software acknowledges:",
      "",
      "Programmed using " + toolchain,
      "Running under a " + cpu + cpuCredit,
      "Windows Virtual Machine Number " + machine,
      "Portions of code from WinLib 1.0" + kitCredit,
      "Press almost any key to continue...",
      "",
  };
  const std::vector<std::string> colors = {
      Runs({{'F', 21}, {'B', 5}}),
      Runs({}),
      Runs({{'F', 22}}),
      Runs({}),
      Runs({{'F', 17}, {'B', toolchain.size()}}),
      Runs({{'F', 16}, {'B', cpu.size()}, {'F', cpuCredit.size()}}),
      Runs({{'F', 31}, {'B', machine.size()}}),
      Runs({{'F', 22}, {'B', 10}, {'F', kitCredit.size()}}),
      Runs({{'E', 35}}),
      Runs({}),
  };
  for (int row = 3; row <= 12; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    // The lists start with screen row 3, hence the index row - 3.
    EXPECT_EQ(RowTextTrimmed(row), text[row - 3]);
    EXPECT_EQ(ColourRow(row, false), colors[row - 3]);
    EXPECT_TRUE(RowBackgroundIsBlack(row));
  }
  EXPECT_EQ(platform::CursorRow(), 12);
}

TEST_F(InfoScreenTest, GreetingsPageFillsRowsFourToTwelve) {
  ShowGreetingsPage();
  const std::vector<std::string> text = {
      "",
      "Greetings:",
      "",
      "To my friends of the late-night chat:",
      "Night Owl, Tinker, Marmalade and Zeb.",
      "To the message network crowd:",
      "Old Sparky, Bytewise and Lantern Jack.",
      "Thanks for the tips and the laughs!",
      "",
      "And to my love, for all the patience.",
      "",
  };
  for (int row = 3; row <= 13; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string& expected = text[row - 3];
    EXPECT_EQ(RowTextTrimmed(row), expected);
    // Empty rows give a run of length 0, which leaves the whole row light grey.
    EXPECT_EQ(ColourRow(row, false), Runs({{'F', expected.size()}}));
    EXPECT_TRUE(RowBackgroundIsBlack(row));
  }
  EXPECT_EQ(platform::CursorRow(), 13);
  EXPECT_EQ(platform::CursorColumn(), 1);
}

// One animated text takes at most one pending key, and an Esc sets the unit to 1 for that text and
// those after it. The two prompts also take one key each but leave the unit alone. This makes the
// tick total show where the Esc was taken.
TEST_F(InfoScreenTest, KeysSteerTheWaitsAndTheAnimationSpeed) {
  constexpr int kEsc = platform::kKeyEscape;
  // Timer ticks requested by the animations (32 per character and 96 per text, times the
  // unit): 4,704 per unit on the information page, 7,808 on the greetings page.
  struct Row {
    const char* why;
    std::vector<int> keysBefore;
    std::vector<int> keysDuringBenchmark;
    std::int16_t unit;
    std::uint64_t ticks;
  };
  // All at unit 24 gives 24 * (4,704 + 7,808) = 300,288, and all at unit 1 gives 12,512. If the
  // second heading takes the Esc, the first, 21 characters long, has already run at 24: 32 * 21 +
  // 96 = 768 ticks per unit, so 12,512 + 23 * 768 = 30,176. If the first greeting takes it, the
  // whole information page ran at 24: 12,512 + 23 * 4,704 = 120,704.
  const Row rows[] = {
      {"without Esc every animation runs at the measured unit 24", {'a', 'b'}, {}, 24, 300288},
      {"an Esc at the first prompt only ends that wait", {kEsc}, {}, 24, 300288},
      {"an Esc typed during the benchmark is taken by the first heading", {'a'}, {kEsc}, 1, 12512},
      {"an Esc taken by the second heading makes it and all later ones fast",
       {'a'},
       {'x', kEsc},
       1,
       30176},
      {"an Esc taken by the last heading of the information page",
       {'a'},
       {'x', 'x', 'x', 'x', 'x', kEsc},
       1,
       102304},
      {"a key pending at the second prompt ends that wait",
       {'a'},
       {'x', 'x', 'x', 'x', 'x', 'x', kEsc},
       24,
       300288},
      {"a key left after the second prompt is taken by the first greeting",
       {'a'},
       {'x', 'x', 'x', 'x', 'x', 'x', 'b', kEsc},
       1,
       120704},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    platform::UseKeyQueueForTest();
    AnimationDelayUnit = 0;
    clock = FakeClock{};
    clock.passes = 1225;
    // Reading 600 lies inside the 1225 passes, after the first prompt has taken its key, so these
    // keys reach the headings and not that prompt.
    clock.pushKeysAtCall = 600;
    clock.keysDuringBenchmark = row.keysDuringBenchmark;
    PushKeys(row.keysBefore);
    // The ticks are compared as a difference, so the total of earlier rows does not matter.
    const std::uint64_t ticksBefore = platform::DelayTicksRequestedForTest();
    ShowInfoScreen();
    EXPECT_EQ(AnimationDelayUnit, row.unit);
    EXPECT_EQ(platform::DelayTicksRequestedForTest() - ticksBefore, row.ticks);
    EXPECT_EQ(RowTextTrimmed(4), "Greetings:");
    EXPECT_EQ(RowTextTrimmed(12), "And to my love, for all the patience.");
  }
}

TEST_F(InfoScreenTest, TranscriptShowsThePromptUnderTheHelpTextAndThenThePages) {
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  platform::GotoRowCol(5, 1);
  platform::PrintLine("Support free software.");
  platform::PrintLine();
  clock.passes = 1225;
  ShowInfoScreen();
  // The console is finished before the text is examined, so that the last line is in the
  // transcript too.
  platform::ConsoleFinish();
  // Ends the capture while the local string it writes to still exists.
  platform::CaptureTranscriptForTest(nullptr);
  // The help text's empty last line, then the line end that starts the prompt's line.
  EXPECT_NE(transcript.find("Support free software.\n\n\nPress almost any key to continue...\n"),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("ZolvaMIPS calculated 12.25\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("\nGreetings:\n"), std::string::npos) << transcript;
}

}  // namespace
