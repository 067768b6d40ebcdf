#pragma once
// Delays on the monotonic clock, the clock text and the local date.

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t kTimerTicksPerSecond = 1193182;

// Waits ticks / 1,193,182 s (flushing the console first); returns at once for 0 and when
// nobody watches (no terminal).
void DelayTicks(std::uint32_t ticks);

// Local time of day as "hh:mm:ss".
std::string ClockText();
// Today's local calendar date.
void LocalDate(int& year, int& month, int& day);

// Test seams: record requested delays instead of waiting; replace the clock text.
void RecordDelaysForTest();
std::uint64_t DelayTicksRequestedForTest();
void SetClockTextForTest(std::string (*clockText)());

}  // namespace platform
