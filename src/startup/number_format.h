#pragma once
// The pattern number formatter behind every number in a fixed layout.

#include <cstdint>
#include <string>

// Fill, currency, thousands separator, decimal separator; "*$,." at start.
extern std::string CurrentNumberSymbols;

// value written by a pattern of "#" places, "," grouping marks and an optional ".";
// exactly as wide as the pattern, or "%" and the whole number when it does not fit.
std::string FormatNumber(const std::string& pattern, double value);
// FormatNumber(pattern, value) of a whole number, made from its integer digits without the
// decimal conversion (the console shows counters after every file of a walk).
std::string FormatWholeNumber(const std::string& pattern, std::uint64_t value);
// FormatNumber(pattern, bytes / 1024.0) of a pattern without decimals, the same way.
std::string FormatKilobytes(const std::string& pattern, std::uint64_t bytes);
