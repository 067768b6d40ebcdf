#pragma once
// The exit code with which a piece of the program left through the one way out.

#include <functional>

namespace test_support {

inline constexpr int kReturned = -1;  // the action returned instead of leaving

// Runs action and gives the code of the platform::ProgramExit it left with, or kReturned.
int ExitCodeOf(const std::function<void()>& action);

}  // namespace test_support
