/*
 * Runs DecodeKey over tables of byte strings and compares the key and the number of bytes it
 * reports as used. The first test gives complete input with the second argument false. The second
 * gives input cut short: false must answer length 0, so the caller waits for more bytes, while
 * true must settle for a key at once.
 */
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"

namespace {

using platform::DecodeKey;

TEST(DecodeKey, CompleteInput) {
  struct Row {
    const char* why;
    std::string bytes;
    int key;
    // Bytes the key itself takes up, not the size of the input: "\x1b[Ax" has four bytes, but the
    // arrow uses 3 and the "x" is left for the next call.
    std::size_t length;
  };
  // F5 is expected at kKeyF1 + 4, so the constants must keep that spacing.
  const Row rows[] = {
      {"a letter", "a", 'a', 1},
      {"only the first key is taken", "ab", 'a', 1},
      {"Enter from a terminal", "\n", platform::kKeyEnter, 1},
      {"Enter as CR", "\r", platform::kKeyEnter, 1},
      {"Backspace as DEL", "\x7f", platform::kKeyBackspace, 1},
      {"Ctrl-A", "\x01", 1, 1},
      {"two Esc presses: the first is Esc", "\x1b\x1b", platform::kKeyEscape, 1},
      {"arrow up", "\x1b[A", platform::kKeyUp, 3},
      {"arrow down", "\x1b[B", platform::kKeyDown, 3},
      {"arrow right", "\x1b[C", platform::kKeyRight, 3},
      {"arrow left, application mode", "\x1bOD", platform::kKeyLeft, 3},
      {"ctrl-up keeps the key", "\x1b[1;5A", platform::kKeyUp, 6},
      {"home", "\x1b[H", platform::kKeyHome, 3},
      {"end, VT220", "\x1b[4~", platform::kKeyEnd, 4},
      {"delete", "\x1b[3~", platform::kKeyDelete, 4},
      {"shift-delete", "\x1b[3;2~", platform::kKeyDelete, 6},
      {"page down", "\x1b[6~", platform::kKeyPageDown, 4},
      {"F1, SS3", "\x1bOP", platform::kKeyF1, 3},
      {"F5", "\x1b[15~", platform::kKeyF1 + 4, 5},
      {"F10", "\x1b[21~", platform::kKeyF10, 5},
      {"F12", "\x1b[24~", platform::kKeyF12, 5},
      {"F1, Linux console", "\x1b[[A", platform::kKeyF1, 4},
      {"shift-tab", "\x1b[Z", platform::kKeyShiftTab, 3},
      {"unknown sequence is one extended key", "\x1b[99~", platform::kKeyExtended, 5},
      {"sequence followed by a letter", "\x1b[Ax", platform::kKeyUp, 3},
      {"Alt with a key", "\x1bx", platform::kKeyExtended, 2},
      {"UTF-8 letter is its CP437 byte", "\xC3\xA9", 0x82, 2},
      {"UTF-8 letter CP437 cannot show", "\xE2\x82\xAC", '_', 3},
      {"invalid byte", "\xFF", '_', 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const platform::DecodedKey decoded = DecodeKey(row.bytes, false);
    EXPECT_EQ(decoded.key, row.key);
    EXPECT_EQ(decoded.length, row.length);
  }
}

TEST(DecodeKey, CutInputWaitsUnlessInputPaused) {
  struct Row {
    const char* why;
    std::string bytes;
    int pausedKey;
    std::size_t pausedLength;
  };
  // A lone Esc may be the key or the start of a sequence, and only the pause decides. An
  // unfinished sequence is then used up whole, "\x1b[1;5" with length 5, so none of its bytes turn
  // up later as typed characters.
  const Row rows[] = {
      {"lone Esc", "\x1b", platform::kKeyEscape, 1},
      {"CSI cut short", "\x1b[", platform::kKeyExtended, 2},
      {"CSI with parameters cut short", "\x1b[1;5", platform::kKeyExtended, 5},
      {"SS3 cut short", "\x1bO", platform::kKeyExtended, 2},
      {"Linux console key cut short", "\x1b[[", platform::kKeyExtended, 3},
      {"UTF-8 cut short", "\xC3", '_', 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Length 0 alone says that no key is ready; the key of such a result is not looked at.
    EXPECT_EQ(DecodeKey(row.bytes, false).length, 0u);
    const platform::DecodedKey paused = DecodeKey(row.bytes, true);
    EXPECT_EQ(paused.key, row.pausedKey);
    EXPECT_EQ(paused.length, row.pausedLength);
  }
  // Empty input has no byte to use, so even a pause gives length 0.
  EXPECT_EQ(DecodeKey("", true).length, 0u);
}

}  // namespace
