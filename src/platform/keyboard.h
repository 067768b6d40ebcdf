#pragma once
// Keys from standard input (raw mode on a terminal), decoded into key codes.

namespace platform {

inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyExtended = 0x100;  // an escape sequence (arrow, function key)
inline constexpr int kNoKey = -1;           // end of input

// True when a key is waiting; never blocks.
bool KeyPressed();
// Takes the waiting key, or waits for one; kNoKey at end of input.
int ReadKey();
// Flushes the console, then waits for a key and takes it; kNoKey at once at end of input.
int WaitKey();

// Test seam: keys queued here are taken before anything is read from standard input, and
// with a test queue installed standard input is never read.
void UseKeyQueueForTest();
void PushKeyForTest(int key);

}  // namespace platform
