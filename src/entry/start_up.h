#pragma once
// The program's entry: the start-up sequence and every way out of it.

#include <functional>
#include <string>
#include <vector>

#include "platform/host.h"

// Gives the command tail (CP437) when the start-up asks for it, which it does only after
// the host check has passed.
using CommandTailSource = std::function<std::string()>;

// The start-up sequence and everything after it on the current console; returns the exit
// code of whichever way out the run took (usage, command end, host check, fatal error). The
// tail is split by SplitArguments, and the commands take the double quotes out of its names.
int RunStartup(const CommandTailSource& readCommandTail);
// Gives the words of the argument vector (platform::CommandArguments).
using CommandArgumentsSource = std::function<std::vector<platform::CommandArgument>()>;
// As RunStartup, with the words taken from the arguments as they are (TakeArguments), each
// with the bytes of its argument, nothing split and no quote taken out.
int RunStartupOnArguments(const CommandArgumentsSource& readArguments);

// The answer to "--version": "sorbatix " and the project version, with a line end.
std::string VersionAnswer();

// Runs the whole program on the host's argument vector and returns its exit code; every
// way out (usage, fatal error, signal-free end) comes back here. "--version" as the first
// argument only writes VersionAnswer to standard output, without a screen.
int RunProgram(int argc, char** argv);
