#pragma once
// Playing times as HH:MM:SS.mmm.

#include <string>

// seconds (32-bit float, not negative) as the 12-character text 01:02:03.456.
std::string FormatDuration(float seconds);
// The last width characters of (width copies of fill, then text).
std::string PadLeft(const std::string& text, int width, const std::string& fill);
