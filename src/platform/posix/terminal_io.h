#pragma once
// The system side of the console, keyboard and clock: the one writer to the terminal, the
// one reader of key bytes, the terminal mode, the signals that restore it, the clocks.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::posix {

bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();
// Rows and columns of the terminal the screen is drawn on; 25 x 80 when it cannot tell.
void QueryTerminalSize(int& rows, int& columns);
// From now on the screen goes to standard error (descriptor 2) instead of standard output.
void DrawOnStandardError();

// The only writer of the screen (write(2) on descriptor 1, or 2 after DrawOnStandardError):
// all bytes, retrying short writes and interruptions. After a failed write to standard
// output nothing more is written there and the failure is kept for ScreenWriteError.
// Async-signal-safe.
void WriteToTerminal(const char* bytes, std::size_t length);
// errno of the first failed write of the screen to standard output, 0 when none failed.
int ScreenWriteError();
// The program is ending because the reader of standard output has gone: quietly, through
// the default action of SIGPIPE, as a pipe's writer does (returns only when SIGPIPE is
// ignored).
void EndAsForClosedPipe();
// All bytes to standard error.
void WriteToStandardError(std::string_view bytes);

// The only reader of key bytes. Waits up to timeoutMilliseconds (-1: without limit) for
// standard input, then reads at most capacity bytes (one byte when standard input is not
// a terminal). Returns the count, 0 when nothing came (timeout or a signal), -1 at end of
// input (also on a read error or a closed descriptor).
int ReadKeyBytes(char* buffer, int capacity, int timeoutMilliseconds);

// Puts a terminal on standard input in non-canonical mode without echo (signals stay on)
// and installs the handlers of SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE (restore, then
// die of the signal), SIGTSTP (restore, stop; set up again on SIGCONT) and SIGWINCH.
void EnterConsoleMode(bool terminalOutput);
// Restores the saved terminal mode; harmless when nothing was changed.
void LeaveConsoleMode();
// The bytes written to the terminal before a signal ends or stops the program (colours,
// cursor, auto-wrap); replaced after every drawing. At most 255 bytes are kept.
void SetRestoreBytes(std::string_view bytes);
// True once after the program was continued from a stop or the terminal was resized:
// the terminal must be set up and drawn afresh.
bool TakeRedrawRequest();

// Nanoseconds on the monotonic clock.
std::uint64_t MonotonicNanoseconds();
// The monotonic clock as of the last timer tick (a few milliseconds coarse), read at a
// fraction of the cost: for checks that run on every print.
std::uint64_t CoarseMonotonicNanoseconds();
// Sleeps until the monotonic clock reaches deadline (nanoseconds), then returns.
void SleepUntil(std::uint64_t deadlineNanoseconds);

struct LocalTimeParts {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
// Seconds since the epoch of the wall clock.
std::int64_t WallClockSeconds();
// The local calendar time of the given wall-clock second (the C library's local time).
LocalTimeParts LocalTimeOf(std::int64_t seconds);

}  // namespace platform::posix
