#pragma once
// An output written under a temporary name in its directory and given its own name at the
// end, one run at a time per directory: the directory is locked from the creation of the
// temporary file to its rename, and a run that finds it locked waits and says so.

#include <string>

#include "platform/files.h"

namespace platform {

// Row of the screen that shows, while a run waits for the directory, that it does.
inline constexpr int kWaitingMessageRow = 21;

// One output in the making. Every way out before PlaceOutputFile (a fatal error report, the
// usage screen, a plain return) closes and removes the temporary file while the directory
// is still locked, then gives the lock up; only a killed run leaves the file behind, for the
// next run to remove.
struct OutputFile {
  DirectoryHandle directory;  // the output's directory, locked
  FileHandle file;            // the temporary file, open for reading and writing
  std::string temporaryName;  // native name in directory
  std::string outputPath;     // native: the output the user asked for, named in reports
  std::string outputName;     // native: its name in directory
  bool isCreated = false;     // the temporary file is this run's
  bool isPlaced = false;      // renamed to its own name (or given up on purpose)

  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
};

// Opens the directory of nativeOutputPath (the output the user asked for) and locks it,
// waiting while another run holds it with a message on the waiting row that names
// shownDirectory (display form); then creates temporaryName in it as a fresh file. Any
// failure is the fatal error report about the temporary file, naming the output.
void OpenOutputFile(const std::string& nativeOutputPath, const std::string& shownDirectory,
                    const std::string& temporaryName, OutputFile& output);
// Flushes the temporary file to disk, closes it, renames it to the output's name in one step
// (an existing file of that name is replaced; an output named as the temporary file is kept
// as it is) and flushes the directory. A failure removes the temporary file and ends in the
// fatal error report; the rename's report names the output.
void PlaceOutputFile(OutputFile& output);
// Closes and removes the temporary file and unlocks the directory (nothing to place).
void DiscardOutputFile(OutputFile& output);

}  // namespace platform
