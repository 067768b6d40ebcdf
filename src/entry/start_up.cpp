#include "entry/start_up.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "entry/dispatch.h"
#include "listing/list_command.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "startup/command_line.h"
#include "startup/console_helpers.h"
#include "startup/globals.h"
#include "startup/number_format.h"
#include "startup/version.h"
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

// The command line as the start-up reads it: a tail given as text, split by the tokenizer,
// or the words of the host's argument vector, each argument one word with its bytes.
struct CommandLineText {
  bool fromArguments = false;
  std::string tail;
  std::vector<platform::CommandArgument> arguments;
};
using CommandLineSource = std::function<CommandLineText()>;

[[noreturn]] void RunSequence(const CommandLineSource& readCommandLine) {
  FillGlobalTables();
  platform::ClearScreen();
  platform::Print("Initializing...");
  if (!IsWindowsHost()) {
    platform::PrintLine("Error");
    platform::PrintLine();
    platform::PrintLine("Sorry, this software needs Windows95 to run.");
    platform::ExitProgram(255);
  }
  const CommandLineText commandLine = readCommandLine();
  ArgumentList natives;  // the words' bytes, for the words of an argument vector
  if (commandLine.fromArguments) {
    TakeArguments(commandLine.arguments, ArgumentMarks, Arguments, natives, ArgumentCount);
  } else {
    SplitArguments(WithoutLeadingBlanks(commandLine.tail), kCommandSeparators, ArgumentMarks,
                   Arguments, ArgumentCount);
  }
  platform::PrintLine("...");
  if (ArgumentCount == 1) {
    ShowUsage("", "");
  }
  DispatchCommand(ArgumentMarks, Arguments, ArgumentCount, natives);
  platform::ExitProgram(0);
}

// Where the screens go: away from standard output when the command line lists to "-".
platform::ScreenOutput ScreenOutputFor(const std::vector<platform::CommandArgument>& arguments) {
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = 0;
  TakeArguments(arguments, marks, words, natives, count);
  return ListsToStandardOutput(marks, words, count, natives)
             ? platform::ScreenOutput::kStandardErrorWhenTerminal
             : platform::ScreenOutput::kStandardOutput;
}

int RunGuarded(const CommandLineSource& readCommandLine) {
  ResetRunState();
  try {
    try {
      RunSequence(readCommandLine);
    } catch (const std::bad_alloc&) {
      // Memory that cannot be had outside a command's own run (which names its output): the
      // fatal error report naming the command, never an abort.
      platform::FatalError("allocate", ArgumentCount >= 2 ? Arguments[1] : "sorbatix", ENOMEM);
    }
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace

int RunStartup(const CommandTailSource& readCommandTail) {
  return RunGuarded([&readCommandTail] { return CommandLineText{false, readCommandTail(), {}}; });
}

int RunStartupOnArguments(const CommandArgumentsSource& readArguments) {
  return RunGuarded([&readArguments] { return CommandLineText{true, "", readArguments()}; });
}

std::string VersionAnswer() { return std::string("sorbatix ") + kSorbatixVersion + "\n"; }

int RunProgram(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--version") {
    platform::WriteStandardOutput(VersionAnswer());
    return platform::ExitCodeAfterScreenWrites(0);
  }
  const std::vector<platform::CommandArgument> arguments = platform::CommandArguments(argc, argv);
  int code = 0;
  {
    // The guard hands the terminal back on every way out, an unexpected exception included.
    // Where the screens go is known before anything is shown: a listing written to "-" has
    // standard output to itself.
    const platform::ConsoleGuard console(ScreenOutputFor(arguments));
    code = RunStartupOnArguments([&arguments] { return arguments; });
  }
  return platform::ExitCodeAfterScreenWrites(code);
}
