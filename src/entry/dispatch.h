#pragma once
// Command dispatch: from the command word to the command's entry.

#include <cstdint>

#include "startup/arguments.h"

// Draws the screen header and runs the command named by word 1 (trimmed in place).
void DispatchCommand(ArgumentList& marks, ArgumentList& words, std::int16_t& count);
