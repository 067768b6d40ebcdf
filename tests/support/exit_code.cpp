/*
 * Runs an action and turns a platform::ProgramExit into its code; other exceptions pass through.
 */
#include "support/exit_code.h"

#include "platform/exit.h"

namespace test_support {

int ExitCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
  return kReturned;
}

}  // namespace test_support
