#pragma once
// The LIST command line: path, listing file name and switches.

#include <cstdint>
#include <string>

#include "startup/arguments.h"

inline constexpr std::uint16_t FilterMpeg = 0x0001;
inline constexpr std::uint16_t FilterAudio = 0x0002;
inline constexpr std::uint16_t FilterGraphics = 0x0004;
inline constexpr std::uint16_t FilterPlaylist = 0x0008;
inline constexpr std::uint16_t FilterOther = 0x8000;
inline constexpr std::uint16_t FilterAll = 0xFFFF;  // no SHOW= switch given

struct ListOptions {
  std::int16_t recursive = 0;
  std::int16_t fullPath = 0;
  std::uint16_t showFilter = FilterAll;
  std::int16_t statLevel = 2;
  std::int16_t showEmpty = 0;
  std::int16_t countrySeparators = 1;
  std::int16_t volumeLabel = 0;
  std::string path;            // as typed, double quotes removed, never cut
  std::string fileName;        // as typed, double quotes removed, never cut
  std::string pathNative;      // the path's bytes as typed, "" when not known
  std::string fileNameNative;  // the listing file name's bytes as typed, "" when not known

  std::int16_t exactAnalysis = 0;  // "EXACT": AnalyzeFrameHeaderExact for every analysis
  std::int16_t utf8Listing = 0;    // "UTF8": the listing file in UTF-8, names in full
  // "CSV" or "JSON": one record per listed file with its tag fields in place of the listing's
  // lines (kRecordsCsv, kRecordsJson; 0 for the listing itself).
  std::int16_t recordFormat = 0;
};

inline constexpr std::int16_t kRecordsCsv = 1;
inline constexpr std::int16_t kRecordsJson = 2;

// The listing file name that means standard output.
inline constexpr const char* kStandardOutputFileName = "-";

// The command's entry, called by the dispatcher for LIST: reads words 2 to count - 1,
// installs the country's number symbols unless -USA, checks the start path and the target
// (CheckListPaths) and runs the listing. A command-line error ends the program in
// ShowUsage("LIST", message) before anything is written.
void ParseListArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count);
// Refuses, through the LIST usage screen, a start path that is not an existing directory
// ("Path X not found.") and then a target that is an existing directory, FIFO, socket,
// device or broken link ("Target X is not a file"), X as typed. A start path typed without
// its final "/" gets it, so that it is the directory path it names.
void CheckListPaths(ListOptions& options);
// Replaces options.showFilter by the filters named in filterText (upper case, words
// joined by "+"); an unknown word ends the program in ShowUsage.
void ParseShowFilter(ListOptions& options, const std::string& filterText);
// The options of the command line without running anything (ParseListArguments up to
// its last check); the number symbols are installed as ParseListArguments does.
ListOptions ReadListOptions(ArgumentList& marks, ArgumentList& words, std::int16_t count);
// True when words (split as the start-up splits them) are a LIST command whose listing file,
// the second plain word, is "-": the listing then goes to standard output, and the screens
// must not. Reads the words only; nothing is reported.
bool ListsToStandardOutput(const ArgumentList& marks, const ArgumentList& words,
                           std::int16_t count);
