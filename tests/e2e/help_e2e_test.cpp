// The HELP command through the real executable, without a terminal.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/shell_run.h"

namespace {

using test_support::RunShell;
using RunResult = test_support::ShellResult;

// Sends the output through a pipe, so the program has no terminal on either side and must pass
// both key prompts at the end of input.
TEST(HelpEndToEnd, WithoutTerminalRunsThroughEveryPageAtEndOfInput) {
  // timeout ends a run that would wait for keys that never come (status 124).
  const RunResult run =
      RunShell(std::string("timeout 60 '") + SORBATIX_EXECUTABLE + "' help </dev/null | cat");
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape sequence without terminal";

  // In the order of the run: help text, prompt, information page, prompt, greetings, tail.
  const std::vector<std::string> milestones = {
      "This is an MP3 utility that will perform several functions in order to let\n",
      "Support free software.\n",
      "Press almost any key to continue...\n",
      "ZolvaMIPS calculated ",
      "Software acknowledges:\n",
      "Programmed using ",
      "Running under a ",
      "Windows Virtual Machine Number 0\n",
      "Portions of code from WinLib 1.0",
      "Press almost any key to continue...\n",
      "Greetings:\n",
      "And to my love, for all the patience.\n",
      "Copy Uploaded to: ",
  };
  // Each search starts behind the previous match, which checks the order too. The key prompt
  // stands in the list twice and so has to be printed twice.
  std::size_t position = 0;
  for (const std::string& milestone : milestones) {
    SCOPED_TRACE(milestone);
    const std::size_t found = run.output.find(milestone, position);
    // Stops the test, since a position computed from npos would make the later searches
    // meaningless.
    ASSERT_NE(found, std::string::npos) << run.output;
    position = found + milestone.size();
  }
}

// Also covers the short form of the command: the single letter h must lead to the same information
// page.
TEST(HelpEndToEnd, TheSpeedFigureHasTwoDecimals) {
  const RunResult run =
      RunShell(std::string("timeout 60 '") + SORBATIX_EXECUTABLE + "' h </dev/null");
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0);
  const std::string heading = "ZolvaMIPS calculated ";
  const std::size_t start = run.output.find(heading);
  ASSERT_NE(start, std::string::npos) << run.output;
  const std::size_t end = run.output.find('\n', start);
  const std::string figure =
      run.output.substr(start + heading.size(), end - start - heading.size());
  // The shortest valid figure is like "0.00". A shorter text has to stop the test, because the
  // index below could fall before its start.
  ASSERT_GE(figure.size(), 4u) << figure;
  // For 1,234,567 passes the figure is "12,345.67": nine characters, with the point at index 6.
  EXPECT_EQ(figure[figure.size() - 3], '.') << figure;
  // Allows digits, commas and points only, so blanks, signs and colour sequences are ruled out.
  EXPECT_EQ(figure.find_first_not_of("0123456789,."), std::string::npos) << figure;
  EXPECT_NE(figure.front(), ' ');
}

}  // namespace
