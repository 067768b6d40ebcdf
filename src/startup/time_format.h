#pragma once
// Playing times as HH:MM:SS.mmm (every digit of the hours from 100 hours on).

#include <string>

// seconds (32-bit float, not negative) as the 12-character text 01:02:03.456; from 100
// hours on the hours take as many digits as they have (123:00:00.000).
std::string FormatDuration(float seconds);
// The last width characters of (width copies of fill, then text).
std::string PadLeft(const std::string& text, int width, const std::string& fill);
