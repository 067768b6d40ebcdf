#pragma once
// The one way out of the program: an exception that unwinds to main with the exit code.

#include <string_view>

namespace platform {

struct ProgramExit {
  int code = 0;
};

// Unwinds to main, which finishes the console and returns code.
[[noreturn]] void ExitProgram(int code);

// Flushes the screen, restores the terminal, writes
// "Sorbatix: fatal error: <what> '<path>': <reason>" to standard error and exits with 1;
// with forPath (a temporary file's output) "... '<path>' for '<forPath>': <reason>".
// path and forPath are CP437 (display form); reason is strerror(errorNumber).
[[noreturn]] void FatalError(std::string_view what, std::string_view path, int errorNumber,
                             std::string_view forPath = {});

// A rule of the program's own broken (a fault of the program, never of its input or its host,
// as the order in which a walk takes its directories): flushes the screen, restores the
// terminal, writes "Sorbatix: internal error: <rule>" to standard error and exits with 1.
[[noreturn]] void InternalError(std::string_view rule);

// The name standard output goes by in reports.
inline constexpr std::string_view kStandardOutputName = "standard output";

// Ends the program after a failed write to standard output (errorNumber): quietly when its
// reader has gone (EPIPE: dies of SIGPIPE unless that is ignored, then exit status 1),
// otherwise through the fatal error report.
[[noreturn]] void StandardOutputFailed(int errorNumber);
// The exit code for a program that ended with code, once the console is finished: 1 when
// the screen could not be written to standard output, reported on standard error unless
// the reader had gone; code otherwise.
int ExitCodeAfterScreenWrites(int code);

}  // namespace platform
