#include "entry/start_up.h"

#include "entry/dispatch.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "startup/command_line.h"
#include "startup/console_helpers.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "usage/usage.h"

namespace {

constexpr char kCommandSeparators[] = " /-";

// The state a fresh process starts with, so that every run (and every test run) begins alike.
void ResetRunState() {
  Arguments = {};
  ArgumentMarks = {};
  ArgumentCount = 0;
  AnimationDelayUnit = 0;
  CurrentNumberSymbols = "*$,.";
}

std::string WithoutLeadingBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

[[noreturn]] void RunSequence(const CommandTailSource& readCommandTail) {
  FillGlobalTables();
  platform::ClearScreen();
  platform::Print("Initializing...");
  if (!IsWindowsHost()) {
    platform::PrintLine("Error");
    platform::PrintLine();
    platform::PrintLine("Sorry, this software needs Windows95 to run.");
    platform::ExitProgram(255);
  }
  SplitArguments(WithoutLeadingBlanks(readCommandTail()), kCommandSeparators, ArgumentMarks,
                 Arguments, ArgumentCount);
  platform::PrintLine("...");
  if (ArgumentCount == 1) {
    ShowUsage("", "");
  }
  DispatchCommand(ArgumentMarks, Arguments, ArgumentCount);
  platform::ExitProgram(0);
}

}  // namespace

int RunStartup(const CommandTailSource& readCommandTail) {
  ResetRunState();
  try {
    RunSequence(readCommandTail);
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
}

int RunProgram(int argc, char** argv) {
  // The guard hands the terminal back on every way out, an unexpected exception included.
  const platform::ConsoleGuard console;
  return RunStartup([argc, argv] { return platform::BuildCommandTail(argc, argv); });
}
