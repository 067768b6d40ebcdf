/*
 * Runs programs as child processes for tests and prepares the command lines for them. Start forks
 * and redirects the child into files, and Finish polls until it ends, reaps it and reads those
 * files back; RunToEnd joins the two. When the tests run as root, UnprivilegedUser looks for a
 * tool that switches to nobody, and CommandAsUser puts its prefix before a copy of the program
 * that is made once per process.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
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
    // The pointers refer to the strings of argv, which outlive the call. The cast is needed
    // because execv takes char* const[], though it does not change the text.
    pointers.push_back(const_cast<char*>(word.c_str()));
  }
  pointers.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int input = open("/dev/null", O_RDONLY);
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, so relative log paths count from the test's own
    // directory, while a relative argv[0] counts from the new one.
    if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
        dup2(errors, 2) < 0 || chdir(directory.c_str()) != 0) {
      // _exit skips the exit handlers and static destructors inherited from the test process; one
      // of them would remove the shared ProgramCopy directory.
      _exit(127);
    }
    // execv does no PATH search and returns only on failure, so a program that cannot be started
    // shows as exit code 127.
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
      // Reaps the killed child, so that status holds SIGKILL and no zombie stays behind. The
      // failure is recorded without leaving, so the output so far is still returned.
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
  // Read after the child is reaped, so that all it wrote itself is in the files.
  result.output = ReadFile(outputPath);
  result.errors = ReadFile(errorPath);
  return result;
}

bool IsRunning(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves an ended child for Finish to reap. With WNOHANG, a child that still runs gives
  // success with si_pid 0.
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

RunResult RunToEnd(const std::vector<std::string>& argv, const std::string& directory,
                   const std::string& logDirectory) {
  // The names are fixed, so a second run with the same logDirectory overwrites the logs of the
  // first.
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

namespace {

// A directory every user can enter, holding a copy of the program; removed when the test
// process ends.
class ProgramCopy {
 public:
  ProgramCopy() {
    namespace fs = std::filesystem;
    std::string pattern = "/tmp/sorbatix-program-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    // Set before the steps that can fail, so the destructor removes the directory even when the
    // copy fails.
    directory_ = pattern;
    std::error_code error;
    // mkdtemp creates the directory with mode 0700, which would keep nobody out.
    fs::permissions(directory_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
    const fs::path copy = fs::path(directory_) / "sorbatix";
    if (!error && fs::copy_file(SORBATIX_EXECUTABLE, copy, error) && !error) {
      fs::permissions(copy,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec,
                      error);
      if (!error) {
        // Set only after every step has worked, so an empty path means there is no usable copy.
        path_ = copy.string();
      }
    }
  }
  ~ProgramCopy() {
    std::error_code ignored;
    if (!directory_.empty()) {
      std::filesystem::remove_all(directory_, ignored);
    }
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

}  // namespace

OtherUser UnprivilegedUser() {
  OtherUser user;
  if (::getuid() != 0) {
    return user;
  }
  if (CommandWorks("setpriv --reuid=nobody --regid=nogroup --clear-groups true")) {
    // Full paths, because Start does not search PATH as the shell in the probe does.
    user.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  } else if (CommandWorks("runuser -u nobody -- true")) {
    user.prefix = {"/usr/sbin/runuser", "-u", "nobody", "--"};
  } else {
    user.skipReason =
        "running as root, and no user nobody (group nogroup) to run as through "
        "setpriv or runuser";
  }
  // Makes the copy now, so a failure becomes a skip reason instead of a failed run later.
  if (!user.prefix.empty() && ProgramForOtherUsers().empty()) {
    user.prefix.clear();
    user.skipReason = "running as root, and no copy of the program could be made in /tmp";
  }
  return user;
}

std::string ProgramForOtherUsers() {
  if (::getuid() != 0) {
    return SORBATIX_EXECUTABLE;
  }
  // Built on the first call made as root and destroyed when the test process exits normally.
  static const ProgramCopy copy;
  return copy.Path();
}

std::vector<std::string> CommandAsUser(const std::vector<std::string>& words,
                                       const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(prefix.empty() ? std::string(SORBATIX_EXECUTABLE) : ProgramForOtherUsers());
  argv.insert(argv.end(), words.begin(), words.end());
  return argv;
}

bool CommandWorks(const std::string& shellLine) {
  // The redirection is added as text and so binds to the last command of shellLine.
  return std::system((shellLine + " >/dev/null 2>&1").c_str()) == 0;
}

std::string PrivateMountNamespace() {
  for (const char* unshare : {"unshare -m", "unshare -rm"}) {
    // Tries a real mount, since unshare may work where mounting is refused. The tmpfs lives in the
    // new namespace and goes away with its shell.
    if (CommandWorks(std::string(unshare) + " sh -c 'mount -t tmpfs -o size=16k tmpfs /tmp'")) {
      return unshare;
    }
  }
  return "";
}

}  // namespace test_support
