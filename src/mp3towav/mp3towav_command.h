#pragma once
// The MP3TOWAV command line: one file name and an optional -Target= directory.

#include <cstdint>
#include <string>

#include "startup/arguments.h"

struct ConversionRequest {
  std::string fileName;            // as typed (CP437), never cut; a tail's quotes removed
  std::string targetDirectory;     // as typed, a tail's quotes removed, "" when not given
  std::string fileNameNative;      // the file name's bytes as typed, "" when not known
  std::string targetNative;        // the target's bytes as typed, "" when not known
  std::int16_t exactAnalysis = 0;  // -Exact: the first real frame behind tags, exact values
};

// The command's entry, called by the dispatcher for MP3TOWAV, MP32WAV and MP3WAV.
// natives are the words' bytes (kTailWordsHaveNoBytes for words split from a tail): a name or
// target with bytes is the name they are, double quotes and all.
void ParseMp3ToWavArguments(ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                            const ArgumentList& natives = kTailWordsHaveNoBytes);
// Resolves the input name and the output directory and runs the conversion. A name or
// target whose native bytes are known is looked up by them, never by its display form.
void ResolveConversionTarget(ConversionRequest& request);
