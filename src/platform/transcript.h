#pragma once
// The plain-text transcript of the screen for an output that is not a terminal: pure.

#include <string>

#include "platform/text_screen.h"

namespace platform {

// One row (1-based) as a UTF-8 line: trailing blanks removed, "\n" at its end.
std::string TranscriptLine(const TextScreen& screen, int row);

// The screen as it stands at a clear or at the end: when any of rows 3 to 25 holds a
// non-blank character, rows 1 through the last non-blank row as lines; otherwise "".
std::string TranscriptOfScreen(const TextScreen& screen);

}  // namespace platform
