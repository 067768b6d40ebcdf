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

// The number at the start of text (an optional "-", digits, then an optional "." and
// digits); 0 when text does not start with one.
double LeadingNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') {
    return -LeadingNumber(text.substr(1));
  }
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

// The native form of a typed path: its own bytes when known, else its display form resolved.
std::string NativeFormOfTyped(const std::string& native, const std::string& typed) {
  if (!native.empty()) {
    return native;
  }
  const std::string resolved = platform::ShortPathOf(typed);
  return resolved.empty() ? typed : resolved;
}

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
      // Typed bytes, when known, are the name; the display form shows them.
      const std::string native = NativeArgument(words, i);
      std::string text =
          native.empty() ? RemoveDoubleQuotes(token) : platform::DisplayNameOf(native);
      ++plainArguments;
      if (plainArguments == 1) {
        options.path = text;
        options.pathNative = native;
      } else if (plainArguments == 2) {
        options.fileName = text;
        options.fileNameNative = native;
      } else {
        ListUsage("Excess files and paths. Please review sintaxis.");
      }
      continue;
    }
    if (upper.empty() || IsHelpWord(upper)) {  // a switch mark alone asks for help too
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
    } else if (upper == "CSV") {
      options.recordFormat = kRecordsCsv;
    } else if (upper == "JSON") {
      options.recordFormat = kRecordsJson;
    } else if (upper == "USA") {
      options.countrySeparators = 0;
    } else if (upper.starts_with("SHOW=")) {
      ParseShowFilter(options, upper.substr(5));
    } else if (upper.starts_with("STAT=")) {
      // Halves go to the even neighbour, as every real value stored into an integer. A
      // value with "-" arrives quoted.
      double level = RoundHalfEven(LeadingNumber(RemoveDoubleQuotes(upper.substr(5))));
      if (level > kHighestStatLevel || level < 0) {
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

void CheckListPaths(ListOptions& options) {
  const std::string typedPath = platform::TrimBlanks(options.path);
  const std::string startNative = NativeFormOfTyped(options.pathNative, typedPath);
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  if (!platform::AttributesOf(startNative, attributes, errorNumber) ||
      (attributes & platform::kAttributeDirectory) == 0) {
    ListUsage("Path " + typedPath + " not found.");
  }
  if (typedPath.back() != '/') {
    options.path = typedPath + "/";
    if (!options.pathNative.empty()) {
      options.pathNative += "/";
    }
  }

  // A listing replaces a file; what is no file would keep it under its temporary name.
  // Standard output ("-") takes it as it is.
  const std::string typedTarget = platform::TrimBlanks(options.fileName);
  if (typedTarget == kStandardOutputFileName) {
    return;
  }
  const std::string targetNative = NativeFormOfTyped(options.fileNameNative, typedTarget);
  constexpr std::uint32_t kNotAFile = platform::kAttributeDirectory | platform::kAttributeSystem;
  if (platform::AttributesOf(targetNative, attributes, errorNumber) &&
      (attributes & kNotAFile) != 0) {
    ListUsage("Target " + typedTarget + " is not a file");
  }
}

bool ListsToStandardOutput(const ArgumentList& marks, const ArgumentList& words,
                           std::int16_t count) {
  if (count < 3 || !marks[1].empty() || UpperCase(platform::TrimBlanks(words[1])) != "LIST") {
    return false;
  }
  int plainArguments = 0;
  for (std::int16_t i = 2; i < count; ++i) {
    if (IsPlainMark(marks[i]) && ++plainArguments == 2) {
      return RemoveDoubleQuotes(platform::TrimBlanks(words[i])) == kStandardOutputFileName;
    }
  }
  return false;
}

void ParseListArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count) {
  ListOptions options = ReadListOptions(marks, words, count);
  CheckListPaths(options);
  RunList(options);
}
