#pragma once
// Text rules shared by every subsystem: the upper-casing rule, the plain number text and
// text fitted to a field's width.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// a-z and the CP437 letters ä ö ü é ñ å ç become their capitals; all else unchanged.
std::string UpperCase(std::string_view text);

// At most 7 significant digits, no leading blank, "-" for negatives, no trailing zeros
// after a point and no point for whole numbers (11.025, 414, -1).
std::string PlainNumberText(double value);

// text with every double quote taken out (a path typed as "My Music/Rock").
std::string RemoveDoubleQuotes(std::string_view text);

// text cut to its first width characters, or padded with blanks up to width.
std::string FitText(std::string_view text, std::size_t width);
// FitText into field (its size is the width) without allocating; returns a view of field.
std::string_view FitTextInto(std::string_view text, std::span<char> field);
// The last field.size() characters of text, or text padded with blanks, into field; returns
// a view of field.
std::string_view FitTextEndInto(std::string_view text, std::span<char> field);

// text when it has at most width characters (width >= 3), else its first width - 3
// characters and "...".
std::string ShortenKeepingStart(std::string_view text, std::size_t width);
// text when it has at most width characters (width >= 3), else "..." and its last
// width - 3 characters.
std::string ShortenKeepingEnd(std::string_view text, std::size_t width);
