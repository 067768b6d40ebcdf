// SplitArguments over any text and separator set, and the command tail built from any
// argument vector: every argument of a predictable shape must arrive as exactly one word
// with the mark the commands rely on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "startup/command_line.h"

namespace {

constexpr std::string_view kCommandSeparators = " /-";
constexpr std::string_view kSeparatorChoices[] = {" /-", "+", "", " "};
constexpr std::size_t kLargestVector = 160;  // beyond the 101 slots of the argument list

struct ExpectedWord {
  std::string word;
  std::string mark;
};

bool HasAnyOf(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The word and mark an argument after the command word arrives as, or nothing when it
// arrives as no word; std::nullopt in `known` when its shape has no single expected word.
bool ExpectWord(std::string_view cp437, std::vector<ExpectedWord>& expected) {
  if (cp437.empty()) {
    return true;
  }
  if (HasAnyOf(cp437, "\"")) {
    return false;
  }
  if (cp437 == "-") {
    expected.push_back({Quoted(cp437), " "});  // a plain word, not a switch
    return true;
  }
  if (cp437.front() != '-') {
    expected.push_back({HasAnyOf(cp437, " /-") ? Quoted(cp437) : std::string(cp437), " "});
    return true;
  }
  const std::string_view body = cp437.substr(1);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  if (name.empty() || HasAnyOf(name, " /-")) {
    return false;
  }
  std::string word(name);
  if (equals != std::string_view::npos) {
    const std::string_view value = body.substr(equals + 1);
    word += "=";
    word += HasAnyOf(value, " /-") ? Quoted(value) : std::string(value);
  }
  expected.push_back({word, "-"});
  return true;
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

void CheckCommandTail(FuzzedDataProvider& input) {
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
  const std::string tail = platform::BuildCommandTail(argc, argv.data());
  CheckSplit(tail, kCommandSeparators);

  // The command word passes unchanged, so only a plain one is predictable.
  if (argc < 2) {
    return;
  }
  const std::string command = platform::Cp437FromUtf8(arguments[1]);
  if (command.empty() || HasAnyOf(command, " /-\"")) {
    return;
  }
  std::vector<ExpectedWord> expected = {{command, ""}};
  for (int i = 2; i < argc; ++i) {
    if (!ExpectWord(platform::Cp437FromUtf8(arguments[i]), expected)) {
      return;
    }
  }
  std::array<std::string, kArgumentSlots> marks;
  std::array<std::string, kArgumentSlots> words;
  std::int16_t count = 0;
  SplitArguments(tail, kCommandSeparators, marks, words, count);
  const std::size_t kept = std::min<std::size_t>(expected.size(), kArgumentSlots - 1);
  if (static_cast<std::size_t>(count) != kept + 1) {
    fuzzing::Fail("an argument did not arrive as exactly one word:", tail);
  }
  for (std::size_t i = 0; i < kept; ++i) {
    if (words[i + 1] != expected[i].word || marks[i + 1] != expected[i].mark) {
      fuzzing::Fail("an argument arrived changed:",
                    tail + " | " + words[i + 1] + " | " + expected[i].word);
    }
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
    CheckCommandTail(input);
  }
  return 0;
}
