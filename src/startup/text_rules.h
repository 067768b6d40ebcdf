#pragma once
// Text rules shared by every subsystem: the upper-casing rule, the plain number text and
// text fitted to a field's width.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// a-z and the CP437 letters ä ö ü é ñ å ç become their capitals; all else unchanged.
std::string UpperCase(std::string_view text);

// At most 7 significant digits, no leading blank, "-" for negatives, no trailing zeros
// after a point and no point for whole numbers (11.025, 414, -1).
std::string PlainNumberText(double value);
// Room for the longest PlainNumberText: "-0." and the 323 zeros and 7 digits of the smallest
// double (the largest has 309 digits).
inline constexpr std::size_t kPlainNumberTextMost = 3 + 323 + 7;
// PlainNumberText(value) written into text, allocation-free (the header panel shows one a
// file); returns a view of text.
std::string_view PlainNumberTextInto(double value, std::array<char, kPlainNumberTextMost>& text);

// text with every double quote taken out (a path typed as "My Music/Rock").
std::string RemoveDoubleQuotes(std::string_view text);

// text cut to its first kWidth characters, or padded with blanks, into field; returns a
// view of field. Inline and allocation-free: the header panel fits 20 values a file.
template <std::size_t kWidth>
std::string_view FitTextInto(std::string_view text, std::array<char, kWidth>& field) {
  const std::size_t kept = std::min(text.size(), kWidth);
  std::copy_n(text.begin(), kept, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(kept), field.end(), ' ');
  return std::string_view(field.data(), field.size());
}
// The last kWidth characters of text, or text padded with blanks, into field; returns a
// view of field.
template <std::size_t kWidth>
std::string_view FitTextEndInto(std::string_view text, std::array<char, kWidth>& field) {
  const std::size_t kept = std::min(text.size(), kWidth);
  std::copy_n(text.end() - static_cast<std::ptrdiff_t>(kept), kept, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(kept), field.end(), ' ');
  return std::string_view(field.data(), field.size());
}
// text cut to its first width characters, or padded with blanks up to width.
std::string FitText(std::string_view text, std::size_t width);

// FitText, but a text longer than width (width >= 3) ends in "..." instead of its
// characters width - 2 to width.
std::string FitTextWithEllipsis(std::string_view text, std::size_t width);
// FitTextWithEllipsis appended to out.
void AppendFitTextWithEllipsis(std::string& out, std::string_view text, std::size_t width);
// text when it has at most width characters (width >= 3), else "..." and its last
// width - 3 characters.
std::string ShortenKeepingEnd(std::string_view text, std::size_t width);
