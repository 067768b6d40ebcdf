#pragma once
// The usage screens: the one channel for command-line errors; never returns.

#include <string>

// Prints the screen of topic ("MP3TOWAV", "LIST", "HELP", anything else: general), the
// message when not empty, the distribution line, and ends the program: with exit code 0
// when the usage was asked for (no message), 2 when a message tells what was refused.
[[noreturn]] void ShowUsage(const std::string& topic, const std::string& message);

// The help text of topic "HELP" (its 18 lines) from the cursor on; ends in colours 7 on 0.
void PrintHelpText();
