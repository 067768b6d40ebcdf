#pragma once
// The command-line tokenizer: words and the separator that stood before each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Splits text at the characters of separators (" " alone when empty) into words, storing
// the program path first; marks and words have the same bounds, whose size is the
// capacity. Sets count and returns it; surplus words are dropped.
std::int16_t SplitArguments(std::string_view text, std::string_view separators,
                            std::span<std::string> marks, std::span<std::string> words,
                            std::int16_t& count);

// The full path of the running program file.
std::string GetProgramPath();
