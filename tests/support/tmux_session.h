#pragma once
// A real terminal for end-to-end tests: a detached tmux session of a given size on a
// private server, running one command; keys in, screen captures out.

#include <functional>
#include <string>

#include "support/shell_run.h"

namespace test_support {

// How long a wait lasts by default: generous, since a loaded machine draws slowly; a wait
// that holds returns at once.
inline constexpr int kWaitMilliseconds = 30000;

// True when tmux can be run here (tests skip themselves otherwise).
bool TmuxAvailable();

struct TmuxSession {
  std::string socketName;  // private server (tmux -L), so the user's sessions are untouched
  std::string configPath;  // status line off, panes kept after their command ends
  bool started = false;
};

// Starts `command` (run by /bin/sh) in a detached session of columns x rows. The pane
// stays after the command ends so its last screen and exit status can be read.
TmuxSession StartTmuxSession(const std::string& command, int columns = 80, int rows = 25);
// Kills the session and its server; harmless when not started.
void KillTmuxSession(TmuxSession& session);

// tmux send-keys with key names ("Escape", "C-c", "Enter", "Up").
void SendKeys(const TmuxSession& session, const std::string& keyNames);
// Sends text literally (send-keys -l).
void SendText(const TmuxSession& session, const std::string& text);

// The visible pane as text (capture-pane -p), with escapes for colours when asked (-e).
std::string CapturePane(const TmuxSession& session, bool withEscapes = false);
// Polls isReady (every 50 ms) until it holds; false when timeoutMilliseconds pass first.
bool WaitUntil(const std::function<bool()>& isReady, int timeoutMilliseconds = kWaitMilliseconds);
// Polls read until it gives expected; returns the last value read, so that a following
// EXPECT_EQ reports what was there when the time ran out.
std::string WaitForValue(const std::function<std::string()>& read, const std::string& expected,
                         int timeoutMilliseconds = kWaitMilliseconds);
// Polls the pane until it shows text; false when timeoutMilliseconds pass first.
bool WaitForText(const TmuxSession& session, const std::string& text,
                 int timeoutMilliseconds = kWaitMilliseconds);
// Waits until the command has ended; its exit status, or 128 + signal number when it died
// of a signal; -1 when it is still running after the timeout.
int WaitForExit(const TmuxSession& session, int timeoutMilliseconds = kWaitMilliseconds);
// A tmux format of the pane, e.g. "#{cursor_x},#{cursor_y}" or "#{pane_dead_status}".
std::string PaneFormat(const TmuxSession& session, const std::string& format);
// WaitForValue of a pane format: the cursor flag, the cursor position.
std::string WaitForFormat(const TmuxSession& session, const std::string& format,
                          const std::string& expected, int timeoutMilliseconds = kWaitMilliseconds);

// Starts on construction, kills on destruction.
struct ScopedTmuxSession {
  TmuxSession session;
  ScopedTmuxSession(const std::string& command, int columns = 80, int rows = 25)
      : session(StartTmuxSession(command, columns, rows)) {}
  ~ScopedTmuxSession() { KillTmuxSession(session); }
  ScopedTmuxSession(const ScopedTmuxSession&) = delete;
  ScopedTmuxSession& operator=(const ScopedTmuxSession&) = delete;
};

}  // namespace test_support
