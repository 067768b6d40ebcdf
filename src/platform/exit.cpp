#include "platform/exit.h"

#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/posix/terminal_io.h"

namespace platform {

void ExitProgram(int code) { throw ProgramExit{code}; }

void FatalError(std::string_view what, std::string_view path, int errorNumber,
                std::string_view forPath) {
  FlushConsole();
  ConsoleFinish();
  std::string message = "Sorbatix: fatal error: ";
  message += Utf8FromCp437(what);
  message += " '";
  message += Utf8FromCp437(path);
  if (!forPath.empty()) {
    message += "' for '";
    message += Utf8FromCp437(forPath);
  }
  message += "': ";
  message += std::strerror(errorNumber);
  message += "\n";
  posix::WriteToStandardError(message);
  ExitProgram(1);
}

}  // namespace platform
