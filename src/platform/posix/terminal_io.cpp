#include "platform/posix/terminal_io.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::posix {

namespace {

constexpr std::size_t kRestoreCapacity = 256;

// Two buffers, so that a signal arriving while one is rewritten reads the other.
char gRestoreBytes[2][kRestoreCapacity];
volatile sig_atomic_t gRestoreLength[2] = {0, 0};
volatile sig_atomic_t gRestoreIndex = 0;

termios gSavedMode{};
volatile sig_atomic_t gModeSaved = 0;
volatile sig_atomic_t gModeChanged = 0;
volatile sig_atomic_t gTerminalOutput = 0;
volatile sig_atomic_t gRedrawRequested = 0;
volatile sig_atomic_t gScreenDescriptor = STDOUT_FILENO;
volatile sig_atomic_t gScreenWriteError = 0;
bool gHandlersInstalled = false;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Crash signals are only taken over where nobody else (a sanitizer) handles them.
constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// A background job that changes the terminal mode or reads the terminal is stopped
// (SIGTTOU, SIGTTIN), so only the foreground job touches it. Async-signal-safe.
bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void ApplyConsoleMode() {
  if (gModeSaved == 0 || !InForeground()) {
    return;
  }
  termios mode = gSavedMode;
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) == 0) {
    gModeChanged = 1;
  }
}

void RestoreMode() {
  if (gModeChanged != 0) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedMode);
    gModeChanged = 0;
  }
}

// Everything a signal handler may do to hand the terminal back: async-signal-safe only.
void RestoreTerminalForSignal() {
  if (gTerminalOutput != 0) {
    const int index = gRestoreIndex;
    WriteToTerminal(gRestoreBytes[index], static_cast<std::size_t>(gRestoreLength[index]));
  }
  RestoreMode();
}

void RaiseWithDefaultAction(int signalNumber) {
  signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signalNumber);
}

void OnEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminalForSignal();
  RaiseWithDefaultAction(signalNumber);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  ApplyConsoleMode();
  gRedrawRequested = 1;
  errno = savedErrno;
}

void OnResize(int) { gRedrawRequested = 1; }

void Install(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a key wait wakes up to redraw
  sigaction(signalNumber, &action, nullptr);
}

void OnStop(int signalNumber) {
  const int savedErrno = errno;
  RestoreTerminalForSignal();
  RaiseWithDefaultAction(signalNumber);
  // Back here after a stop and SIGCONT, or at once where the kernel discards the stop (a process
  // group without job control). Either way the run goes on, so the mode is set up again and the
  // screen redrawn; after SIGCONT this repeats what its handler did, harmlessly.
  ApplyConsoleMode();
  gRedrawRequested = 1;
  Install(SIGTSTP, OnStop);
  errno = savedErrno;
}

void InstallHandlers() {
  if (gHandlersInstalled) {
    return;
  }
  gHandlersInstalled = true;
  for (int signalNumber : kEndingSignals) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
    if (current.sa_handler != SIG_IGN) {
      Install(signalNumber, OnEndingSignal);
    }
  }
  for (int signalNumber : kCrashSignals) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
      Install(signalNumber, OnEndingSignal);
    }
  }
  struct sigaction current {};
  sigaction(SIGTSTP, nullptr, &current);
  if (current.sa_handler != SIG_IGN) {
    Install(SIGTSTP, OnStop);
  }
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
}

// Every byte to descriptor, retrying short writes and interruptions; gives up silently when
// the descriptor is gone. Async-signal-safe: only write(2).
void WriteAllToDescriptor(int descriptor, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(descriptor, bytes, length);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void QueryTerminalSize(int& rows, int& columns) {
  rows = 25;
  columns = 80;
  winsize size{};
  if (ioctl(gScreenDescriptor, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
}

void DrawOnStandardError() { gScreenDescriptor = STDERR_FILENO; }

void WriteToTerminal(const char* bytes, std::size_t length) {
  const int descriptor = gScreenDescriptor;
  if (descriptor == STDOUT_FILENO && gScreenWriteError != 0) {
    return;
  }
  while (length > 0) {
    const ssize_t written = write(descriptor, bytes, length);
    if (written < 0 || (written == 0 && length > 0)) {
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (descriptor == STDOUT_FILENO) {
        gScreenWriteError = written < 0 ? errno : EIO;
      }
      return;
    }
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

int ScreenWriteError() { return gScreenWriteError; }

void EndAsForClosedPipe() {
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  if (current.sa_handler == SIG_IGN) {
    return;
  }
  RaiseWithDefaultAction(SIGPIPE);
}

void WriteToStandardError(std::string_view bytes) {
  WriteAllToDescriptor(STDERR_FILENO, bytes.data(), bytes.size());
}

int ReadKeyBytes(char* buffer, int capacity, int timeoutMilliseconds) {
  if (timeoutMilliseconds == 0 && gModeSaved != 0 && !InForeground()) {
    return 0;  // a look for a waiting key must not stop a background job
  }
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  const int ready = poll(&input, 1, timeoutMilliseconds);
  if (ready < 0) {
    return errno == EINTR ? 0 : -1;
  }
  if (ready == 0) {
    return 0;
  }
  if ((input.revents & POLLNVAL) != 0) {
    return -1;
  }
  const std::size_t wanted = StandardInputIsTerminal() ? static_cast<std::size_t>(capacity) : 1;
  const ssize_t count = read(STDIN_FILENO, buffer, wanted);
  if (count < 0) {
    return errno == EINTR || errno == EAGAIN ? 0 : -1;
  }
  return count == 0 ? -1 : static_cast<int>(count);
}

void EnterConsoleMode(bool terminalOutput) {
  gTerminalOutput = terminalOutput ? 1 : 0;
  if (gModeSaved == 0 && StandardInputIsTerminal() && tcgetattr(STDIN_FILENO, &gSavedMode) == 0) {
    gModeSaved = 1;
  }
  InstallHandlers();
  ApplyConsoleMode();
}

void LeaveConsoleMode() {
  RestoreMode();
  gTerminalOutput = 0;
}

void SetRestoreBytes(std::string_view bytes) {
  const int next = 1 - gRestoreIndex;
  const std::size_t length = bytes.size() < kRestoreCapacity ? bytes.size() : kRestoreCapacity - 1;
  std::memcpy(gRestoreBytes[next], bytes.data(), length);
  gRestoreLength[next] = static_cast<sig_atomic_t>(length);
  gRestoreIndex = next;
}

bool TakeRedrawRequest() {
  if (gRedrawRequested == 0) {
    return false;
  }
  gRedrawRequested = 0;
  return true;
}

}  // namespace platform::posix
