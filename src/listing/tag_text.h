#pragma once
// The numbers that tag texts hold, read one way for every tag format: track and disc numbers
// with their totals ("3/12"), the year of a date, the compilation flag.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The whole number at position (blanks before it passed over; at most 2^32 - 1, 0 when there
// are no digits); position is left behind its digits.
std::uint32_t LeadingNumber(std::string_view text, std::size_t& position);

// The whole number at the start of text, as LeadingNumber reads it.
std::uint32_t WholeNumberOf(std::string_view text);

// "3/12": 3 and 12; "3": 3 and 0; "/12" or "": 0 and 12 or 0.
void NumberAndTotal(std::string_view text, std::uint32_t& number, std::uint32_t& total);

// A date's year: the number in its first four characters ("2001-05-03": 2001, "1999": 1999).
std::uint32_t YearOf(std::string_view text);

// "1" (any number but 0), "0", "true", "false" (in any case): 1 or 0; -1 for anything else.
std::int16_t CompilationOf(std::string_view text);
