/*
 * Defines the program's shared tables and texts and fills them at run time. Until FillGlobalTables
 * has run they are empty strings and zeros, so code that reads them, such as FormatLongDate with
 * its day and month names, must come later. The fixed contents are copied from the constants
 * below, while the collating sequence and number symbols are asked of the host.
 */
#include "startup/globals.h"

#include "platform/host.h"
#include "startup/version.h"

std::string VersionText;
std::string BuildDate;
std::string MakerNotice;
std::string HomePageLine;

std::int16_t BitrateTable[2][3][16] = {};
std::int32_t SampleRateTable[7] = {};
std::string ChannelModeNames[4];
std::string DayNames[8];
std::string MonthNames[13];
std::string CollatingSequence;
std::string NumberFormatSymbols;
std::int16_t CopyBlockSize = 0;

ArgumentList Arguments;
ArgumentList ArgumentMarks;
std::int16_t ArgumentCount = 0;

namespace {

// Fits the signed 16-bit CopyBlockSize; doubling it to 32768 would not.
constexpr std::int16_t kCopyBlockBytes = 16384;

// Index 0 (free format) and 15 (forbidden) hold 0 so that every entry is a number.
// clang-format off
constexpr std::int16_t kBitrates[2][3][16] = {
    {  // MPEG-1, ISO/IEC 11172-3
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},  // Layer I
        {0, 32, 48, 56,  64,  80,  96, 112, 128, 160, 192, 224, 256, 320, 384, 0},  // Layer II
        {0, 32, 40, 48,  56,  64,  80,  96, 112, 128, 160, 192, 224, 256, 320, 0},  // Layer III
    },
    {  // lower sampling frequencies, ISO/IEC 13818-3 (also MPEG 2.5)
        {0, 32, 48, 56,  64,  80,  96, 112, 128, 144, 160, 176, 192, 224, 256, 0},  // Layer I
        {0,  8, 16, 24,  32,  40,  48,  56,  64,  80,  96, 112, 128, 144, 160, 0},  // Layer II
        {0,  8, 16, 24,  32,  40,  48,  56,  64,  80,  96, 112, 128, 144, 160, 0},  // Layer III
    },
};
// clang-format on
constexpr std::int32_t kSampleRates[7] = {44100, 48000, 32000, 22050, 24000, 16000, 11025};
constexpr const char* kChannelModes[4] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
constexpr const char* kDays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

void SetProgramTexts() {
  // The literal is split after \xE1 because a hex escape takes every hex digit that follows, and
  // the "e" of "eta" is one.
  VersionText = std::string("Sorbatix ") + kSorbatixShortVersion +
                " \xE1"
                "eta";
  BuildDate = "Wed 11 Mar 1998";
  MakerNotice = "Sorbatix makers";
  HomePageLine = std::string("Sorbatix home page: ") + kMakerHomePage;
}

void CreateDateNames() {
  for (int i = 0; i < 7; ++i) {
    // Shifted by one so that WeekdayOf's 1 to 7 index directly: 3 gives "Wed". Entry 0 stays
    // empty.
    DayNames[i + 1] = kDays[i];
  }
  for (int i = 0; i < 12; ++i) {
    MonthNames[i + 1] = kMonths[i];
  }
}

void LoadMpegTables() {
  for (int version = 0; version < 2; ++version) {
    for (int layer = 0; layer < 3; ++layer) {
      for (int index = 0; index < 16; ++index) {
        // The layer index is one less than the layer number: [0][2][9] is MPEG-1 Layer III, 128
        // kbit/s.
        BitrateTable[version][layer][index] = kBitrates[version][layer][index];
      }
    }
  }
  for (int i = 0; i < 7; ++i) {
    SampleRateTable[i] = kSampleRates[i];
  }
  for (int i = 0; i < 4; ++i) {
    ChannelModeNames[i] = kChannelModes[i];
  }
}

// Decided by the host's support for long names, not by a system name.
bool IsWindowsHost() { return platform::HostHasLongNames(); }

std::string GetCollatingSequence() { return platform::HostCollatingSequence(); }

std::string GetNumberFormatSymbols() { return platform::HostNumberSymbols(); }

void FillGlobalTables() {
  SetProgramTexts();
  CreateDateNames();
  LoadMpegTables();
  CollatingSequence = GetCollatingSequence();
  // FormatNumber reads CurrentNumberSymbols, which this assignment leaves as it is.
  NumberFormatSymbols = GetNumberFormatSymbols();
  CopyBlockSize = kCopyBlockBytes;
}
