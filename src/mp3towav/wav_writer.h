#pragma once
// The WAV Layer III writer: one MPEG audio file wrapped, unchanged, in a RIFF WAVE file.

#include <cstdint>
#include <string>

#include "mp3towav/wav_layer3_layout.h"

// The temporary name in the output directory, replaced by the output name at the end.
inline constexpr const char* kTemporaryWavName = "Quirn.wav";

// Converts inputName (long form, no wildcards; ".mp3" added when no file of that name
// exists) into a .wav of the same name in outputDirectory ("" or ending in "/"). The native
// forms, when given, name the input and the output directory exactly (as typed); without
// them the long forms are looked up. A missing, self-replacing or too large input, or one of
// MPEG Layer I or II, ends the program through the MP3TOWAV usage screen; an invalid header
// converts nothing, leaves an existing output untouched and ends the program with exit code
// 2; file errors are fatal, and an existing output stays untouched until the one final
// rename. With exactAnalysis = 1 the format chunk takes the values of
// AnalyzeFrameHeaderExact. ID3v2 tags in front go into the "id3 " chunk (wav_layer3_layout.h).
void ConvertMp3ToWav(const std::string& inputName, const std::string& outputDirectory,
                     std::int16_t exactAnalysis = 0, const std::string& inputNative = "",
                     const std::string& outputDirectoryNative = "");

// One bar line at (row, column): width cells of full and half blocks for value of maximum,
// in light cyan on cyan; nothing when maximum is 0. Leaves yellow on blue.
void DrawProgressBar(std::int16_t column, std::int16_t row, std::int64_t value,
                     std::int64_t maximum, std::int16_t width);

// Rows 3 to 6: the input's and the output's directory and name (long forms).
void ShowConversionNames(const std::string& inputName, const std::string& outputName);
