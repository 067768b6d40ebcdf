/*
 * Turns a command line into parallel lists of words and marks, either by splitting one text or by
 * copying arguments the host has already separated. Both ways put the program path in slot 0 and
 * drop what does not fit. Quotes stay in the words; NameOfWord takes them out later, and only
 * where no native bytes are known.
 */
#include "startup/command_line.h"

#include <algorithm>
#include <array>

#include "platform/host.h"
#include "startup/text_rules.h"

namespace {

constexpr char kQuote = '"';

}  // namespace

std::int16_t SplitArguments(std::string_view text, std::string_view separators,
                            std::span<std::string> marks, std::span<std::string> words,
                            std::int16_t& count) {
  const std::string_view breaks = separators.empty() ? std::string_view(" ") : separators;
  const std::size_t capacity = std::min(marks.size(), words.size());
  count = 0;
  if (capacity == 0) {
    return count;
  }
  words[0] = GetProgramPath();
  marks[0] = "";
  count = 1;

  std::string word;
  std::string mark;
  const auto finishWord = [&] {
    if (static_cast<std::size_t>(count) < capacity) {
      words[count] = word;
      marks[count] = mark;
      ++count;
    }
    word.clear();
  };
  const auto isBreak = [&](char ch) { return breaks.find(ch) != std::string_view::npos; };

  std::size_t position = 0;
  while (position < text.size()) {
    const char ch = text[position];
    if (isBreak(ch)) {
      while (position < text.size() && isBreak(text[position])) {
        ++position;
      }
      if (!word.empty()) {
        finishWord();
      }
      continue;
    }
    // The word is empty only before its first character, so its mark is set once: the last
    // separator of the run, "/" for x in " /x" if both separate, or "" at the start of the text.
    if (word.empty()) {
      mark = position == 0 ? std::string() : std::string(1, text[position - 1]);
    }
    // Separators between quotes do not end the word, and text touching the quotes joins it: a"b
    // c"d is one word.
    if (ch == kQuote) {
      const auto closingAt = text.find(kQuote, position + 1);
      // An unclosed quote takes the rest of the text, and a closing one is added to keep the
      // quotes paired.
      if (closingAt == std::string_view::npos) {
        word.append(text.substr(position));
        word += kQuote;
        break;
      }
      word.append(text.substr(position, closingAt - position + 1));
      position = closingAt + 1;
      continue;
    }
    word += ch;
    ++position;
  }
  if (!word.empty()) {
    finishWord();
  }
  return count;
}

std::string GetProgramPath() { return platform::ExecutablePath(); }

std::int16_t TakeArguments(const std::vector<platform::CommandArgument>& arguments,
                           ArgumentList& marks, ArgumentList& words, ArgumentList& natives,
                           std::int16_t& count) {
  words[0] = GetProgramPath();
  marks[0] = "";
  natives[0] = "";
  count = 1;
  for (const platform::CommandArgument& argument : arguments) {
    // With slot 0 taken, 100 arguments fit; slots from count on keep their old contents.
    if (count == kArgumentSlots) {
      break;
    }
    const auto slot = static_cast<std::size_t>(count);
    marks[slot] = argument.mark;
    words[slot] = argument.word;
    natives[slot] = argument.native;
    ++count;
  }
  return count;
}

std::string NameOfWord(std::string_view word, std::string_view native) {
  return native.empty() ? RemoveDoubleQuotes(word) : std::string(word);
}

bool IsHelpWord(std::string_view upper) { return upper == "HELP" || upper == "H" || upper == "?"; }
