#pragma once
// The argument list of the command line: index 0 the program, 1 the command word, then the
// command's parameters and switches.

#include <array>
#include <string>

inline constexpr int kArgumentSlots = 101;  // indexes 0..100
using ArgumentList = std::array<std::string, kArgumentSlots>;
// Beside the words of the host's arguments, each word's bytes as the host gave them (a
// switch's without its "-"); all "" for words split from a command tail given as text, whose
// names are the words with their double quotes taken out.
inline const ArgumentList kTailWordsHaveNoBytes{};
