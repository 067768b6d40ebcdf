#pragma once
// The program's entry: the start-up sequence and every global table and text it fills.

#include <array>
#include <cstdint>
#include <string>

inline constexpr int kArgumentSlots = 101;  // indexes 0..100
using ArgumentList = std::array<std::string, kArgumentSlots>;

extern std::string VersionText;   // "Sorbatix 0.75 " + CP437 E1h + "eta"
extern std::string BuildDate;     // "Wed 11 Mar 1998"
extern std::string MakerNotice;   // setting: the notice at the right of the header
extern std::string HomePageLine;  // setting: home-page label and address

extern std::int16_t BitrateTable[2][3][16];  // [versionIndex][layer - 1][index], kbit/s
extern std::int32_t SampleRateTable[7];      // Hz
extern std::string ChannelModeNames[4];
extern std::string DayNames[8];     // 1..7, Mon..Sun
extern std::string MonthNames[13];  // 1..12
extern std::string CollatingSequence;    // 256 weights
extern std::string NumberFormatSymbols;  // fill, currency, thousands, decimal
extern std::int16_t CopyBlockSize;       // 16384

extern ArgumentList Arguments;
extern ArgumentList ArgumentMarks;
extern std::int16_t ArgumentCount;

// Fills BitrateTable, SampleRateTable and ChannelModeNames.
void LoadMpegTables();
bool IsWindowsHost();
std::string GetCollatingSequence();
std::string GetNumberFormatSymbols();

// Runs the whole program on the host's argument vector and returns its exit code; every
// way out (usage, fatal error, signal-free end) comes back here.
int RunProgram(int argc, char** argv);
