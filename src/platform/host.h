#pragma once
// Facts about the host: the start-up's host check, country symbols, collating sequence,
// the program's own path, the command tail, the terminal number and the toolchain.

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
// One argument of the argument vector as the command tail carries it.
struct TailArgument {
  std::string text;    // its piece of the tail (CP437): a blank before it from the second
                       // argument on, quotes where the tail rules put them
  std::string native;  // the argument's bytes as the host gave them
};
// The pieces of the command tail, argv[1] on, in order; joined they are BuildCommandTail.
std::vector<TailArgument> CommandTailArguments(int argc, char** argv);
// The command tail rebuilt from the argument vector (argv[1] on), in CP437, so that
// each argument arrives as exactly one word of SplitArguments.
std::string BuildCommandTail(int argc, char** argv);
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
