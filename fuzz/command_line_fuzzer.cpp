// SplitArguments over any text and separator set, and the words taken from any argument
// vector: every argument must arrive as exactly one word (or none, as "" and "--" do) with
// the mark the commands rely on and its own bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "startup/command_line.h"

namespace {

constexpr std::string_view kSeparatorChoices[] = {" /-", "+", "", " "};
constexpr std::size_t kLargestVector = 160;  // beyond the 101 slots of the argument list

bool HasAnyOf(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

void CheckSplit(std::string_view text, std::string_view separators) {
  std::array<std::string, kArgumentSlots> marks;
  std::array<std::string, kArgumentSlots> words;
  std::int16_t count = -1;
  const std::int16_t returned = SplitArguments(text, separators, marks, words, count);
  if (returned != count || count < 1 || count > kArgumentSlots) {
    fuzzing::Fail("SplitArguments count");
  }
  const std::string_view breaks = separators.empty() ? std::string_view(" ") : separators;
  for (std::int16_t i = 1; i < count; ++i) {
    if (words[i].empty()) {
      fuzzing::Fail("SplitArguments gave an empty word");
    }
    if (marks[i].size() > 1 || (i > 1 && marks[i].empty()) ||
        (!marks[i].empty() && !HasAnyOf(marks[i], breaks))) {
      fuzzing::Fail("SplitArguments mark", marks[i]);
    }
  }
  for (std::size_t i = static_cast<std::size_t>(count); i < words.size(); ++i) {
    if (!words[i].empty() || !marks[i].empty()) {
      fuzzing::Fail("SplitArguments touched an entry above the count");
    }
  }
}

// The words of any argument vector: each argument after the command word is exactly one
// word (or none: empty, or hyphens alone) with its mark and its own bytes, in order.
void CheckArguments(FuzzedDataProvider& input) {
  std::vector<std::string> arguments = {"sorbatix"};
  const std::size_t wanted = input.ConsumeIntegralInRange<std::size_t>(0, kLargestVector);
  while (arguments.size() < wanted + 1 && input.remaining_bytes() > 0) {
    std::string argument = input.ConsumeRandomLengthString(64);
    argument.resize(argument.find('\0') == std::string::npos ? argument.size()
                                                             : argument.find('\0'));
    arguments.push_back(std::move(argument));  // an argument vector's words end at a NUL
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());
  ArgumentList marks;
  ArgumentList words;
  ArgumentList natives;
  std::int16_t count = -1;
  const std::int16_t returned =
      TakeArguments(platform::CommandArguments(argc, argv.data()), marks, words, natives, count);
  if (returned != count || count < 1 || count > kArgumentSlots) {
    fuzzing::Fail("TakeArguments count");
  }
  for (std::int16_t i = 1; i < count; ++i) {
    if (natives[i].empty() || words[i] != platform::Cp437FromUtf8(natives[i])) {
      fuzzing::Fail("a word is not the CP437 form of its own bytes:", natives[i]);
    }
  }
  for (std::size_t i = static_cast<std::size_t>(count); i < words.size(); ++i) {
    if (!words[i].empty() || !marks[i].empty() || !natives[i].empty()) {
      fuzzing::Fail("TakeArguments touched an entry above the count");
    }
  }

  // The command word is the first argument that holds more than blanks, "/" and "-".
  int first = 1;
  while (first < argc && arguments[first].find_first_not_of(" /-") == std::string::npos) {
    ++first;
  }
  if (first == argc) {
    if (count != 1) {
      fuzzing::Fail("a word from arguments of marks alone");
    }
    return;
  }
  const std::string& command = arguments[first];
  if (!command.ends_with(natives[1]) ||
      command.find_first_not_of(" /-") != command.size() - natives[1].size()) {
    fuzzing::Fail("the command word is not its argument without its marks:", command);
  }
  std::int16_t next = 2;
  for (int i = first + 1; i < argc; ++i) {
    const std::string& argument = arguments[i];
    std::string mark = " ";
    std::string native = argument;
    if (argument.size() > 1 && argument.front() == '-') {
      mark = "-";
      native = argument.substr(std::min(argument.find_first_not_of('-'), argument.size()));
    }
    if (native.empty()) {
      continue;  // empty, or hyphens alone: no word
    }
    if (next == kArgumentSlots) {
      return;  // the surplus is dropped
    }
    if (next >= count || marks[next] != mark || natives[next] != native) {
      fuzzing::Fail("an argument did not arrive as exactly one word:", argument);
    }
    ++next;
  }
  if (next != count) {
    fuzzing::Fail("more words than arguments");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    const std::string_view separators =
        kSeparatorChoices[input.ConsumeIntegralInRange<std::size_t>(0, 3)];
    CheckSplit(input.ConsumeRemainingBytesAsString(), separators);
  } else {
    CheckArguments(input);
  }
  return 0;
}
