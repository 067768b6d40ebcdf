/*
 * Reads the monotonic clock as a single nanosecond count, sleeps to a deadline on that same clock,
 * and splits wall-clock seconds into local calendar fields; a deadline must be built from a
 * monotonic reading, not from WallClockSeconds.
 */
#include <time.h>

#include <cerrno>

#include "platform/posix/terminal_io.h"

namespace platform::posix {

namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1000000000;

}  // namespace

std::uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * kNanosecondsPerSecond +
         static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t CoarseMonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * kNanosecondsPerSecond +
         static_cast<std::uint64_t>(now.tv_nsec);
}

void SleepUntil(std::uint64_t deadlineNanoseconds) {
  timespec deadline{};
  // tv_nsec must stay below one second, hence the split: 2500000000 becomes 2 s and 500000000 ns.
  deadline.tv_sec = static_cast<time_t>(deadlineNanoseconds / kNanosecondsPerSecond);
  deadline.tv_nsec = static_cast<long>(deadlineNanoseconds % kNanosecondsPerSecond);
  // The deadline is absolute, so sleeping again after a signal does not lengthen the wait; a
  // deadline already past returns at once.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

std::int64_t WallClockSeconds() { return static_cast<std::int64_t>(time(nullptr)); }

LocalTimeParts LocalTimeOf(std::int64_t seconds) {
  const time_t when = static_cast<time_t>(seconds);
  tm parts{};
  LocalTimeParts result;
  // On failure the caller gets the defaults, 1970-01-01 00:00:00.
  if (localtime_r(&when, &parts) == nullptr) {
    return result;
  }
  // tm counts years from 1900 and months from 0: 99 and 11 become 1999 and 12.
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  return result;
}

}  // namespace platform::posix
