// The header panel on the virtual screen: golden pictures of text and colours, cell
// positions, cuts and every value format.
#include "mpeg/header_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "mpeg/frame_header.h"
#include "mpeg/mpeg_test_files.h"
#include "mpeg/panel_picture.h"
#include "platform/console.h"
#include "startup/globals.h"

namespace {

using test_support::ColourRow;
using test_support::Repeat;
using test_support::ScreenRow;

// Draws the MPEG header panel on an in-memory console and compares the resulting cells with
// expected text and colours. Most tests go through ShowDecoded, which turns a raw 32-bit header
// and a data length into an MpegHeaderInfo and draws it; others call the cell writer or the
// invalid form directly. The first ShowHeaderField call draws the frame and sets the global
// counters panelTopRow, panelRow and panelCellCount, and later calls place their cells from those
// counters, so the order of calls matters. The cursor row chosen beforehand becomes the first cell
// row, with the frame's top edge one row above it.
class HeaderPanelTest : public ::testing::Test {
 protected:
  // The console and the remembered panel pictures outlive a fixture object, so both are cleared
  // before a test; otherwise a panel could reuse the frame and labels of one drawn by an earlier
  // test.
  void SetUp() override {
    LoadMpegTables();
    platform::ResetConsoleForTest();
    ForgetPanelPicturesForTest();
  }

  // Decodes header over dataLength bytes and draws its panel with the cursor on row.
  void ShowDecoded(std::uint32_t header, std::uint64_t dataLength, int row = 8) {
    MpegHeaderInfo info;
    // The length is not in the header, yet frame count and playing time depend on it, so it has to
    // be in place before the fields are decoded.
    info.dataLength = dataLength;
    DecodeHeaderFields(header, info);
    platform::GotoRowCol(row, 1);
    ShowHeaderPanel(info);
  }

  // The 23-character value of the cell whose label starts at (row, column).
  std::string ValueAt(int row, int column) {
    // column counts from 1 and the string from 0; the further 15 skips the 12-character label and
    // " : ". For column 41 the value starts at index 55. RowBytes holds one byte per cell, so cell
    // positions work as string offsets.
    return test_support::RowBytes(row).substr(column - 1 + 15, 23);
  }
};

// The numbers agree with each other: 4,180,000 * 8 / 128,000 is 261.25 seconds, or 00:04:21.250;
// 10,000 frames make 418 bytes each, four more than the Frame Size shown; and 44,100 * 16 * 2 /
// 128,000 gives the compression 11.025.
TEST_F(HeaderPanelTest, JointStereo128kFileOf4180000BytesText) {
  ShowDecoded(0xFFFB9064, 4180000);
  const char* const expected[] = {
      "┌─────────────────────────────────────────────────────────────────────────────┐ ",
      "│Valid        : Yes                     Emphasis     : No                     │ ",
      "│BitRate      : 128000 Bits/Sec         CRC          : No                     │ ",
      "│Layer        : 3                       Frequency    : 44,100 Khz.            │ ",
      "│MPEG         : 1                       Aural        : Stereo                 │ ",
      "│Padding      : 0                       Channels     : 2                      │ ",
      "│Extension    : 0                       Frame Size   : 414                    │ ",
      "│Mode         : 1                       Frames       : 10000                  │ ",
      "│ModeExt      : 2                       TAGs         : No                     │ ",
      "│Copyright    : No                      Lenght       : 00:04:21.250           │ ",
      "│Original     : Yes                     Compression  : 11.025                 │ ",
      "└─────────────────────────────────────────────────────────────────────────────┘ ",
  };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE("row " + std::to_string(7 + i));
    EXPECT_EQ(ScreenRow(7 + i), expected[i]);
  }
  // The frame covers rows 7 to 18, so the rows just outside it must stay blank.
  EXPECT_EQ(ScreenRow(6), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(19), std::string(80, ' '));
}

TEST_F(HeaderPanelTest, JointStereo128kFileOf4180000BytesColours) {
  ShowDecoded(0xFFFB9064, 4180000);
  // Foreground: bright left and top edges, grey right and bottom edges; light cyan labels,
  // light red " : ", yellow values. Background: blue on even rows, brown on odd ones.
  const std::string cellFg = "BBBBBBBBBBBBCCCEEEEEEEEEEEEEEEEEEEEEEE";
  const std::string topFg = std::string(78, 'F') + "77";
  // One left edge, 38 cell columns, the undrawn column 40, 38 more cell columns, then the right
  // edge and the undrawn column 80: 80 in total. The undrawn columns show 7 because that is the
  // colour the reset console left there.
  const std::string middleFg = "F" + cellFg + "7" + cellFg + "77";
  const std::string sevens(79, '7');
  const std::string bottomFg = "F" + sevens;
  const std::string evenBg = "0" + std::string(38, '1') + "0" + std::string(38, '1') + "00";
  const std::string oddBg = "0" + std::string(38, '6') + "0" + std::string(38, '6') + "00";
  EXPECT_EQ(ColourRow(7, false), topFg);
  EXPECT_EQ(ColourRow(7, true), std::string(80, '0'));
  for (int row = 8; row <= 17; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(ColourRow(row, false), middleFg);
    EXPECT_EQ(ColourRow(row, true), row % 2 == 0 ? evenBg : oddBg);
  }
  EXPECT_EQ(ColourRow(18, false), bottomFg);
  EXPECT_EQ(ColourRow(18, true), std::string(80, '0'));
  // The cell writer leaves light grey on black behind it.
  EXPECT_EQ(platform::Screen().fg, 7);
  EXPECT_EQ(platform::Screen().bg, 0);
}

TEST_F(HeaderPanelTest, FrameKeepsTheCallersBackgroundAndPositions) {
  platform::SetColors(7, 1);
  platform::GotoRowCol(6, 1);  // LIST's place: frame on rows 5 to 16
  // This call draws the frame and sets the counters without writing a cell, which is why
  // panelCellCount is still 0 afterwards.
  ShowHeaderField("", "");
  EXPECT_EQ(panelTopRow, 6);
  EXPECT_EQ(panelRow, 6);
  EXPECT_EQ(panelCellCount, 0);
  // The frame takes the background 1 set above across columns 1 to 79; column 80 is outside it and
  // stays black.
  EXPECT_EQ(ColourRow(5, true), std::string(79, '1') + "0");
  // Six bytes are two cells here, because each box character takes three bytes in UTF-8.
  EXPECT_EQ(ScreenRow(16).substr(0, 6), "└─");
  // A cell stores the code page 437 byte, 0xB3 for the vertical bar, not the UTF-8 text that
  // ScreenRow returns.
  EXPECT_EQ(platform::CellAt(platform::Screen(), 10, 79).ch, 0xB3);
  EXPECT_EQ(platform::CellAt(platform::Screen(), 10, 40).ch, ' ');  // the inside is not drawn
  EXPECT_EQ(platform::CursorRow(), 17);
  EXPECT_EQ(platform::CursorColumn(), 1);
}

// Cell n lands on row 7 + (n - 1) % 10, in the left column up to 10 and in the right one after
// that, so L11 is back on row 7 beside L1.
TEST_F(HeaderPanelTest, CellsFillTwoColumnsOfTenAndAlternateBackgrounds) {
  platform::GotoRowCol(7, 1);  // an odd first row starts brown
  ShowHeaderField("", "");
  for (int cell = 1; cell <= 20; ++cell) {
    const std::string number = std::to_string(cell);
    ShowHeaderField("L" + number, "V");
  }
  EXPECT_EQ(test_support::RowBytes(7).substr(1, 4), "L1  ");
  EXPECT_EQ(test_support::RowBytes(16).substr(1, 4), "L10 ");
  EXPECT_EQ(test_support::RowBytes(7).substr(40, 4), "L11 ");
  EXPECT_EQ(test_support::RowBytes(16).substr(40, 4), "L20 ");
  // The background follows the screen row, not the cell number: the first cell is brown here on
  // row 7 but blue when a panel starts on row 8.
  EXPECT_EQ(platform::CellAt(platform::Screen(), 7, 2).bg, 6);
  EXPECT_EQ(platform::CellAt(platform::Screen(), 8, 2).bg, 1);
  EXPECT_EQ(platform::CellAt(platform::Screen(), 7, 78).bg, 6);
  EXPECT_EQ(panelCellCount, 20);
  // A cell without a new frame goes on from the counters: below the right column.
  ShowHeaderField("L21", "V");
  // The row counter has moved one past L20 on row 16, and nothing wraps or resets it until another
  // frame is drawn.
  EXPECT_EQ(test_support::RowBytes(17).substr(40, 4), "L21 ");
}

TEST_F(HeaderPanelTest, LabelsAndValuesAreCutOrPadded) {
  platform::GotoRowCol(8, 1);
  ShowHeaderField("", "");
  ShowHeaderField("ABCDEFGHIJKLMNOP", "123456789012345678901234567890");
  ShowHeaderField("X", "");
  // The 16-character label is cut to 12 and the 30-character value to 23, so a cell never grows
  // beyond its 38 columns into the edge or the neighbouring cell.
  EXPECT_EQ(test_support::RowBytes(8).substr(1, 38), "ABCDEFGHIJKL : 12345678901234567890123");
  const std::string labelBlanks(11, ' ');
  const std::string valueBlanks(23, ' ');
  EXPECT_EQ(test_support::RowBytes(9).substr(1, 38), "X" + labelBlanks + " : " + valueBlanks);
}

// Zero alone among these inputs gives No; larger codes and negative numbers count as Yes, which is
// how emphasis code 3 comes out as Yes in the panel.
TEST_F(HeaderPanelTest, YesNoText) {
  EXPECT_EQ(YesNoText(0), "No");
  EXPECT_EQ(YesNoText(1), "Yes");
  EXPECT_EQ(YesNoText(2), "Yes");
  EXPECT_EQ(YesNoText(3), "Yes");
  EXPECT_EQ(YesNoText(-1), "Yes");
}

// One header, the cell to look at and its expected value. row and column locate the label, while
// value must include the trailing blanks, since ValueAt returns all 23 characters.
struct FormatRow {
  const char* why;
  std::uint32_t header;
  std::uint64_t dataLength;
  int row;     // 8..17
  int column;  // 2 or 41
  const char* value;
};

// Worked cases: 4,000 bytes at 32,000 bits per second last one second, 11,025 * 16 / 32,000 gives
// the mono compression 5.5125, and 20,900 bytes in frames of 209 make 100. The reserved-layer
// header has no usable bit rate, so its size, time and compression show the fixed fallbacks -1,
// 00:00:00.000 and 0.
TEST_F(HeaderPanelTest, ValueFormats) {
  // clang-format off
  const FormatRow rows[] = {
    {"bit rate in bits per second",   0xFFFB9064, 4180000,  9,  2, "128000 Bits/Sec        "},
    {"MPEG 2.5 shown as 2.5",          0xFFE340C4,    4000, 11,  2, "2.5                    "},
    {"MPEG-2 shown as 2",              0xFFF380C4,   20900, 11,  2, "2                      "},
    {"11025 Hz grouped",               0xFFE340C4,    4000, 10, 41, "11,025 Khz.            "},
    {"48000 Hz grouped",               0xFFFDA444,   24000, 10, 41, "48,000 Khz.            "},
    {"mono named",                     0xFFE340C4,    4000, 11, 41, "Mono                   "},
    {"Layer II joint stereo",          0xFFFDA444,   24000, 11, 41, "Joint Stereo           "},
    {"Layer III joint named Stereo",   0xFFFB9064, 4180000, 11, 41, "Stereo                 "},
    {"dual channel",                   0xFFFB90B4,     416, 11, 41, "Dual Channel           "},
    {"emphasis code 3 is Yes",         0xFFFB916B, 4180000,  8, 41, "Yes                    "},
    {"CRC Yes",                        0xFFFA9064, 4180000,  9, 41, "Yes                    "},
    {"copyright Yes",                  0xFFFB916B, 4180000, 16,  2, "Yes                    "},
    {"reserved layer shows 4",         0xFFF99064,    4000, 10,  2, "4                      "},
    {"unknown frame size shows -1",    0xFFF99064,    4000, 13, 41, "-1                     "},
    {"no bit rate",                    0xFFF99064,    4000,  9,  2, "0000 Bits/Sec          "},
    {"no playing time",                0xFFF99064,    4000, 16, 41, "00:00:00.000           "},
    {"no compression",                 0xFFF99064,    4000, 17, 41, "0                      "},
    {"MPEG 2.5 compression",           0xFFE340C4,    4000, 17, 41, "5.5125                 "},
    {"one second",                     0xFFE340C4,    4000, 16, 41, "00:00:01.000           "},
    {"frames: 20,900 bytes of 209",    0xFFF380C4,   20900, 14, 41, "100                    "},
    {"MPEG 2.5 code 1: 12000 Hz",      0xFFE344C4,    4000, 10, 41, "12,000 Khz.            "},
    {"MPEG 2.5 code 2: 8000 Hz",       0xFFE348C4,    4000, 10, 41, "8,000 Khz.             "},
  };
  // clang-format on
  for (const FormatRow& row : rows) {
    SCOPED_TRACE(row.why);
    platform::ResetConsoleForTest();
    ForgetPanelPicturesForTest();  // each value drawn in full, whatever row came before
    ShowDecoded(row.header, row.dataLength);
    EXPECT_EQ(ValueAt(row.row, row.column), row.value);
  }
}

TEST_F(HeaderPanelTest, InvalidFormGoldenText) {
  platform::GotoRowCol(8, 1);
  ShowInvalidHeaderPanel();
  // The first row is checked apart from the loop because its left cell keeps the Valid label with
  // the answer No; the other 19 cells are all alike.
  EXPECT_EQ(ScreenRow(8),
            "│Valid        : No                      Invalid      : Invalid                │ ");
  for (int row = 9; row <= 17; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(ScreenRow(row),
              "│Invalid      : Invalid                 Invalid      : Invalid                │ ");
  }
  EXPECT_EQ(ScreenRow(7).substr(0, 6), "┌─");
  EXPECT_EQ(ScreenRow(18).substr(0, 6), "└─");
  // The invalid form fills the same 20 cells as a decoded panel, so drawn in the same place it
  // leaves no old value showing.
  EXPECT_EQ(panelCellCount, 20);
}

}  // namespace
