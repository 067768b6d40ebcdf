#pragma once
// The command-line tokenizer: words and the separator that stood before each.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "startup/arguments.h"

// Splits text at the characters of separators (" " alone when empty) into words, storing
// the program path first; marks and words have the same bounds, whose size is the
// capacity. Sets count and returns it; surplus words are dropped.
std::int16_t SplitArguments(std::string_view text, std::string_view separators,
                            std::span<std::string> marks, std::span<std::string> words,
                            std::int16_t& count);

// The full path of the running program file.
std::string GetProgramPath();

// The argument list of the host's argument vector (CommandArguments): word 0 the program
// path, then each argument as the one word it is, with its mark and, in natives, its bytes
// (a switch's without its "-"). Nothing is split and no quote is taken out: a `"` is a
// character of the word. Sets count and returns it; surplus words are dropped, as
// SplitArguments drops them.
std::int16_t TakeArguments(const std::vector<platform::CommandArgument>& arguments,
                           ArgumentList& marks, ArgumentList& words, ArgumentList& natives,
                           std::int16_t& count);

// The name (CP437) a plain word or a switch value stands for: the word as it is when it came
// from the host's argument (its native bytes known, not empty), else the word split from a
// command tail with its double quotes taken out.
std::string NameOfWord(std::string_view word, std::string_view native);

// True for the words that ask for help, as command word or as switch: HELP, H and ? (upper).
bool IsHelpWord(std::string_view upper);
