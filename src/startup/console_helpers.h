#pragma once
// The look of the screens: the two-row header, animated text and its delays.

#include <cstdint>
#include <string>

// Scales every animation delay; 0 at start, 1 after Esc, set by the speed test.
extern std::int16_t AnimationDelayUnit;

// Clears the screen and draws rows 1 and 2; leaves the cursor at 3,1 in colours 7 on 0.
void DrawScreenHeader();
// Writes text at the cursor with a fade-in and pulse; leaves it in colour 15 with the
// cursor behind it and colours 7 on 0. A waiting key is taken; Esc sets the unit to 1.
void AnimateText(const std::string& text);
void FadeInCharacter(int column, int row, char ch);
// Waits ticks periods of the 1,193,182 Hz timer clock.
void TimerDelay(std::uint16_t ticks);
