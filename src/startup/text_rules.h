#pragma once
// Text rules shared by every subsystem: the upper-casing rule and the plain number text.

#include <string>
#include <string_view>

// a-z and the CP437 letters ä ö ü é ñ å ç become their capitals; all else unchanged.
std::string UpperCase(std::string_view text);

// At most 7 significant digits, no leading blank, "-" for negatives, no trailing zeros
// after a point and no point for whole numbers (11.025, 414, -1).
std::string PlainNumberText(double value);
