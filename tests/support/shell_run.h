#pragma once
// Running a /bin/sh command line from a test and collecting its standard output.

#include <string>

namespace test_support {

struct ShellResult {
  std::string output;  // standard output (the command line redirects anything else)
  int status = -1;     // wait status as pclose gives it; -1 when it could not start
};

ShellResult RunShell(const std::string& commandLine);

// Single-quotes text for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace test_support
