#pragma once
// The program's entry: the start-up sequence and every way out of it.

#include <functional>
#include <string>

// Gives the command tail (CP437) when the start-up asks for it, which it does only after
// the host check has passed.
using CommandTailSource = std::function<std::string()>;

// The start-up sequence and everything after it on the current console; returns the exit
// code of whichever way out the run took (usage, command end, host check, fatal error).
int RunStartup(const CommandTailSource& readCommandTail);

// Runs the whole program on the host's argument vector and returns its exit code; every
// way out (usage, fatal error, signal-free end) comes back here.
int RunProgram(int argc, char** argv);
