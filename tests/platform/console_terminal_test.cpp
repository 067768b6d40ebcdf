// The console in a real terminal: tests/platform/console_child runs inside tmux, its first
// argument naming the scenario.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using test_support::CapturePane;
using test_support::PaneFormat;
using test_support::ScopedTmuxSession;
using test_support::SendKeys;
using test_support::WaitForFormat;
using test_support::WaitForText;

// The console program the tests run (built beside this test program).
const std::string kConsoleChild = SORBATIX_CONSOLE_CHILD;

std::string LineOf(const std::string& capture, int row) {
  std::size_t start = 0;
  for (int line = 1; line < row; ++line) {
    start = capture.find('\n', start);
    if (start == std::string::npos) {
      return {};
    }
    ++start;
  }
  const std::size_t end = capture.find('\n', start);
  return capture.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Polls the pane until row shows text (what a test reads last comes last); returns the
// last capture either way, for the assertions that follow.
std::string WaitForLine(const test_support::TmuxSession& session, int row,
                        const std::string& text) {
  std::string capture;
  test_support::WaitUntil([&] {
    capture = CapturePane(session);
    return LineOf(capture, row) == text;
  });
  return capture;
}

class ConsoleTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::TmuxAvailable()) {
      GTEST_SKIP() << "tmux is not available";
    }
  }
  // The child, run by env; its process number is written to pidFile when one is given.
  static std::string Child(const std::string& scenario, const std::string& pidFile = "",
                           const std::string& input = "") {
    const std::string child = test_support::ShellQuote(kConsoleChild) + " " + scenario + input;
    return pidFile.empty()
               ? child
               : "sh -c " + test_support::ShellQuote("echo $$ >" + pidFile + "; exec " + child);
  }
  // The shell's report after the child: its status, then the terminal mode as the last line.
  static std::string Report() {
    return "echo \"[exit $?]\"; stty -a | tr ' ' '\\n' | "
           "grep -x -e -icanon -e icanon -e echo -e -echo | tr '\\n' ' '; echo; sleep 30";
  }
  // A shell line that runs the child, then reports.
  static std::string ChildCommand(const std::string& scenario, const std::string& pidFile = "",
                                  const std::string& input = "") {
    // The shell traps SIGINT so that it lives on to report the child's death by Ctrl-C.
    return "trap : INT; " + Child(scenario, pidFile, input) + "; " + Report();
  }
  // A file in this test's own temporary directory.
  std::string TempPath(const std::string& name) const { return tree_.Path(name); }

 private:
  test_support::TempTree tree_;
};

TEST_F(ConsoleTerminalTest, DrawsTheScreenAndGivesTheTerminalBack) {
  ScopedTmuxSession tmux(ChildCommand("header"), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  // The cursor ends behind the prompt, the last thing the screen's output places.
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_y},#{cursor_x}", "4,11"), "4,11");
  const std::string screen = CapturePane(tmux.session);
  EXPECT_EQ(LineOf(screen, 1), "·Header·");
  EXPECT_EQ(LineOf(screen, 2), std::string(80, '~'));
  EXPECT_EQ(LineOf(screen, 3), "Raw bytes: ←[2J•♪◙ end");
  const std::string colours = CapturePane(tmux.session, true);
  EXPECT_NE(LineOf(colours, 1).find("93"), std::string::npos) << LineOf(colours, 1);
  EXPECT_NE(LineOf(colours, 1).find("44"), std::string::npos) << LineOf(colours, 1);

  SendKeys(tmux.session, "Up");
  const std::string after = WaitForLine(tmux.session, 8, "icanon echo");
  EXPECT_EQ(LineOf(after, 6), "key=328") << after;   // the extended key of Up
  EXPECT_EQ(LineOf(after, 7), "[exit 0]") << after;  // the prompt line follows the last used row
  EXPECT_EQ(LineOf(after, 8), "icanon echo") << after;
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "1"), "1");
}

TEST_F(ConsoleTerminalTest, EscapeAloneIsEsc) {
  ScopedTmuxSession tmux(ChildCommand("header"), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  SendKeys(tmux.session, "Escape");
  ASSERT_TRUE(WaitForText(tmux.session, "[exit 0]"));
  EXPECT_EQ(LineOf(CapturePane(tmux.session), 6), "key=27");
}

TEST_F(ConsoleTerminalTest, CtrlCDuringAKeyWaitRestoresTheTerminal) {
  ScopedTmuxSession tmux(ChildCommand("header"), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  SendKeys(tmux.session, "C-c");
  const std::string after = WaitForLine(tmux.session, 7, "icanon echo");
  EXPECT_EQ(LineOf(after, 6), "[exit 130]") << after;
  EXPECT_EQ(LineOf(after, 7), "icanon echo") << after;
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "1"), "1");
}

TEST_F(ConsoleTerminalTest, SmallTerminalGetsThePartThatFits) {
  ScopedTmuxSession tmux(ChildCommand("full"), 60, 20);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  // The rows come in order, so the last row drawn tells that the screen is complete.
  const std::string screen = WaitForLine(tmux.session, 20, "row 20 " + std::string(53, '.'));
  EXPECT_EQ(LineOf(screen, 2), std::string(60, '~'));
  EXPECT_EQ(LineOf(screen, 4), "row 4 " + std::string(54, '.'));
  EXPECT_EQ(LineOf(screen, 10), "Press a key" + std::string(49, '.'));
  EXPECT_EQ(LineOf(screen, 20), "row 20 " + std::string(53, '.')) << screen;
  EXPECT_EQ(LineOf(screen, 21), "");
  EXPECT_EQ(PaneFormat(tmux.session, "#{pane_height}x#{pane_width}"), "20x60");
  SendKeys(tmux.session, "x");
  // The screen used more rows than the terminal has, so the prompt scrolled in below
  // them (and the shell's next lines scrolled it on by two).
  const std::string after = WaitForLine(tmux.session, 19, "icanon echo");
  EXPECT_EQ(LineOf(after, 17), "row 20 " + std::string(53, '.')) << after;
  EXPECT_EQ(LineOf(after, 18), "[exit 0]") << after;
  EXPECT_EQ(LineOf(after, 19), "icanon echo") << after;
}

std::string RunShell(const std::string& command) { return test_support::RunShell(command).output; }

// The process number the child's shell wrote, once the file holds a whole line.
std::string ReadPid(const std::string& pidFile) {
  std::string pid;
  test_support::WaitUntil([&] {
    std::ifstream in(pidFile);
    std::string line;
    if (std::getline(in, line) && in.good() && !line.empty()) {
      pid = line;
    }
    return !pid.empty();
  });
  return pid;
}

// The state letter of a process ("S" sleeping, "T" stopped), "" when it is gone.
std::string ProcessState(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos || close + 2 >= stat.size()) {
    return {};
  }
  return stat.substr(close + 2, 1);
}

std::string TerminalMode(const test_support::TmuxSession& session) {
  const std::string tty = PaneFormat(session, "#{pane_tty}");
  return RunShell("stty -a -F " + tty +
                  " | tr ' ' '\\n' | grep -x -e -icanon -e icanon -e echo -e -echo | tr '\\n' ' '");
}

std::string WaitForTerminalMode(const test_support::TmuxSession& session,
                                const std::string& expected) {
  return test_support::WaitForValue([&] { return TerminalMode(session); }, expected);
}

TEST_F(ConsoleTerminalTest, StopRestoresAndContinueSetsUpAgain) {
  // A shell with job control, as a user's: the child runs as the foreground job, so Ctrl-Z
  // really stops it (in the shell's own process group, an orphan, the stop would be
  // dropped), and fg gives it the terminal back and continues it.
  const std::string pidFile = TempPath("child.pid");
  const std::string job = "set -m; " + Child("hidden", pidFile) +
                          "; echo '[stopped]'; read line; fg >/dev/null; " + Report();
  ScopedTmuxSession tmux("/bin/sh -c " + test_support::ShellQuote(job), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  const std::string pid = ReadPid(pidFile);
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "0"), "0");
  EXPECT_EQ(WaitForTerminalMode(tmux.session, "-icanon -echo "), "-icanon -echo ");

  SendKeys(tmux.session, "C-z");
  EXPECT_EQ(test_support::WaitForValue([&] { return ProcessState(pid); }, "T"), "T");
  ASSERT_TRUE(WaitForText(tmux.session, "[stopped]")) << CapturePane(tmux.session);
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "1"), "1");
  EXPECT_EQ(WaitForTerminalMode(tmux.session, "icanon echo "), "icanon echo ");

  RunShell("printf 'scribble' >" + PaneFormat(tmux.session, "#{pane_tty}"));
  ASSERT_TRUE(WaitForText(tmux.session, "scribble"));
  SendKeys(tmux.session, "Enter");  // the shell's read ends: fg
  EXPECT_EQ(test_support::WaitForValue([&] { return ProcessState(pid); }, "S"), "S");
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "0"), "0");
  EXPECT_EQ(WaitForTerminalMode(tmux.session, "-icanon -echo "), "-icanon -echo ");
  // Drawn afresh: the scribble and the shell's line are gone, the prompt is back.
  EXPECT_TRUE(test_support::WaitUntil([&] {
    const std::string pane = CapturePane(tmux.session);
    return pane.find("scribble") == std::string::npos &&
           pane.find("[stopped]") == std::string::npos && LineOf(pane, 5) == "Press a key";
  })) << CapturePane(tmux.session);

  SendKeys(tmux.session, "a");
  const std::string after = WaitForLine(tmux.session, 8, "icanon echo");
  EXPECT_EQ(LineOf(after, 6), "key=97") << after;
  EXPECT_EQ(LineOf(after, 7), "[exit 0]") << after;
}

TEST_F(ConsoleTerminalTest, StopThatTheKernelDiscardsLeavesTheKeyWaitWorking) {
  // Run straight from the pane's shell, the child's process group has no job control, so the
  // kernel drops the stop: the run goes on and must still read single keys without echo.
  ScopedTmuxSession tmux(ChildCommand("hidden"), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  EXPECT_EQ(WaitForTerminalMode(tmux.session, "-icanon -echo "), "-icanon -echo ");
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "0"), "0");

  SendKeys(tmux.session, "C-z");
  // The handler hands the terminal back, then takes it again once the stop came to nothing.
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return TerminalMode(tmux.session) == "-icanon -echo " &&
           PaneFormat(tmux.session, "#{cursor_flag}") == "0" &&
           LineOf(CapturePane(tmux.session), 5) == "Press a key";
  })) << CapturePane(tmux.session);
  SendKeys(tmux.session, "a");  // no Enter: a key arrives on its own
  const std::string after = WaitForLine(tmux.session, 8, "icanon echo");
  EXPECT_EQ(LineOf(after, 6), "key=97") << after;
  EXPECT_EQ(LineOf(after, 7), "[exit 0]") << after;
}

TEST_F(ConsoleTerminalTest, TerminateSignalRestoresTheTerminal) {
  const std::string pidFile = TempPath("child.pid");
  ScopedTmuxSession tmux(ChildCommand("hidden", pidFile), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "Press a key"));
  const std::string pid = ReadPid(pidFile);
  ASSERT_FALSE(pid.empty());
  RunShell("kill -TERM " + pid);
  const std::string after = WaitForLine(tmux.session, 8, "icanon echo");
  EXPECT_EQ(LineOf(after, 6), "Terminated") << after;  // the shell's report, below the screen
  EXPECT_EQ(LineOf(after, 7), "[exit 143]") << after;
  EXPECT_EQ(LineOf(after, 8), "icanon echo") << after;
  EXPECT_EQ(WaitForFormat(tmux.session, "#{cursor_flag}", "1"), "1");
}

TEST_F(ConsoleTerminalTest, KeyWaitAtTheEndOfInputReturnsAtOnce) {
  ScopedTmuxSession tmux(ChildCommand("header", "", " </dev/null"), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  ASSERT_TRUE(WaitForText(tmux.session, "[exit 0]"));
  EXPECT_EQ(LineOf(CapturePane(tmux.session), 6), "key=-1");
}

TEST_F(ConsoleTerminalTest, BackgroundJobIsNeverStoppedByTheTerminal) {
  // With job control on, a background job that set the terminal mode or read the
  // terminal would be stopped (SIGTTOU, SIGTTIN) and never end.
  const std::string output = TempPath("polled.out");
  const std::string job = "set -m; " + test_support::ShellQuote(kConsoleChild) + " poll >" +
                          test_support::ShellQuote(output) +
                          " & wait $!; echo \"[exit $?]\"; sleep 30";
  // /bin/sh, since an interactive user's shell may leave SIGTTOU ignored in its jobs.
  ScopedTmuxSession tmux("/bin/sh -c " + test_support::ShellQuote(job), 80, 25);
  ASSERT_TRUE(tmux.session.started);
  EXPECT_TRUE(WaitForText(tmux.session, "[exit 0]")) << CapturePane(tmux.session);
  std::ifstream in(output);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("polled=0\n"), std::string::npos) << text;
}

TEST(ConsoleTranscript, OutputThatIsNotATerminalGetsPlainLines) {
  const std::string output = RunShell("printf q | TERM=xterm " +
                                      test_support::ShellQuote(kConsoleChild) + " header | cat");
  EXPECT_EQ(output, "·Header·\n" + std::string(80, '~') +
                        "\nRaw bytes: ←[2J•♪◙ end\n\nPress a key\nkey=113\n");
}

}  // namespace
