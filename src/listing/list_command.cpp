#include "listing/list_command.h"

#include <initializer_list>
#include <string_view>

#include "listing/listing_writer.h"
#include "platform/find.h"
#include "startup/command_line.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/rounding.h"
#include "startup/text_rules.h"
#include "usage/usage.h"

namespace {

constexpr std::int16_t kHighestStatLevel = 3;

bool IsPlainMark(const std::string& mark) { return mark.empty() || mark == " "; }

// The number at the start of text (digits, then an optional "." and digits); 0 when
// text does not start with one.
double LeadingNumber(std::string_view text) {
  double value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      value += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  return value;
}

bool IsOneOf(const std::string& word, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (word == name) {
      return true;
    }
  }
  return false;
}

[[noreturn]] void ListUsage(const std::string& message) { ShowUsage("LIST", message); }

}  // namespace

void ParseShowFilter(ListOptions& options, const std::string& filterText) {
  options.showFilter = 0;
  ArgumentList marks;
  ArgumentList words;
  std::int16_t count = 0;
  SplitArguments(filterText, "+", marks, words, count);
  for (std::int16_t i = 1; i < count; ++i) {
    const std::string& word = words[i];
    if (IsOneOf(word, {"MP3", "M3"})) {
      options.showFilter |= FilterMpeg;
    } else if (IsOneOf(word, {"AUDIO", "AU"})) {
      options.showFilter |= FilterAudio;
    } else if (IsOneOf(word, {"GRAPHICS", "GRAPH", "GR"})) {
      options.showFilter |= FilterGraphics;
    } else if (IsOneOf(word, {"PLAYLIST", "PL"})) {
      options.showFilter |= FilterPlaylist;
    } else if (IsOneOf(word, {"OTHER", "OF"})) {
      options.showFilter |= FilterOther;
    } else {
      ListUsage("Unknown filter " + word + " for LIST->SHOW switch");
    }
  }
}

ListOptions ReadListOptions(ArgumentList& marks, ArgumentList& words, std::int16_t count) {
  ListOptions options;
  int plainArguments = 0;
  for (std::int16_t i = 2; i < count; ++i) {
    std::string token = platform::TrimBlanks(words[i]);
    std::string upper = UpperCase(token);
    if (IsPlainMark(marks[i])) {
      std::string text = RemoveDoubleQuotes(token);
      ++plainArguments;
      if (plainArguments == 1) {
        options.path = text;
      } else if (plainArguments == 2) {
        options.fileName = text;
      } else {
        ListUsage("Excess files and paths. Please review sintaxis.");
      }
      continue;
    }
    if (IsOneOf(upper, {"", "HELP", "?", "H"})) {
      ListUsage("");
    } else if (IsOneOf(upper, {"VL", "VLABEL", "VOLUMELABEL"})) {
      options.volumeLabel = 1;
    } else if (IsOneOf(upper, {"R", "RECURSIVE", "S"})) {
      options.recursive = 1;
    } else if (IsOneOf(upper, {"F", "FULLPATH", "FULL"})) {
      options.fullPath = 1;
    } else if (upper == "EMPTY") {
      options.showEmpty = 1;
    } else if (upper == "EXACT") {
      options.exactAnalysis = 1;
    } else if (upper == "UTF8") {
      options.utf8Listing = 1;
    } else if (upper == "USA") {
      options.countrySeparators = 0;
    } else if (upper.starts_with("SHOW=")) {
      ParseShowFilter(options, upper.substr(5));
    } else if (upper.starts_with("STAT=")) {
      // Halves go to the even neighbour, as every real value stored into an integer.
      double level = RoundHalfEven(LeadingNumber(std::string_view(upper).substr(5)));
      if (level > kHighestStatLevel) {
        ListUsage("Unknow stat value for -STAT= switch.");
      }
      options.statLevel = static_cast<std::int16_t>(level);
    } else {
      ListUsage("Unknown switch " + token + " for command LIST.");
    }
  }
  if (options.countrySeparators == 1) {
    CurrentNumberSymbols = NumberFormatSymbols;
  }
  if (platform::TrimBlanks(options.path).empty() ||
      platform::TrimBlanks(options.fileName).empty()) {
    ListUsage("Insuficient parameters for command");
  }
  return options;
}

void ParseListArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count) {
  ListOptions options = ReadListOptions(marks, words, count);
  RunList(options);
}
