#pragma once
// Keys from standard input (raw mode on a terminal), decoded into key codes.

namespace platform {

inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyExtended = 0x100;  // an escape sequence (arrow, function key)
inline constexpr int kNoKey = -1;           // end of input

// Keys with their own codes: Enter and Backspace as the PC keyboard gives them, and the
// extended keys as kKeyExtended plus the PC scan code (kKeyExtended alone: unknown sequence).
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyShiftTab = kKeyExtended + 15;
inline constexpr int kKeyF1 = kKeyExtended + 59;  // F1..F10 are 59..68
inline constexpr int kKeyF10 = kKeyExtended + 68;
inline constexpr int kKeyF11 = kKeyExtended + 133;
inline constexpr int kKeyF12 = kKeyExtended + 134;
inline constexpr int kKeyHome = kKeyExtended + 71;
inline constexpr int kKeyUp = kKeyExtended + 72;
inline constexpr int kKeyPageUp = kKeyExtended + 73;
inline constexpr int kKeyLeft = kKeyExtended + 75;
inline constexpr int kKeyRight = kKeyExtended + 77;
inline constexpr int kKeyEnd = kKeyExtended + 79;
inline constexpr int kKeyDown = kKeyExtended + 80;
inline constexpr int kKeyPageDown = kKeyExtended + 81;
inline constexpr int kKeyInsert = kKeyExtended + 82;
inline constexpr int kKeyDelete = kKeyExtended + 83;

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
