/*
 * Turns the text of tag fields into numbers, a compilation flag and one joined genre string. The
 * number readers all rest on LeadingNumber, which moves a caller's position forward so that a
 * second number can be read from where the first ended. Text without a leading number gives 0, not
 * an error.
 */
#include "listing/tag_text.h"

#include <taglib/id3v1genres.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <vector>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void PassBlanks(std::string_view text, std::size_t& position) {
  while (position < text.size() && text[position] == ' ') {
    ++position;
  }
}

// text against a word of capitals, the letters a to z of text taken as capitals.
bool IsWord(std::string_view text, std::string_view capitals) {
  return text.size() == capitals.size() &&
         std::equal(text.begin(), text.end(), capitals.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

}  // namespace

std::uint32_t LeadingNumber(std::string_view text, std::size_t& position) {
  PassBlanks(text, position);
  std::uint64_t value = 0;
  for (; position < text.size() && IsDigit(text[position]); ++position) {
    // Capping at each step keeps value * 10 + 9 well inside 64 bits, so a digit run of any length
    // ends at 4294967295 instead of wrapping.
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(text[position] - '0'),
                                    0xFFFFFFFFu);
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t WholeNumberOf(std::string_view text) {
  std::size_t position = 0;
  return LeadingNumber(text, position);
}

// "3/12" gives 3 and 12, and blanks around the slash are passed over; "3" leaves total at 0.
void NumberAndTotal(std::string_view text, std::uint32_t& number, std::uint32_t& total) {
  std::size_t position = 0;
  number = LeadingNumber(text, position);
  total = 0;
  PassBlanks(text, position);
  if (position < text.size() && text[position] == '/') {
    ++position;
    total = LeadingNumber(text, position);
  }
}

// "2004-05-01" is cut to "2004"; shorter or empty text is taken whole.
std::uint32_t YearOf(std::string_view text) { return WholeNumberOf(text.substr(0, 4)); }

std::int16_t CompilationOf(std::string_view text) {
  if (IsWord(text, "TRUE")) {
    return 1;
  }
  if (IsWord(text, "FALSE")) {
    return 0;
  }
  if (text.empty() || !IsDigit(text[0])) {
    return -1;
  }
  return WholeNumberOf(text) != 0 ? std::int16_t{1} : std::int16_t{0};
}

std::string JoinGenres(std::span<const std::string> genres) {
  std::vector<std::string_view> names;
  std::vector<std::string> listNames;  // names from ID3v1's list, held while names refers to them
  // Without this room a push_back could move the strings and leave the views in names dangling.
  listNames.reserve(genres.size());
  for (const std::string& genre : genres) {
    std::string_view name = genre;
    if (name.empty()) {
      continue;
    }
    // "17" becomes "Rock"; a number the list lacks stays as its digits.
    if (name.size() <= 3 && std::all_of(name.begin(), name.end(), IsDigit)) {
      const TagLib::String listName = TagLib::ID3v1::genre(static_cast<int>(WholeNumberOf(name)));
      if (!listName.isEmpty()) {
        listNames.push_back(listName.to8Bit(true));
        name = listNames.back();
      }
    }
    // Compared after the lookup, so "17" and "Rock" are joined once; case counts.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  }
  std::string joined;
  for (const std::string_view name : names) {
    if (!joined.empty()) {
      joined += "; ";
    }
    joined += name;
  }
  return joined;
}
