#pragma once
// Running the built program (or any executable) as a child process from a test: started in a
// directory with its output in files, waited for with a limit, killed when a test says so.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

struct RunResult {
  int exitCode = -1;  // -1 when the process died of a signal
  int signal = 0;
  std::string output;  // standard output (the transcript)
  std::string errors;  // standard error
};

// Starts argv (argv[0] a path) in directory with standard input from /dev/null and
// standard output and error to the given files; returns its process id.
pid_t Start(const std::vector<std::string>& argv, const std::string& directory,
            const std::string& outputPath, const std::string& errorPath);
// Waits for pid; kills it when it runs longer than the limit (a hang is a failure too).
RunResult Finish(pid_t pid, const std::string& outputPath, const std::string& errorPath,
                 std::chrono::seconds limit = std::chrono::seconds(60));
// True while pid has not ended (it is not reaped here).
bool IsRunning(pid_t pid);
// Runs argv in directory to its end; the logs go into logDirectory (run.out, run.err).
RunResult RunToEnd(const std::vector<std::string>& argv, const std::string& directory,
                   const std::string& logDirectory);
// The sorbatix command line as the user types it, behind an optional prefix (setpriv ...).
std::vector<std::string> Command(const std::vector<std::string>& words,
                                 const std::vector<std::string>& prefix = {});
// How a test runs a command as a user other than root. As root: nobody, through setpriv (else
// runuser), with the program copied where nobody can run it (ProgramForOtherUsers); prefix
// empty and skipReason set when the machine has no such user or tool. As any other user: that
// user itself, with an empty prefix.
struct OtherUser {
  std::vector<std::string> prefix;
  std::string skipReason;  // "" when the runs can be made
};
OtherUser UnprivilegedUser();
// The program as another user can run it. The checkout may lie in a directory that only root
// enters (/root, a mktemp -d directory of mode 0700), so as root it is a copy in a directory of
// its own that every user can enter (made once per test process, removed at its end); as any
// other user the built program itself.
std::string ProgramForOtherUsers();
// Command, for the user of prefix (UnprivilegedUser): the program as ProgramForOtherUsers gives
// it whenever the prefix switches users.
std::vector<std::string> CommandAsUser(const std::vector<std::string>& words,
                                       const std::vector<std::string>& prefix);
// True when the /bin/sh command line succeeds (its output thrown away).
bool CommandWorks(const std::string& shellLine);
// The unshare command line that gives a shell a private mount namespace in which it may mount
// a tmpfs ("unshare -m" as root, "unshare -rm" through a user namespace), "" when the machine
// allows neither.
std::string PrivateMountNamespace();

}  // namespace test_support
