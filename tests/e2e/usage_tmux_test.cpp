// The general usage screen in a real terminal (tmux): colours and dots of the header, the
// distribution line, and the shell's prompt after the end, in plain colours.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/terminal_replay.h"
#include "support/tmux_session.h"

namespace {

using test_support::ReplayCellAt;
using test_support::ReplayRowText;
using test_support::TerminalReplay;

constexpr char kPromptMark[] = "PROMPT$";  // printed with a blank after it

// A stand-in for the shell: the prompt is printed right after the program ends, and the
// pane stays alive so that nothing of tmux's own is drawn over it.
std::string CommandThenPrompt(const std::string& arguments) {
  // The trap keeps the stand-in shell alive when Ctrl-C ends the program, as a real one is.
  return "trap : INT; " + test_support::ShellQuote(SORBATIX_EXECUTABLE) + arguments +
         "; echo \" status $?\"; printf '" + kPromptMark + " '; sleep 60";
}

// The pane with its colours, replayed into a grid of cells.
TerminalReplay PaneCells(const test_support::TmuxSession& session, int rows, int columns) {
  TerminalReplay terminal = test_support::MakeTerminalReplay(rows, columns);
  std::istringstream pane(test_support::CapturePane(session, true));
  std::string line;
  for (int row = 1; row <= rows && std::getline(pane, line); ++row) {
    test_support::FeedTerminal(terminal, "\x1b[" + std::to_string(row) + ";1H" + line);
  }
  return terminal;
}

class UsageInTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::TmuxAvailable()) {
      GTEST_SKIP() << "tmux is not installed";
    }
  }
};

TEST_F(UsageInTerminal, HeaderBarTildesAndDistributionLineThenThePromptBelow) {
  test_support::ScopedTmuxSession tmux(CommandThenPrompt(""));
  const test_support::TmuxSession& session = tmux.session;
  ASSERT_TRUE(session.started);
  ASSERT_TRUE(test_support::WaitForText(session, kPromptMark, 10000))
      << test_support::CapturePane(session);
  const TerminalReplay pane = PaneCells(session, 25, 80);

  // Row 1: yellow on blue over all 80 columns, the dots at 1, 20, 48 and 80.
  EXPECT_EQ(ReplayRowText(pane, 1),
            "·Sorbatix 0.75 ßeta·                           ·Sorbatix makers Wed 11 Mar 1998·");
  for (int column = 1; column <= 80; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(ReplayCellAt(pane, 1, column).fg, 93);
    EXPECT_EQ(ReplayCellAt(pane, 1, column).bg, 44);
  }
  for (int column : {1, 20, 48, 80}) {
    EXPECT_EQ(ReplayCellAt(pane, 1, column).glyph, "·") << column;
  }
  EXPECT_EQ(ReplayRowText(pane, 2), std::string(80, '~'));
  EXPECT_EQ(ReplayCellAt(pane, 2, 1).fg, 93);
  EXPECT_EQ(ReplayCellAt(pane, 2, 80).bg, 40);
  EXPECT_EQ(ReplayRowText(pane, 3), "Sorbatix Command [-Switches] [-Help]");
  EXPECT_EQ(ReplayCellAt(pane, 3, 1).fg, 37);

  // The distribution line: the animated label ends bright white, the address yellow.
  EXPECT_EQ(ReplayRowText(pane, 11), "Copy Uploaded to: Sorbatix home page: http://sorbatix.test/");
  EXPECT_EQ(ReplayCellAt(pane, 11, 1).fg, 97);
  EXPECT_EQ(ReplayCellAt(pane, 11, 18).fg, 97);
  EXPECT_EQ(ReplayCellAt(pane, 11, 19).fg, 93);

  // The shell's next output starts on the line after the screen, in the terminal's own colours.
  EXPECT_EQ(ReplayRowText(pane, 12), " status 0");
  EXPECT_EQ(ReplayRowText(pane, 13), "PROMPT$");
  for (int column = 1; column <= 8; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(ReplayCellAt(pane, 13, column).fg, 39);
    EXPECT_EQ(ReplayCellAt(pane, 13, column).bg, 49);
  }
  EXPECT_EQ(test_support::PaneFormat(session, "#{cursor_flag}"), "1") << "cursor visible";
  EXPECT_EQ(test_support::WaitForFormat(session, "#{cursor_x},#{cursor_y}", "8,12"), "8,12");
}

TEST_F(UsageInTerminal, CtrlCDuringAKeyWaitHandsTheTerminalBack) {
  test_support::ScopedTmuxSession tmux(CommandThenPrompt(" help"));
  const test_support::TmuxSession& session = tmux.session;
  ASSERT_TRUE(session.started);
  ASSERT_TRUE(test_support::WaitForText(session, "Press almost any key to continue...", 10000))
      << test_support::CapturePane(session);
  test_support::SendKeys(session, "C-c");
  ASSERT_TRUE(test_support::WaitForText(session, kPromptMark, 10000))
      << test_support::CapturePane(session);
  EXPECT_NE(test_support::CapturePane(session).find(" status 130"), std::string::npos)
      << "dies of SIGINT, so the shell sees it\n"
      << test_support::CapturePane(session);
  EXPECT_EQ(test_support::PaneFormat(session, "#{cursor_flag}"), "1") << "cursor visible";
  // Typed text echoes again in plain colours: the terminal mode is back.
  test_support::SendText(session, "typed");
  ASSERT_TRUE(test_support::WaitForText(session, "PROMPT$ typed", 5000))
      << test_support::CapturePane(session);
  const TerminalReplay pane = PaneCells(session, 25, 80);
  int promptRow = 0;
  for (int row = 1; row <= 25; ++row) {
    if (ReplayRowText(pane, row).rfind("PROMPT$ typed", 0) == 0) {
      promptRow = row;
    }
  }
  ASSERT_GT(promptRow, 0);
  EXPECT_EQ(ReplayCellAt(pane, promptRow, 1).fg, 39);
  EXPECT_EQ(ReplayCellAt(pane, promptRow, 1).bg, 49);
}

TEST_F(UsageInTerminal, ASmallerTerminalGetsThePartThatFitsAndTheProgramEnds) {
  test_support::ScopedTmuxSession tmux(CommandThenPrompt(""), 60, 10);
  const test_support::TmuxSession& session = tmux.session;
  ASSERT_TRUE(session.started);
  ASSERT_TRUE(test_support::WaitForText(session, kPromptMark, 10000))
      << test_support::CapturePane(session);
  const std::string pane = test_support::CapturePane(session);
  EXPECT_NE(pane.find(" status 0"), std::string::npos) << pane;
  EXPECT_NE(pane.find("Sorbatix Command [-Switches] [-Help]"), std::string::npos) << pane;
}

}  // namespace
