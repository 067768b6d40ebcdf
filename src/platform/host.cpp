// The pure host facts: collating sequence, command tail, number symbols, toolchain.
#include "platform/host.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "platform/cp437.h"

namespace platform {

namespace {

// Code page 437 letters with an accent, and the capital each weighs as.
struct AccentedLetter {
  unsigned char cp437;
  char base;
};
// clang-format off
constexpr AccentedLetter kAccentedLetters[] = {
  {0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x83, 'A'}, {0x84, 'A'}, {0x85, 'A'}, {0x86, 'A'},
  {0x87, 'C'}, {0x88, 'E'}, {0x89, 'E'}, {0x8A, 'E'}, {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'},
  {0x8E, 'A'}, {0x8F, 'A'}, {0x90, 'E'}, {0x93, 'O'}, {0x94, 'O'}, {0x95, 'O'}, {0x96, 'U'},
  {0x97, 'U'}, {0x98, 'Y'}, {0x99, 'O'}, {0x9A, 'U'}, {0xA0, 'A'}, {0xA1, 'I'}, {0xA2, 'O'},
  {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'},
};
// clang-format on

// The first character of a locale text in CP437; a blank for one CP437 cannot show.
char FirstSymbol(std::string_view utf8, char fallback) {
  if (utf8.empty()) {
    return fallback;
  }
  // A real underscore has to be answered before the conversion, because an underscore in the
  // converted text is taken below to mean that CP437 has no such character.
  if (utf8.front() == '_') {
    return '_';
  }
  const std::string converted = Cp437FromUtf8(utf8);
  if (converted.empty() || converted.front() == '_') {
    return ' ';
  }
  return converted.front();
}

}  // namespace

std::string NumberSymbolsFrom(std::string_view currency, std::string_view thousands,
                              std::string_view decimal) {
  // Without a thousands separator the other two texts are ignored as well: "kr", "" and "," still
  // give "*$,.".
  if (thousands.empty()) {
    return "*$,.";
  }
  // Each FirstSymbol call adds exactly one character, so the result is four long and its positions
  // are fixed: "kr", "." and "," give "*k.,".
  std::string symbols = "*";
  symbols += FirstSymbol(currency, '$');
  symbols += FirstSymbol(thousands, ',');
  symbols += FirstSymbol(decimal, '.');
  return symbols;
}

std::string HostCollatingSequence() {
  std::string weights(256, '\0');
  for (std::size_t byte = 0; byte < weights.size(); ++byte) {
    weights[byte] = static_cast<char>(byte);
  }
  // Both cases end with one weight: 'b' is 98, and 98 - 97 + 65 gives 66, which is 'B'.
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    weights[static_cast<unsigned char>(letter)] = static_cast<char>(letter - 'a' + 'A');
  }
  // Has to follow the identity loop, whose entries it overwrites; 81h, for one, changes from 129
  // to 85, the weight of 'U' and 'u'.
  for (const AccentedLetter& letter : kAccentedLetters) {
    weights[letter.cp437] = letter.base;
  }
  return weights;
}

std::vector<CommandArgument> CommandArguments(int argc, char** argv) {
  constexpr std::string_view kCommandWordMarks = " /-";
  std::vector<CommandArgument> arguments;
  bool textBefore = false;  // an argument of marks alone stood before the command word
  for (int index = 1; index < argc; ++index) {
    const std::string_view typed(argv[index]);
    CommandArgument argument;
    std::size_t body = 0;
    if (arguments.empty()) {
      // The command word is marked as a tail that begins with it would mark it (blanks,
      // "/" and "-" in front), so "/?" and "--help" still ask for the general usage.
      const std::size_t start = std::min(typed.find_first_not_of(' '), typed.size());
      body = std::min(typed.find_first_not_of(kCommandWordMarks), typed.size());
      if (body == typed.size()) {
        textBefore = textBefore || start < typed.size();
        continue;
      }
      argument.mark = body > start ? std::string(1, typed[body - 1]) : (textBefore ? " " : "");
    } else if (typed.size() > 1 && typed.front() == '-') {
      // After the command word only "-" marks a switch; "/" begins a path.
      body = std::min(typed.find_first_not_of('-'), typed.size());
      if (body == typed.size()) {
        continue;  // "--": marks alone give no word
      }
      argument.mark = "-";
    } else if (typed.empty()) {
      continue;
    } else {
      argument.mark = " ";  // "-" alone too: a plain word
    }
    argument.native = std::string(typed.substr(body));
    argument.word = Cp437FromUtf8(argument.native);
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::uint16_t TerminalNumberOf(std::string_view name) {
  for (std::string_view prefix : {std::string_view("/dev/pts/"), std::string_view("/dev/tty")}) {
    if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size()) {
      continue;
    }
    std::uint32_t number = 0;
    for (char ch : name.substr(prefix.size())) {
      // Testing the bound before the multiplication keeps number at 65535 or less here, so the
      // next step reaches 655359 at most and cannot wrap 32 bits.
      if (ch < '0' || ch > '9' || number > 0xFFFF) {
        return 0;
      }
      number = number * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    // The loop does not check the result of the last digit: 70000 leaves it as 70000 and is turned
    // into 0 here.
    return number > 0xFFFF ? 0 : static_cast<std::uint16_t>(number);
  }
  return 0;
}

// Clang defines __GNUC__ too, so it has to be tested first. Its version text already names the
// compiler, while GCC's starts with the bare number.
std::string ToolchainText() {
#if defined(__clang__)
  return __VERSION__;
#elif defined(__GNUC__)
  return "GCC " __VERSION__;
#else
  return "C++ compiler";
#endif
}

}  // namespace platform
