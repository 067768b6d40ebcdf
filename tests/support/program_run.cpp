/*
 * Runs a program as a child process with its output in files and reports how it ended. Start forks
 * and returns the process id; Finish waits for it, reaps it and only then reads both files.
 * IsRunning may be asked in between, as it leaves the child's status for Finish. RunToEnd joins
 * the two under fixed log names, so runs at the same time need separate log directories.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/test_files.h"

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

pid_t Start(const std::vector<std::string>& argv, const std::string& directory,
            const std::string& outputPath, const std::string& errorPath) {
  std::vector<char*> pointers;
  for (const std::string& word : argv) {
    pointers.push_back(const_cast<char*>(word.c_str()));
  }
  // execv needs a null pointer at the end of the list. The others point into argv's strings, which
  // outlive the call.
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
        dup2(errors, 2) < 0 || chdir(directory.c_str()) != 0) {
      // _exit skips the exit handlers and stream buffers that the child copied from the test
      // process. 127 also stands for a failed execv below.
      _exit(127);
    }
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return pid;
}

RunResult Finish(pid_t pid, const std::string& outputPath, const std::string& errorPath,
                 std::chrono::seconds limit) {
  RunResult result;
  const Clock::time_point deadline = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, so that status holds SIGKILL and result.signal reports it.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the run did not end within " << limit.count() << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.output = ReadFile(outputPath);
  result.errors = ReadFile(errorPath);
  return result;
}

bool IsRunning(pid_t pid) {
  // Zeroed because waitid also returns 0 when nothing has ended; si_pid still 0 then means
  // running. WNOWAIT leaves the child to be reaped later.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

RunResult RunToEnd(const std::vector<std::string>& argv, const std::string& directory,
                   const std::string& logDirectory) {
  const std::string out = logDirectory + "/run.out";
  const std::string err = logDirectory + "/run.err";
  return Finish(Start(argv, directory, out, err), out, err);
}

std::vector<std::string> Command(const std::vector<std::string>& words,
                                 const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(SORBATIX_EXECUTABLE);
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

bool CommandWorks(const std::string& shellLine) {
  return std::system((shellLine + " >/dev/null 2>&1").c_str()) == 0;
}

std::string PrivateMountNamespace() {
  for (const char* unshare : {"unshare -m", "unshare -rm"}) {
    // Tries a real mount, since unshare may work where mounting is refused. The mount stays inside
    // the new namespace and goes with it.
    if (CommandWorks(std::string(unshare) + " sh -c 'mount -t tmpfs -o size=16k tmpfs /tmp'")) {
      return unshare;
    }
  }
  return "";
}

}  // namespace test_support
