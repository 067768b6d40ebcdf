/*
 * Drives a program in a real terminal by running tmux commands through RunShell. StartTmuxSession
 * picks a unique socket name, writes a configuration file and starts a detached session called
 * main; later commands are built with Tmux and mostly Target, so they reach that same server. The
 * program draws in its own time, so a test sends keys and then polls with one of the waits, which
 * all rest on WaitUntil. KillTmuxSession ends the server and deletes the files it leaves.
 */
#include "support/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace test_support {

namespace {

// Runs a shell command and returns its standard output; status receives its exit status.
std::string RunCapturing(const std::string& command, int* status = nullptr) {
  // The status handed out is -1 both when the shell could not be started and when a signal ended
  // it.
  const ShellResult result = RunShell(command);
  if (status != nullptr) {
    *status = result.status != -1 && WIFEXITED(result.status) ? WEXITSTATUS(result.status) : -1;
  }
  return result.output;
}

// The -f option keeps the user's own configuration from changing the results. It counts when the
// server starts; later commands merely repeat it. The final blank lets a subcommand be appended
// directly.
std::string Tmux(const TmuxSession& session) {
  return "tmux -L " + ShellQuote(session.socketName) + " -f " + ShellQuote(session.configPath) +
         " ";
}

std::string Target() { return " -t main"; }

// The process number keeps parallel test programs apart, the random part the sessions
// of one program.
std::string UniqueName() {
  std::random_device device;
  std::mt19937_64 generator(device());
  return "sorbatix-test-" + std::to_string(getpid()) + "-" +
         std::to_string(generator() % 1000000000000ULL);
}

}  // namespace

bool TmuxAvailable() {
  int status = 0;
  // Asking for the version starts no server. A shell that does not find tmux exits with 127, which
  // counts as unavailable.
  RunCapturing("tmux -V >/dev/null 2>&1", &status);
  return status == 0;
}

TmuxSession StartTmuxSession(const std::string& command, int columns, int rows) {
  TmuxSession session;
  session.socketName = UniqueName();
  session.configPath =
      (std::filesystem::temp_directory_path() / (session.socketName + ".conf")).string();
  {
    // The inner block closes the file, and so flushes it, before tmux reads it. WaitForExit
    // depends on remain-on-exit, since a pane that vanished could not report its status.
    std::ofstream config(session.configPath);
    config << "set -g status off\n"
           << "set -g remain-on-exit on\n"
           << "set -g default-terminal screen\n"
           << "set -g history-limit 1000\n";
  }
  int status = 0;
  RunCapturing(Tmux(session) + "new-session -d -s main -x " + std::to_string(columns) + " -y " +
                   std::to_string(rows) + " " + ShellQuote(command) + " 2>&1",
               &status);
  // This says that tmux created the session, not that the command in it succeeded or is still
  // running.
  session.started = status == 0;
  return session;
}

void KillTmuxSession(TmuxSession& session) {
  if (!session.socketName.empty()) {
    // The server leaves its socket behind; one per test would pile up in tmux's directory.
    const std::string socketPath = PaneFormat(session, "#{socket_path}");
    // The socket path had to be asked for before this, as only a running server can answer. It is
    // empty when none did, and then no socket is removed.
    RunCapturing(Tmux(session) + "kill-server >/dev/null 2>&1");
    if (!socketPath.empty()) {
      std::error_code ignored;
      std::filesystem::remove(socketPath, ignored);
    }
  }
  if (!session.configPath.empty()) {
    std::error_code ignored;
    std::filesystem::remove(session.configPath, ignored);
  }
  session.started = false;
}

void SendKeys(const TmuxSession& session, const std::string& keyNames) {
  // keyNames is left unquoted so that the shell splits it: "Escape Enter" sends two keys. A key
  // with a meaning to the shell must be quoted by the caller.
  RunCapturing(Tmux(session) + "send-keys" + Target() + " " + keyNames + " 2>&1");
}

void SendText(const TmuxSession& session, const std::string& text) {
  // With -l, "Enter" is typed as five letters instead of pressing the key.
  RunCapturing(Tmux(session) + "send-keys" + Target() + " -l " + ShellQuote(text) + " 2>&1");
}

std::string CapturePane(const TmuxSession& session, bool withEscapes) {
  // Error text is discarded so that it cannot pass for screen content.
  return RunCapturing(Tmux(session) + "capture-pane -p" + (withEscapes ? " -e" : "") + Target() +
                      " 2>/dev/null");
}

bool WaitUntil(const std::function<bool()>& isReady, int timeoutMilliseconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  while (true) {
    // The condition is tried before the clock is read, so it runs at least once even with a
    // timeout of 0, and once more after the last sleep. A slow isReady can stretch the wait beyond
    // the limit.
    if (isReady()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string WaitForValue(const std::function<std::string()>& read, const std::string& expected,
                         int timeoutMilliseconds) {
  // Declared outside the lambda so that the last value read outlives the polling.
  std::string value;
  WaitUntil(
      [&] {
        value = read();
        return value == expected;
      },
      timeoutMilliseconds);
  return value;
}

bool WaitForText(const TmuxSession& session, const std::string& text, int timeoutMilliseconds) {
  // The rows of the capture are separated by "\n", so a phrase broken across two rows is not
  // found.
  return WaitUntil([&] { return CapturePane(session).find(text) != std::string::npos; },
                   timeoutMilliseconds);
}

std::string PaneFormat(const TmuxSession& session, const std::string& format) {
  std::string value = RunCapturing(Tmux(session) + "display-message -p" + Target() + " " +
                                   ShellQuote(format) + " 2>/dev/null");
  // tmux ends its answer with a newline, which would spoil comparisons with an expected value.
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) {
    value.pop_back();
  }
  return value;
}

std::string WaitForFormat(const TmuxSession& session, const std::string& format,
                          const std::string& expected, int timeoutMilliseconds) {
  return WaitForValue([&] { return PaneFormat(session, format); }, expected, timeoutMilliseconds);
}

int WaitForExit(const TmuxSession& session, int timeoutMilliseconds) {
  int status = -1;
  WaitUntil(
      [&] {
        const std::string dead =
            PaneFormat(session, "#{pane_dead}|#{pane_dead_status}|#{pane_dead_signal}");
        // The first field is 1 once the command has ended. "1|3|" then gives 3, while "1||9" has
        // an empty status and signal 9 and gives 137.
        if (dead.rfind("1|", 0) != 0) {
          return false;
        }
        const std::size_t bar = dead.find('|', 2);
        const std::string statusText = dead.substr(2, bar - 2);
        const std::string signalText = bar == std::string::npos ? "" : dead.substr(bar + 1);
        status = !signalText.empty() && std::atoi(signalText.c_str()) > 0
                     ? 128 + std::atoi(signalText.c_str())
                     : std::atoi(statusText.c_str());
        return true;
      },
      timeoutMilliseconds);
  return status;
}

}  // namespace test_support
