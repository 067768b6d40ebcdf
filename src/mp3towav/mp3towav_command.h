#pragma once
// The MP3TOWAV command line: one file name and an optional -Target= directory.

#include <cstdint>
#include <string>

#include "startup/arguments.h"

struct ConversionRequest {
  std::string fileName;            // as typed, double quotes removed, never cut
  std::string targetDirectory;     // as typed, double quotes removed, "" when not given
  std::string fileNameNative;      // the file name's bytes as typed, "" when not known
  std::string targetNative;        // the target's bytes as typed, "" when not known
  std::int16_t exactAnalysis = 0;  // -Exact: the first real frame behind tags, exact values
};

// The command's entry, called by the dispatcher for MP3TOWAV, MP32WAV and MP3WAV.
void ParseMp3ToWavArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count);
// Resolves the input name and the output directory and runs the conversion. A name or
// target whose native bytes are known is looked up by them, never by its display form.
void ResolveConversionTarget(ConversionRequest& request);
