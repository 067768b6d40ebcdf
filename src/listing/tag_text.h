#pragma once
// The numbers that tag texts hold, read one way for every tag format: track and disc numbers
// with their totals ("3/12"), the year of a date, the compilation flag; and the genres of a tag
// joined into one text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// Several genres joined with "; ", each only once and empty ones left out; a genre given as a
// number of up to three digits (ID3v1's list, as an ID3v2, APEv2 or Vorbis tag may give it)
// as the list's name for it ("17": "Rock"), a number the list does not hold as it is.
std::string JoinGenres(std::span<const std::string> genres);
