// A panel drawn where an earlier panel of its kind stood copies that panel's frame and
// labels: the screen, cursor, colours and counters must be those of the panel drawn alone,
// whatever panels came before, and the cells the panel never draws keep what they held.
#include "mpeg/panel_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "mpeg/frame_header.h"
#include "mpeg/header_panel.h"
#include "mpeg/mpeg_test_files.h"
#include "platform/console.h"
#include "startup/globals.h"

namespace {

using test_support::ColourRow;
using test_support::ScreenRow;

constexpr std::uint32_t kJointStereo128kHeader = 0xFFFB9064;  // 128 kbit/s, 44100 Hz, joint stereo
constexpr std::uint32_t kMpeg25Mono = 0xFFE340C4;             // 32 kbit/s, 11025 Hz, mono

class PanelPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadMpegTables();
    platform::ResetConsoleForTest();
    ForgetPanelPicturesForTest();
  }
  void TearDown() override {
    platform::ResetConsoleForTest();
    ForgetPanelPicturesForTest();
  }

  static void ShowDecoded(std::uint32_t header, std::uint64_t dataLength, int row, int bg) {
    MpegHeaderInfo info;
    info.dataLength = dataLength;
    DecodeHeaderFields(header, info);
    platform::GotoRowCol(row, 1);
    platform::SetColors(7, bg);
    ShowHeaderPanel(info);
  }
  static void ShowInvalid(int row, int bg) {
    platform::GotoRowCol(row, 1);
    platform::SetColors(7, bg);
    ShowInvalidHeaderPanel();
  }
  // Columns 40 and 80 lie between and beside the cells: no panel draws them.
  static void MarkUndrawnColumns() {
    platform::SetColors(13, 5);
    for (int row = 1; row <= 25; ++row) {
      platform::GotoRowCol(row, 40);
      platform::Print("#");
      platform::GotoRowCol(row, 80);
      platform::Print("#");
    }
  }
};

TEST_F(PanelPictureTest, LaterPanelsAreThePanelDrawnAlone) {
  // Rows 7 to 18 of the 128 kbit/s joint-stereo 4,180,000-byte file (cursor on row 8), with columns
  // 40 and 80 marked.
  const char* const expected[] = {
      "┌─────────────────────────────────────────────────────────────────────────────┐#",
      "│Valid        : Yes                    #Emphasis     : No                     │#",
      "│BitRate      : 128000 Bits/Sec        #CRC          : No                     │#",
      "│Layer        : 3                      #Frequency    : 44,100 Khz.            │#",
      "│MPEG         : 1                      #Aural        : Stereo                 │#",
      "│Padding      : 0                      #Channels     : 2                      │#",
      "│Extension    : 0                      #Frame Size   : 414                    │#",
      "│Mode         : 1                      #Frames       : 10000                  │#",
      "│ModeExt      : 2                      #TAGs         : No                     │#",
      "│Copyright    : No                     #Lenght       : 00:04:21.250           │#",
      "│Original     : Yes                    #Compression  : 11.025                 │#",
      "└─────────────────────────────────────────────────────────────────────────────┘#",
  };
  struct Scenario {
    const char* why;
    void (*before)();
  };
  const Scenario scenarios[] = {
      {"alone", [] {}},
      {"after another valid panel", [] { ShowDecoded(kMpeg25Mono, 4000, 8, 0); }},
      {"after an invalid panel", [] { ShowInvalid(8, 0); }},
      {"after panels elsewhere and on another background",
       [] {
         ShowDecoded(kMpeg25Mono, 4000, 8, 0);
         ShowDecoded(kMpeg25Mono, 4000, 8, 2);
         ShowDecoded(kMpeg25Mono, 4000, 10, 0);
       }},
      {"after the same panel", [] { ShowDecoded(kJointStereo128kHeader, 4180000, 8, 0); }},
      // The second MPEG 2.5 panel is a copy too ("2.5" in MPEG): the shorter "1" after it must
      // be padded over what the copies left, not only over the panel drawn in full.
      {"after two copies with a longer value",
       [] {
         ShowDecoded(kMpeg25Mono, 4000, 8, 0);
         ShowDecoded(kMpeg25Mono, 4000, 8, 0);
         ShowDecoded(kMpeg25Mono, 4000, 8, 0);
       }},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.why);
    platform::ResetConsoleForTest();
    ForgetPanelPicturesForTest();
    scenario.before();
    platform::ResetConsoleForTest();
    MarkUndrawnColumns();
    panelRow = 0;
    panelTopRow = 0;
    panelCellCount = 0;
    ShowDecoded(kJointStereo128kHeader, 4180000, 8, 0);
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE("row " + std::to_string(7 + i));
      EXPECT_EQ(ScreenRow(7 + i), expected[i]);
    }
    EXPECT_EQ(ScreenRow(6), std::string(39, ' ') + "#" + std::string(39, ' ') + "#");
    // Foreground: bright left and top edges, grey right and bottom edges; light cyan labels,
    // light red " : ", yellow values; background blue on even rows, brown on odd ones.
    const std::string cellFg = "BBBBBBBBBBBBCCCEEEEEEEEEEEEEEEEEEEEEEE";
    EXPECT_EQ(ColourRow(7, false), std::string(78, 'F') + "7D");
    EXPECT_EQ(ColourRow(7, true), std::string(79, '0') + "5");
    EXPECT_EQ(ColourRow(12, false), "F" + cellFg + "D" + cellFg + "7D");
    EXPECT_EQ(ColourRow(12, true), "0" + std::string(38, '1') + "5" + std::string(38, '1') + "05");
    EXPECT_EQ(ColourRow(13, true), "0" + std::string(38, '6') + "5" + std::string(38, '6') + "05");
    EXPECT_EQ(ColourRow(18, false), "F" + std::string(78, '7') + "D");
    EXPECT_EQ(platform::CursorRow(), 18);
    EXPECT_EQ(platform::CursorColumn(), 1);
    EXPECT_EQ(platform::Screen().fg, 7);
    EXPECT_EQ(platform::Screen().bg, 0);
    EXPECT_EQ(panelTopRow, 8);
    EXPECT_EQ(panelRow, 18);
    EXPECT_EQ(panelCellCount, 20);
  }
}

TEST_F(PanelPictureTest, TheFrameKeepsEachCallersBackground) {
  for (int bg : {0, 2, 0, 4, 4}) {
    SCOPED_TRACE("background " + std::to_string(bg));
    platform::ResetConsoleForTest();
    ShowInvalid(8, bg);
    const char digit = static_cast<char>('0' + bg);
    EXPECT_EQ(ColourRow(7, true), std::string(79, digit) + "0");
    EXPECT_EQ(ColourRow(9, true).substr(0, 2), std::string(1, digit) + "6");
    EXPECT_EQ(ScreenRow(9),
              "│Invalid      : Invalid                 Invalid      : Invalid                │ ");
  }
}

}  // namespace
