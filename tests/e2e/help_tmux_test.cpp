// The HELP command in a real terminal (tmux): the key prompts, the pages and the animation
// speed as a user sees them.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both prompts show this same text, so finding it does not tell which of them is on screen.
const std::string kPrompt = "Press almost any key to continue...";

// Takes the pane as rows without their trailing blanks, so a row can be compared with plain text.
// Empty rows are kept, because the index in the result plus one is the row number that PaneRow
// uses.
std::vector<std::string> PaneLines(const test_support::TmuxSession& session) {
  std::vector<std::string> lines;
  std::istringstream pane(test_support::CapturePane(session));
  std::string line;
  while (std::getline(pane, line)) {
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Row (1-based) of the pane, "" when the pane has fewer rows.
std::string PaneRow(const std::vector<std::string>& lines, int row) {
  // row must be at least 1; only the upper end is checked, so a short pane fails a comparison
  // instead of reading past the vector.
  return row <= static_cast<int>(lines.size()) ? lines[row - 1] : "";
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class HelpInTerminal : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running, so the tests need no check of their own.
  void SetUp() override {
    if (!test_support::TmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed";
    }
  }
  static std::string Command() { return test_support::ShellQuote(SORBATIX_EXECUTABLE) + " help"; }
  // Waits for the information page's prompt, shown below its last line.
  static bool WaitForSecondPrompt(const test_support::TmuxSession& session) {
    // Waits for the last line of the page first, since kPrompt alone would also match the prompt
    // after the help text. This longer limit has to cover the benchmark and the animated headings.
    if (!test_support::WaitForText(session, "Portions of code from WinLib 1.0", 20000)) {
      return false;
    }
    return test_support::WaitForText(session, kPrompt, 5000);
  }
};

TEST_F(HelpInTerminal, AKeyAtEachPromptRunsEveryPageWithinTwentySeconds) {
  // Taken before the session starts, so the limit below includes the start of tmux and of the
  // program.
  const Clock::time_point start = Clock::now();
  test_support::ScopedTmuxSession tmux(Command());
  const test_support::TmuxSession& session = tmux.session;
  ASSERT_TRUE(session.started);

  ASSERT_TRUE(test_support::WaitForText(session, kPrompt, 10000))
      << test_support::CapturePane(session);
  EXPECT_NE(test_support::CapturePane(session).find("Support free software."), std::string::npos);
  test_support::SendText(session, " ");

  ASSERT_TRUE(WaitForSecondPrompt(session)) << test_support::CapturePane(session);
  // The program now waits for a key, so the page is complete and cannot change while its rows are
  // read.
  const std::vector<std::string> info = PaneLines(session);
  // rfind with position 0 tests for a beginning only: what follows the label depends on the
  // machine and the build.
  EXPECT_EQ(PaneRow(info, 3).rfind("ZolvaMIPS calculated ", 0), 0u) << PaneRow(info, 3);
  EXPECT_EQ(PaneRow(info, 5), "Software acknowledges:");
  EXPECT_EQ(PaneRow(info, 7).rfind("Programmed using ", 0), 0u) << PaneRow(info, 7);
  EXPECT_EQ(PaneRow(info, 8).rfind("Running under a ", 0), 0u) << PaneRow(info, 8);
  EXPECT_EQ(PaneRow(info, 9).rfind("Windows Virtual Machine Number ", 0), 0u) << PaneRow(info, 9);
  EXPECT_EQ(PaneRow(info, 10).rfind("Portions of code from WinLib 1.0", 0), 0u);
  EXPECT_EQ(PaneRow(info, 11), kPrompt);
  test_support::SendText(session, "x");

  EXPECT_EQ(test_support::WaitForExit(session, 30000), 0) << test_support::CapturePane(session);
  // Measured before the pane is captured and searched, so the checks do not count towards the
  // limit.
  const double seconds = SecondsSince(start);
  EXPECT_LT(seconds, 20.0);
  // tmux scrolls a dead pane by one row for its notice, so rows count from the header's
  // second row.
  const std::vector<std::string> greetings = PaneLines(session);
  // 0 means not found, as rows count from 1.
  int headerRow = 0;
  for (int row = 1; row <= static_cast<int>(greetings.size()); ++row) {
    if (PaneRow(greetings, row) == std::string(80, '~')) {
      headerRow = row;
      break;
    }
  }
  ASSERT_GT(headerRow, 0) << test_support::CapturePane(session);
  // Unscrolled, the tildes are on row 2 and the greetings start on row 4; scrolled by one, they
  // are on rows 1 and 3. The distance of 2 holds either way.
  EXPECT_EQ(PaneRow(greetings, headerRow + 2), "Greetings:");
  EXPECT_EQ(PaneRow(greetings, headerRow + 10), "And to my love, for all the patience.");
  // The last greeting is on page row 12 and the tail begins with a blank line, so this text lands
  // on row 14, 12 below the tildes.
  EXPECT_EQ(PaneRow(greetings, headerRow + 12).rfind("Copy Uploaded to: ", 0), 0u)
      << PaneRow(greetings, headerRow + 12);
  // Stores the measured time in the test report, where it can be seen even when the limit is met.
  RecordProperty("seconds", std::to_string(seconds));
}

// Presses Esc once, early, and expects the effect to last: the greetings page and the tail after
// the final key must come without slow animation.
TEST_F(HelpInTerminal, EscDuringTheBenchmarkMakesTheRestFast) {
  test_support::ScopedTmuxSession tmux(Command());
  const test_support::TmuxSession& session = tmux.session;
  ASSERT_TRUE(session.started);

  ASSERT_TRUE(test_support::WaitForText(session, kPrompt, 10000))
      << test_support::CapturePane(session);
  test_support::SendText(session, " ");
  // The benchmark runs for a second or two; the Esc waits for the first animated heading.
  ASSERT_TRUE(test_support::WaitForText(session, "Testing ZolvaMIPS...", 5000))
      << test_support::CapturePane(session);
  test_support::SendKeys(session, "Escape");

  ASSERT_TRUE(WaitForSecondPrompt(session)) << test_support::CapturePane(session);
  // Started before the key is sent, so the time covers the greetings page and the tail but not the
  // benchmark.
  const Clock::time_point lastKey = Clock::now();
  test_support::SendText(session, "x");
  EXPECT_EQ(test_support::WaitForExit(session, 30000), 0) << test_support::CapturePane(session);
  const double seconds = SecondsSince(lastKey);
  EXPECT_LT(seconds, 2.0);
  EXPECT_NE(test_support::CapturePane(session).find("Copy Uploaded to: "), std::string::npos);
  RecordProperty("secondsAfterLastKey", std::to_string(seconds));
}

}  // namespace
