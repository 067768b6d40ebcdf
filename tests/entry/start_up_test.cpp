// The start-up sequence: global tables and texts, the host check, the two ways on.

#include "entry/start_up.h"

#include <gtest/gtest.h>

#include <string>

#include "entry/entry_fixture.h"
#include "support/screen_picture.h"
#include "support/usage_screens.h"

namespace {

using StartUpTest = EntryTest;

// The tail is handed over as a function, so the test can count its calls and prove that a failed
// host check ends the run before the command line is looked at.
TEST_F(StartUpTest, FailingHostCheckPrintsThreeLinesAndExits255WithoutReadingTheTail) {
  platform::SetHostCheckForTest([] { return false; });
  int tailReads = 0;
  std::string transcript;
  platform::CaptureTranscriptForTest(&transcript);
  const int code = RunStartup([&tailReads] {
    ++tailReads;
    return std::string("LIST . x.lst");
  });
  // The cursor is checked before ConsoleFinish is called. Three printed lines leave it at the
  // start of row 4.
  const platform::TextScreen& screen = platform::Screen();
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 1);
  platform::ConsoleFinish();
  EXPECT_EQ(code, 255);
  EXPECT_EQ(tailReads, 0);
  EXPECT_EQ(transcript,
            "Initializing...Error\n"
            "\n"
            "Sorry, this software needs Windows95 to run.\n");
  EXPECT_EQ(ArgumentCount, 0) << "no argument is split";
}

TEST_F(StartUpTest, EmptyOrBlankTailShowsTheGeneralUsage) {
  for (const std::string tail : {"", "    "}) {
    SCOPED_TRACE("tail '" + tail + "'");
    platform::ResetConsoleForTest();
    int code = -1;
    const std::string transcript = TranscriptOfRun(tail, code);
    EXPECT_EQ(code, 0);
    // The count is 1 even without a word, so blanks alone add no argument.
    EXPECT_EQ(ArgumentCount, 1);
    EXPECT_EQ(transcript,
              kHeaderText + test_support::kGeneralScreenText + "\n" + kDistributionLine);
  }
}

TEST_F(StartUpTest, FillsTheGlobalTablesAndTexts) {
  platform::SetNumberSymbolsForTest("*\x9C.,");
  int code = -1;
  TranscriptOfRun("", code);
  // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
  // of "eta" is one.
  EXPECT_EQ(VersionText,
            "Sorbatix 0.75 \xE1"
            "eta");
  // With the dot in column 1, 18 characters fill columns 2 to 19 and the next dot lands on 20.
  EXPECT_EQ(VersionText.size(), 18u);
  EXPECT_EQ(BuildDate, "Wed 11 Mar 1998");
  // The closing dot is in column 80, so 31 characters take columns 49 to 79 and the dot before
  // them stands at 48.
  EXPECT_EQ((MakerNotice + " " + BuildDate).size(), 31u) << "so the header's dot is at 48";
  for (const std::string* text : {&VersionText, &BuildDate, &MakerNotice, &HomePageLine}) {
    EXPECT_NE(text->front(), ' ');
    EXPECT_NE(text->back(), ' ');
  }
  EXPECT_EQ(HomePageLine, "Sorbatix home page: http://sorbatix.test/");

  // Bit rates of ISO/IEC 11172-3 and 13818-3; index 0 and 15 hold 0.
  EXPECT_EQ(BitrateTable[0][2][15], 0);
  EXPECT_EQ(BitrateTable[1][0][0], 0);
  // The first index picks the standard in the order named above, the second is the layer less one,
  // and the third is the bit rate index of a frame header.
  EXPECT_EQ(BitrateTable[0][0][14], 448);
  EXPECT_EQ(BitrateTable[0][1][14], 384);
  EXPECT_EQ(BitrateTable[0][2][9], 128);
  EXPECT_EQ(BitrateTable[0][2][14], 320);
  EXPECT_EQ(BitrateTable[1][0][14], 256);
  EXPECT_EQ(BitrateTable[1][1][1], 8);
  EXPECT_EQ(BitrateTable[1][2][14], 160);
  const std::int32_t rates[] = {44100, 48000, 32000, 22050, 24000, 16000, 11025};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(SampleRateTable[i], rates[i]) << i;
  }
  EXPECT_EQ(ChannelModeNames[0], "Stereo");
  EXPECT_EQ(ChannelModeNames[1], "Joint Stereo");
  EXPECT_EQ(ChannelModeNames[2], "Dual Channel");
  EXPECT_EQ(ChannelModeNames[3], "Mono");
  // Both name tables count from 1, and joining the two ends checks them in one comparison.
  EXPECT_EQ(DayNames[1] + DayNames[7], "MonSun");
  EXPECT_EQ(MonthNames[1] + MonthNames[12], "JanDec");
  EXPECT_EQ(CopyBlockSize, 16384);
  EXPECT_EQ(CollatingSequence.size(), 256u);
  EXPECT_EQ(NumberFormatSymbols, "*\x9C.,");
  EXPECT_EQ(CurrentNumberSymbols, "*$,.") << "the country symbols are only installed by LIST";
}

TEST_F(StartUpTest, EveryRunStartsFromTheProgramStartState) {
  // These values play the leftovers of an earlier run. RunStartup has to put both globals back by
  // itself, or a second run in one process would inherit them.
  AnimationDelayUnit = 800;
  CurrentNumberSymbols = "*$.,";
  int code = -1;
  TranscriptOfRun("", code);
  EXPECT_EQ(AnimationDelayUnit, 0);
  EXPECT_EQ(CurrentNumberSymbols, "*$,.");
  EXPECT_EQ(platform::DelayTicksRequestedForTest(), 0u);
}

}  // namespace
