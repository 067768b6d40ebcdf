#include "listing/list_command.h"

#include <cerrno>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

#include "listing/directory_table.h"
#include "listing/directory_walk.h"
#include "listing/listing_writer.h"
#include "listing/scan_screen.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/find.h"
#include "platform/output_file.h"
#include "platform/walk_ahead.h"
#include "startup/command_line.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/path_helpers.h"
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

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  return path;
}

// Leaves the finished listing under the target's name: one rename replaces a plain file,
// also a read-only one or one whose name begins with ".", so there is never a moment without
// a listing. A directory or system entry of that name (refused before the walk, so only one
// made during the run) is never replaced: that, like a refused rename, ends in the fatal
// error report with the temporary file removed.
void PlaceListing(platform::OutputFile& output) {
  constexpr std::uint32_t kNotPlain = platform::kAttributeDirectory | platform::kAttributeSystem;
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  if (output.outputName != output.temporaryName &&
      platform::AttributesAt(output.directory, output.outputName, attributes, errorNumber) &&
      (attributes & kNotPlain) != 0) {
    const bool isDirectory = (attributes & platform::kAttributeDirectory) != 0;
    platform::DiscardOutputFile(output);
    platform::FatalFileError(platform::FileStatus{isDirectory ? EISDIR : EEXIST, "rename"},
                             output.outputPath);
  }
  platform::PlaceOutputFile(output);
}

std::string NativeForm(const std::string& longPath) {
  std::string native = platform::ShortPathOf(longPath);
  return native.empty() ? longPath : native;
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

ListOptions ReadListOptions(ArgumentList& marks, ArgumentList& words, std::int16_t count,
                            const ArgumentList& natives) {
  ListOptions options;
  int plainArguments = 0;
  for (std::int16_t i = 2; i < count; ++i) {
    std::string token = platform::TrimBlanks(words[i]);
    std::string upper = UpperCase(token);
    if (IsPlainMark(marks[i])) {
      // Typed bytes, when known, are the name, every `"` a character of it; the display form
      // (the word) shows them.
      const std::string& native = natives[static_cast<std::size_t>(i)];
      std::string text = NameOfWord(native.empty() ? token : words[i], native);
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
    } else if (upper == "CHECK") {
      options.check = 1;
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

bool ListsToStandardOutput(const ArgumentList& marks, const ArgumentList& words, std::int16_t count,
                           const ArgumentList& natives) {
  if (count < 3 || !marks[1].empty() || UpperCase(platform::TrimBlanks(words[1])) != "LIST") {
    return false;
  }
  int plainArguments = 0;
  for (std::int16_t i = 2; i < count; ++i) {
    if (IsPlainMark(marks[i]) && ++plainArguments == 2) {
      // As RunList takes the name: blanks around it trimmed.
      const std::string name = NameOfWord(platform::TrimBlanks(words[i]), natives[i]);
      return platform::TrimBlanks(name) == kStandardOutputFileName;
    }
  }
  return false;
}

void ParseListArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                        const ArgumentList& natives) {
  ListOptions options = ReadListOptions(marks, words, count, natives);
  CheckListPaths(options);
  RunList(options);
}

namespace {

// RunList's run, memory that cannot be had left to it.
void ListWith(const ListOptions& options) {
  ListTotals = DirectoryTotals{};
  const std::uint64_t changedBefore = platform::ChangedWalkEntries();
  std::string typed = platform::TrimBlanks(options.path);
  std::string start;
  std::string startShort;
  if (!options.pathNative.empty()) {
    startShort = WithSlash(options.pathNative);
    start = WithSlash(platform::DisplayNameOf(options.pathNative));
  } else {
    start = platform::LongPathOf(typed);
    if (start.empty()) {
      start = typed;
    }
    start = WithSlash(start);
    startShort = WithSlash(NativeForm(start));
  }

  if (options.recordFormat != 0 || options.check != 0) {
    // TagLib allocates for nearly every field it reads, on every reader thread at once.
    platform::GiveReadersHeapsOfTheirOwn();
  }
  // One platform walk for the run: the readers that collect the tree's directories go on to
  // read ahead of its listing, started once.
  platform::WalkAhead walk;
  DirectoryTable table;
  std::int64_t count = 0;
  if (options.recursive != 0) {
    CollectDirectories(count, table, start, startShort, &walk);
    SortDirectoryTable(table, count, options.countrySeparators);
  } else {
    table.Start(start, startShort);
    count = 1;
  }

  // Output names come from the typed bytes when they are known.
  std::string target = platform::TrimBlanks(options.fileName);
  if (target == kStandardOutputFileName) {
    // Standard output takes the lines as they come: no temporary file, no rename. On a
    // terminal the listing is in UTF-8, as -UTF8 writes it (this host's terminals never show
    // code page 437); into a pipe or a file it stays as chosen.
    ListOptions shown = options;
    if (platform::StandardOutputIsTerminal()) {
      shown.utf8Listing = 1;
    }
    ListingFile output;
    output.utf8 = shown.utf8Listing;
    output.isStandardOutput = true;
    platform::UseStandardOutput(output.handle);
    WriteListing(shown, output, table, count, &walk);
    FlushListing(output);
    ShowPassedOverLine(platform::ChangedWalkEntries() - changedBefore);
    return;
  }
  std::string nativeTarget =
      options.fileNameNative.empty() ? NativeForm(target) : options.fileNameNative;

  // The target's directory is locked from here to the rename; the temporary file is new.
  platform::OutputFile output;
  platform::OpenOutputFile(nativeTarget, DirectoryOf(target), kTemporaryListingName, output);
  ListingFile file;
  file.handle = output.file;
  file.utf8 = options.utf8Listing;
  file.outputPath = nativeTarget;
  WriteListing(options, file, table, count, &walk);
  FlushListing(file);
  PlaceListing(output);
  ShowPassedOverLine(platform::ChangedWalkEntries() - changedBefore);
}

}  // namespace

void RunList(const ListOptions& options) {
  try {
    ListWith(options);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had, on the walk's thread or anywhere else in the run, is the
    // fatal error report naming the listing; its temporary file is removed and an earlier
    // listing kept, as the run's other failures leave them, and the readers are stopped.
    const std::string target = platform::TrimBlanks(options.fileName);
    platform::FatalError("allocate",
                         target == kStandardOutputFileName ? platform::kStandardOutputName
                                                           : std::string_view(target),
                         ENOMEM);
  }
}
