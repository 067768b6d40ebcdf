#pragma once
// The framed 79 x 12 panel that shows one decoded frame header in 20 label/value cells.

#include <cstdint>
#include <string>

#include "mpeg/frame_header.h"

// Row of the next cell, row of the first cell, cells written since the frame was drawn.
extern std::int16_t panelRow;
extern std::int16_t panelTopRow;
extern std::int16_t panelCellCount;

// An empty label draws the frame from the row above the cursor down (12 rows, columns 1 to
// 79) and starts a new panel; any other label writes the next cell: the label cut or padded
// to 12, " : ", the value cut or padded to 23, at column 2 (cells 1-10) or 41 (cells 11-20).
void ShowHeaderField(const std::string& label, const std::string& value);
// "No" for 0, "Yes" for any other value.
std::string YesNoText(std::int16_t flag);

// The frame and the 20 cells of a valid header, starting at the cursor's row.
void ShowHeaderPanel(const MpegHeaderInfo& info);
// The frame, "Valid" : "No" and 19 cells "Invalid" : "Invalid".
void ShowInvalidHeaderPanel();
