// The usage screens through the real executable with standard output a pipe.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/usage_screens.h"

// Runs the built executable as a child process and compares its exit status and standard output
// with transcripts put together from shared screen texts. RunSorbatix does the spawning, draining
// and reaping and returns a RunResult, which the tests check. The expected texts share one header
// and one closing distribution line, so a change to either shows up in several tests at once.
extern char** environ;

namespace {

struct RunResult {
  std::string output;
  int exitCode = -1;  // -1 when the program did not exit normally
};

// Runs the program with exactly these arguments, standard input /dev/null, standard output
// a pipe; timeout ends a run that would hang.
RunResult RunSorbatix(const std::vector<std::string>& arguments) {
  // timeout passes on the program's own exit status, and gives 124 when the 60 seconds run out, so
  // a hang fails the status check instead of blocking the suite.
  std::vector<std::string> storage = {"timeout", "60", SORBATIX_EXECUTABLE};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of storage, so storage must not grow or change from here
  // until the spawn; the closing null ends the list.
  std::vector<char*> argv;
  for (std::string& argument : storage) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  RunResult result;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order: the write end has to be copied onto descriptor 1
  // before both original ends are closed. Standard error is not redirected and stays that of the
  // test.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "timeout", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the loop, or read would never report end
  // of file.
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
      result.output.append(buffer, static_cast<std::size_t>(count));
    }
    int status = 0;
    // Waiting only after the pipe is drained avoids a deadlock with a child blocked on a full
    // pipe.
    waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeEnds[0]);
  return result;
}

const std::string kHeader =
    "·Sorbatix 0.75 ßeta·                           ·Sorbatix makers Wed 11 Mar 1998·\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n";
const std::string kDistributionLine =
    "Copy Uploaded to: Sorbatix home page: http://sorbatix.test/\n";
// Built during static initialisation, which follows the order of definition within a file, so it
// has to stay below kHeader and kDistributionLine.
const std::string kGeneralTranscript =
    kHeader + test_support::kGeneralScreenText + "\n" + kDistributionLine;

// The general screen with a message: an empty line, the message, an empty line, the tail.
std::string GeneralTranscriptWith(const std::string& message) {
  return kHeader + test_support::kGeneralScreenText + "\n" + "Message: " + message + "\n\n" +
         kDistributionLine;
}

TEST(UsageEndToEnd, GeneralUsageTranscriptsAreExact) {
  struct Row {
    const char* why;
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;  // "" for the usage asked for
  };
  const Row rows[] = {
      {"no arguments", {}, 0, ""},
      {"slash question mark", {"/?"}, 0, ""},
      {"hyphen h", {"-h"}, 0, ""},
      {"--help", {"--help"}, 0, ""},
      {"hyphen question mark", {"-?"}, 0, ""},
      {"an empty argument", {""}, 0, ""},
      {"unknown command word", {"LIST2"}, 2, "Unknown command LIST2."},
      {"unknown command word as typed", {"Frob", "x"}, 2, "Unknown command Frob."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const RunResult run = RunSorbatix(row.arguments);
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.output,
              row.message.empty() ? kGeneralTranscript : GeneralTranscriptWith(row.message));
  }
}

TEST(UsageEndToEnd, VersionIsOneLineWithoutAScreen) {
  const RunResult run = RunSorbatix({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  // The literals are joined at compile time, so SORBATIX_VERSION has to be a string literal.
  EXPECT_EQ(run.output, "sorbatix " SORBATIX_VERSION "\n");
}

TEST(UsageEndToEnd, HelpShowsTheHelpTextAndEndsWithTheDistributionLine) {
  const std::string helpText = kHeader + test_support::kHelpScreenText + "\n";
  const RunResult run = RunSorbatix({"help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output.substr(0, helpText.size()), helpText) << run.output;
  // Without this stop, a shorter output would make the subtraction below wrap round and substr
  // throw.
  ASSERT_GE(run.output.size(), kDistributionLine.size());
  EXPECT_EQ(run.output.substr(run.output.size() - kDistributionLine.size()), kDistributionLine)
      << run.output;
}

TEST(UsageEndToEnd, CommandLinesOfAnyShapeEndInTheGeneralUsage) {
  std::vector<std::string> manyWords;
  for (int i = 0; i < 150; ++i) {
    const std::string number = std::to_string(i);
    manyWords.push_back("w" + number);
  }
  struct Row {
    const char* why;
    std::vector<std::string> arguments;
    std::string message;  // the unknown command word, made safe to show
  };
  // Each replaced byte gives one "_": the two bytes FF FE become "__", and 01 02 7F become "___".
  // Only the first word is named in the message, so the second argument leaves no trace.
  const Row rows[] = {
      {"150 words", manyWords, "Unknown command w0."},
      {"an unmatched quote stays in its own word", {"\"LIST", "x"}, "Unknown command \"LIST."},
      {"bytes that are not UTF-8", {"\xFF\xFE", "\xC3"}, "Unknown command __."},
      {"a terminal command in the command word",
       {"\x1b[2J\x1b]0;title\x07"},
       "Unknown command _[2J_]0;title_."},
      {"control characters", {"\x01\x02\x7F", "\t\n\r"}, "Unknown command ___."},
      {"only blanks", {"   "}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const RunResult run = RunSorbatix(row.arguments);
    // An empty message stands for the plain usage screen, hence status 0; a named unknown command
    // goes with 2.
    EXPECT_EQ(run.exitCode, row.message.empty() ? 0 : 2);
    EXPECT_EQ(run.output,
              row.message.empty() ? kGeneralTranscript : GeneralTranscriptWith(row.message));
  }
}

}  // namespace
