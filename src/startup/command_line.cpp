/*
 * Splits a command line into words, each with the separator before it, and pairs the words with
 * the host bytes of the arguments they came from. AssignNativeWords runs SplitArguments over each
 * piece alone and walks the results in step with the full word list, so that list must come from
 * an earlier split at the same separators. NativeArgument reads the shared ArgumentNatives and
 * compares an entry with its word before handing it out.
 */
#include "startup/command_line.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "platform/host.h"
#include "startup/globals.h"
#include "startup/text_rules.h"

namespace {

constexpr char kQuote = '"';
constexpr char kCommandSeparators[] = " /-";
// A piece of the tail is one argument: a few words at most, never the whole capacity.
constexpr std::size_t kPieceCapacity = 101;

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
  // At full capacity the word is dropped, but it is cleared all the same, since an empty word is
  // what tells the loop that a new one starts.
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
    // Only the one character right before the word counts: split at blanks and slashes, "a /b"
    // gives b the mark "/", not the blank.
    if (word.empty()) {
      mark = position == 0 ? std::string() : std::string(1, text[position - 1]);
    }
    // A quoted stretch is taken whole with its quotes, so separators inside do not split it: x"a
    // b"c is one word. An unclosed quote takes the rest of the text and gets a closing quote
    // added.
    if (ch == kQuote) {
      const auto closingAt = text.find(kQuote, position + 1);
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

void AssignNativeWords(const std::vector<platform::TailArgument>& pieces,
                       std::span<const std::string> words, std::int16_t count,
                       std::span<std::string> natives) {
  for (std::string& native : natives) {
    native.clear();
  }
  const std::size_t wordCount =
      std::min({static_cast<std::size_t>(count < 0 ? 0 : count), words.size(), natives.size()});
  std::size_t next = 1;  // the word the next piece's words stand for
  bool first = true;
  for (const platform::TailArgument& piece : pieces) {
    std::array<std::string, kPieceCapacity> pieceMarks;
    std::array<std::string, kPieceCapacity> pieceWords;
    std::int16_t pieceCount = 0;
    SplitArguments(piece.text, kCommandSeparators, pieceMarks, pieceWords, pieceCount);
    // Starts at 1 because slot 0 of every split is the program path.
    for (std::int16_t i = 1; i < pieceCount; ++i) {
      if (next >= wordCount) {
        return;
      }
      if (words[next] != pieceWords[static_cast<std::size_t>(i)]) {
        return;
      }
      // A count of 2 is the program path and one word. A piece that gave several words leaves
      // their natives empty, since its bytes belong to no single one.
      if (pieceCount == 2) {
        // The marks before the word are the argument's own first bytes (ASCII, one byte
        // each); the blank that joins the pieces is not.
        const std::size_t lead = piece.text.find_first_not_of(kCommandSeparators);
        // For a later piece " /x" lead is 2 and skipped is 1, so the native "/x" becomes "x".
        const std::size_t skipped = lead - (first ? 0 : 1);
        if (skipped <= piece.native.size()) {
          natives[next] = piece.native.substr(skipped);
        }
      }
      ++next;
    }
    first = false;
  }
}

bool IsNativeFormOf(std::string_view native, std::string_view word) {
  return !native.empty() &&
         RemoveDoubleQuotes(platform::Cp437FromUtf8(native)) == RemoveDoubleQuotes(word);
}

std::string NativeArgument(const ArgumentList& words, int index) {
  if (index < 0 || index >= kArgumentSlots) {
    return "";
  }
  const std::string& native = ArgumentNatives[static_cast<std::size_t>(index)];
  return IsNativeFormOf(native, words[static_cast<std::size_t>(index)]) ? native : "";
}

bool IsHelpWord(std::string_view upper) { return upper == "HELP" || upper == "H" || upper == "?"; }
