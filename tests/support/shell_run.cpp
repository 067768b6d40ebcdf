/*
 * Runs command lines through popen, gathering their output, and quotes text to be put into one as
 * a single word.
 */
#include "support/shell_run.h"

#include <cstdio>

namespace test_support {

ShellResult RunShell(const std::string& commandLine) {
  ShellResult result;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) {
    return result;
  }
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.output.append(buffer, count);
  }
  result.status = pclose(pipe);
  return result;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, \' added and the
      // quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += ch;
    }
  }
  quoted += "'";
  return quoted;
}

}  // namespace test_support
