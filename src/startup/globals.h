#pragma once
// Every global table and text the start-up fills, and the argument list it splits.

#include <cstdint>
#include <string>

#include "startup/arguments.h"

extern std::string VersionText;   // "Sorbatix 0.75 " + CP437 E1h + "eta"
extern std::string BuildDate;     // "Wed 11 Mar 1998"
extern std::string MakerNotice;   // setting: the notice at the right of the header
extern std::string HomePageLine;  // setting: home-page label and address

// Settings of the help screen: the maker's addresses and the host system's name.
inline constexpr char kMakerEmail[] = "team@sorbatix.test";
inline constexpr char kMakerHomePage[] = "http://sorbatix.test/";
inline constexpr char kHostSystemName[] = "Linux";

extern std::int16_t BitrateTable[2][3][16];  // [versionIndex][layer - 1][index], kbit/s
extern std::int32_t SampleRateTable[7];      // Hz
extern std::string ChannelModeNames[4];
extern std::string DayNames[8];          // 1..7, Mon..Sun
extern std::string MonthNames[13];       // 1..12
extern std::string CollatingSequence;    // 256 weights
extern std::string NumberFormatSymbols;  // fill, currency, thousands, decimal
extern std::int16_t CopyBlockSize;       // 16384

extern ArgumentList Arguments;
extern ArgumentList ArgumentMarks;
extern std::int16_t ArgumentCount;

// Sets VersionText, BuildDate, MakerNotice and HomePageLine.
void SetProgramTexts();
// Fills DayNames and MonthNames.
void CreateDateNames();
// Fills BitrateTable, SampleRateTable and ChannelModeNames.
void LoadMpegTables();
// Every global table and text of the start-up except the argument list, as the start-up
// sequence fills them (collating sequence and number symbols from the host).
void FillGlobalTables();
bool IsWindowsHost();
std::string GetCollatingSequence();
std::string GetNumberFormatSymbols();
