#pragma once
// Command dispatch: from the command word to the command's entry.

#include <cstdint>

#include "startup/arguments.h"

// Draws the screen header and runs the command named by word 1 (trimmed in place). A
// switch in its place gives the general usage; an unknown word gives it with the message
// "Unknown command X." (X as typed). natives are the words' bytes (kTailWordsHaveNoBytes for
// a command tail split as text), handed on to the command.
void DispatchCommand(ArgumentList& marks, ArgumentList& words, std::int16_t& count,
                     const ArgumentList& natives = kTailWordsHaveNoBytes);
