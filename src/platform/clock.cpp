/*
 * Turns timer ticks into waits on the monotonic clock, and wall-clock seconds into local time text
 * and date parts. One static state, shared by the delay and clock text functions, holds the test
 * hooks and the last formatted second. Both check their hook first, so a test bypasses the real
 * clock.
 */
#include "platform/clock.h"

#include "platform/console.h"
#include "platform/posix/terminal_io.h"

namespace platform {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;
// The sleep ends this much early; the rest is spun on the clock, since a sleep may
// overshoot by a scheduler slice.
constexpr std::uint64_t kSpinNanoseconds = 200000;

struct ClockState {
  bool recordDelays = false;
  std::uint64_t recordedTicks = 0;
  std::string (*clockText)() = nullptr;
  std::int64_t cachedSecond = -1;  // the benchmark reads the clock text millions of times
  std::string cachedText;
};

ClockState& State() {
  static ClockState state;
  return state;
}

// Keeps the last two decimal digits: 7 gives "07".
void AppendTwoDigits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

}  // namespace

void DelayTicks(std::uint32_t ticks) {
  ClockState& state = State();
  // Recording precedes the mode check, so ticks count even without a terminal.
  if (state.recordDelays) {
    state.recordedTicks += ticks;
    return;
  }
  if (ticks == 0 || CurrentConsoleMode() != ConsoleMode::kTerminal) {
    return;
  }
  FlushConsole();
  // Read after the flush, so drawing time does not shorten the wait.
  const std::uint64_t start = posix::MonotonicNanoseconds();
  // The product is 64-bit and fits for the largest ticks. 1193 ticks give 999,847 ns: sleep until
  // 799,847, then spin.
  const std::uint64_t deadline = start + ticks * kNanosecondsPerSecond / kTimerTicksPerSecond;
  if (deadline - start > kSpinNanoseconds) {
    posix::SleepUntil(deadline - kSpinNanoseconds);
  }
  while (posix::MonotonicNanoseconds() < deadline) {
  }
}

std::string ClockText() {
  ClockState& state = State();
  if (state.clockText != nullptr) {
    return state.clockText();
  }
  const std::int64_t second = posix::WallClockSeconds();
  // Formats again only when the second differs, including when the clock is set back.
  if (second != state.cachedSecond) {
    const posix::LocalTimeParts now = posix::LocalTimeOf(second);
    std::string text;
    AppendTwoDigits(text, now.hour);
    text += ':';
    AppendTwoDigits(text, now.minute);
    text += ':';
    AppendTwoDigits(text, now.second);
    state.cachedText = text;
    state.cachedSecond = second;
  }
  return state.cachedText;
}

void LocalDate(int& year, int& month, int& day) {
  const posix::LocalTimeParts now = posix::LocalTimeOf(posix::WallClockSeconds());
  year = now.year;
  month = now.month;
  day = now.day;
}

// Calling this again restarts the total at zero.
void RecordDelaysForTest() {
  ClockState& state = State();
  state.recordDelays = true;
  state.recordedTicks = 0;
}

std::uint64_t DelayTicksRequestedForTest() { return State().recordedTicks; }

// A null pointer brings back the real clock.
void SetClockTextForTest(std::string (*clockText)()) { State().clockText = clockText; }

}  // namespace platform
