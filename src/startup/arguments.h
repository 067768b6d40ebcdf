#pragma once
// The argument list of the command line: index 0 the program, 1 the command word, then the
// command's parameters and switches.

#include <array>
#include <string>

inline constexpr int kArgumentSlots = 101;  // indexes 0..100
using ArgumentList = std::array<std::string, kArgumentSlots>;
