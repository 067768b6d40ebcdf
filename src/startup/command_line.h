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

// The native forms beside the words of a command line that SplitArguments gave (words and
// count) from the joined pieces of CommandTailArguments: a word that a piece gave on its own
// gets that argument's bytes, a switch's without the marks before its name; every other
// word gets "". Stops at the first word a piece alone would not give (an unclosed quote
// that ran into the next argument), so no word ever gets another argument's bytes.
void AssignNativeWords(const std::vector<platform::TailArgument>& pieces,
                       std::span<const std::string> words, std::int16_t count,
                       std::span<std::string> natives);
// True when native (host bytes) is the native form of word (CP437): the same text once it
// is in CP437, double quotes taken out of both.
bool IsNativeFormOf(std::string_view native, std::string_view word);

// The native form of words[index] as typed: ArgumentNatives[index] when it belongs to that
// word (the same text in CP437, double quotes aside), else "". Paths and names typed on the
// command line are used by these bytes; the CP437 word is for screens and listings.
std::string NativeArgument(const ArgumentList& words, int index);

// True for the words that ask for help, as command word or as switch: HELP, H and ? (upper).
bool IsHelpWord(std::string_view upper);
