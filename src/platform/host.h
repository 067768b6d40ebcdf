#pragma once
// Facts about the host: the start-up's host check, country symbols, collating sequence,
// the program's own path, the command line's words, the terminal number and the toolchain.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when the current directory's file system accepts names of 255 bytes.
bool HostHasLongNames();
// Fill "*", the currency symbol's first character, the thousands and the decimal
// separator of the C library's locale, in CP437; "*$,." when the locale has no grouping.
std::string HostNumberSymbols();
// The four symbols from a locale's UTF-8 texts: "*", the first character of each in CP437,
// a blank for one CP437 cannot show; "*$,." when thousands is empty.
std::string NumberSymbolsFrom(std::string_view currency, std::string_view thousands,
                              std::string_view decimal);
// 256 weights: letters as their unaccented capitals, every other byte its own value.
std::string HostCollatingSequence();
// The resolved path of the running executable in display (CP437) form.
std::string ExecutablePath();
// One argument of the argument vector as one word of the command line, whatever it holds.
struct CommandArgument {
  std::string mark;    // " " a plain word, "-" a switch; for the command word "" or the last
                       // of the blanks, "/" and "-" it begins with
  std::string word;    // the argument in CP437, a switch's without the "-" it begins with
  std::string native;  // the same part of the argument, its bytes as the host gave them
};
// The words of the argument vector, argv[1] on, in order. An empty argument, and after the
// command word one of hyphens alone ("--"), gives no word; "-" alone is a plain word.
std::vector<CommandArgument> CommandArguments(int argc, char** argv);
// N of /dev/pts/N or /dev/ttyN on standard input/output, 0 without a terminal.
std::uint16_t TerminalNumber();
// N of a terminal device name "/dev/pts/N" or "/dev/ttyN", 0 for any other name.
std::uint16_t TerminalNumberOf(std::string_view deviceName);
// The compiler's own name and version.
std::string ToolchainText();

// Test seams.
void SetHostCheckForTest(bool (*hostHasLongNames)());
void SetNumberSymbolsForTest(const std::string& symbols);  // "" restores the host's

}  // namespace platform
