/*
 * Ends the program by throwing ProgramExit, so destructors run on the way out. Each report flushes
 * the screen and finishes the console before writing to standard error, so its text follows the
 * screen output. The final exit code check returns its result instead of throwing.
 */
#include "platform/exit.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/posix/terminal_io.h"

namespace platform {

namespace {

std::string FatalErrorText(std::string_view what, std::string_view path, int errorNumber,
                           std::string_view forPath) {
  std::string message = "Sorbatix: fatal error: ";
  message += Utf8FromCp437(what);
  message += " '";
  message += Utf8FromCp437(path);
  // With "write", "a.tmp" and "a.out" the text reads: write 'a.tmp' for 'a.out': reason.
  if (!forPath.empty()) {
    message += "' for '";
    message += Utf8FromCp437(forPath);
  }
  message += "': ";
  message += std::strerror(errorNumber);
  message += "\n";
  return message;
}

}  // namespace

void ExitProgram(int code) { throw ProgramExit{code}; }

void FatalError(std::string_view what, std::string_view path, int errorNumber,
                std::string_view forPath) {
  FlushConsole();
  ConsoleFinish();
  posix::WriteToStandardError(FatalErrorText(what, path, errorNumber, forPath));
  ExitProgram(1);
}

void InternalError(std::string_view rule) {
  FlushConsole();
  ConsoleFinish();
  std::string message = "Sorbatix: internal error: ";
  message += rule;
  message += "\n";
  posix::WriteToStandardError(message);
  ExitProgram(1);
}

void StandardOutputFailed(int errorNumber) {
  // FatalError never returns, so only EPIPE reaches the steps below.
  if (errorNumber != EPIPE) {
    FatalError("write", kStandardOutputName, errorNumber);
  }
  FlushConsole();
  ConsoleFinish();
  posix::EndAsForClosedPipe();
  // Reached when SIGPIPE is ignored and the call above returns.
  ExitProgram(1);
}

int ExitCodeAfterScreenWrites(int code) {
  const int errorNumber = posix::ScreenWriteError();
  if (errorNumber == 0) {
    return code;
  }
  if (errorNumber == EPIPE) {
    posix::EndAsForClosedPipe();
    return 1;
  }
  // Builds the text directly because FatalError would finish the console again and throw.
  posix::WriteToStandardError(FatalErrorText("write", kStandardOutputName, errorNumber, {}));
  return 1;
}

}  // namespace platform
