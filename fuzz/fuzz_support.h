#pragma once
// Shared pieces of the fuzz targets: the program's tables and an in-memory console, a
// scratch directory for files made of fuzz bytes, and argument lists cut from fuzz bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "startup/globals.h"

namespace fuzzing {

// Fills every global table once per process and gives the console a blank screen in
// memory mode (nothing reaches the terminal, no delay waits); call once per input.
void PrepareProgram();

// A directory made once per process below $TMPDIR (or /tmp) and removed at its normal
// exit; no final "/".
const std::string& ScratchDirectory();

// Replaces the file at nativePath by exactly bytes, then lengthens it to lengthBytes
// (a sparse hole) when that is longer and the file system allows it; returns the file's
// length. Any other failure stops the process.
std::uint64_t WriteScratchFile(const std::string& nativePath, std::string_view bytes,
                               std::uint64_t lengthBytes = 0);

// Ends the process with a message, so libFuzzer keeps the input as a finding.
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

// An argument list as the start-up leaves it: word 0 the program path, word 1 the command
// word, then up to 99 words taken from the input, each with a mark of "", " ", "/" or "-".
// Either split from a tail (natives all "") or, as the host's arguments give them, each word
// the CP437 form of its own bytes (natives). Words never hold a "/", so no name can leave the
// current directory.
struct WordList {
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = 0;
  bool fromHost = false;
};
WordList WordsFrom(FuzzedDataProvider& input, const std::string& command);

// Opens a fresh empty directory as the current directory for this process (once) and
// checks after each input that it is still empty, so nothing was created.
void EnterEmptyDirectory();
void CheckDirectoryStillEmpty();

}  // namespace fuzzing
