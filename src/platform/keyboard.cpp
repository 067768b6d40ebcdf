#include "platform/keyboard.h"

#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/posix/terminal_io.h"

namespace platform {

namespace {

// An escape sequence arrives in one burst; a lone Esc is followed by nothing this long.
constexpr int kSequenceWaitMilliseconds = 50;
constexpr int kReadChunk = 64;

struct KeyboardState {
  std::string pending;  // bytes read but not yet decoded
  bool endOfInput = false;
  bool useQueue = false;
  std::deque<int> queue;
};

KeyboardState& State() {
  static KeyboardState state;
  return state;
}

// Without a started console (unit tests) standard input is never read: no keys.
bool ReadsStandardInput() { return CurrentConsoleMode() != ConsoleMode::kMemory; }

// Reads what standard input offers within the timeout into the pending bytes; returns
// the count (0 for nothing, -1 at end of input).
int FillPending(int timeoutMilliseconds) {
  KeyboardState& state = State();
  char buffer[kReadChunk];
  const int count = posix::ReadKeyBytes(buffer, kReadChunk, timeoutMilliseconds);
  if (count > 0) {
    state.pending.append(buffer, static_cast<std::size_t>(count));
  } else if (count < 0) {
    state.endOfInput = true;
  }
  return count;
}

// The next key from standard input; with wait false, kNoKey when none is waiting.
int TakeKey(bool wait) {
  KeyboardState& state = State();
  while (true) {
    DecodedKey decoded = DecodeKey(state.pending, state.endOfInput);
    if (decoded.length == 0 && !state.pending.empty()) {
      // A lone ESC or a cut sequence: give the rest of a sequence time to arrive.
      if (FillPending(kSequenceWaitMilliseconds) > 0) {
        continue;
      }
      decoded = DecodeKey(state.pending, true);
    }
    if (decoded.length > 0) {
      state.pending.erase(0, decoded.length);
      return decoded.key;
    }
    if (state.endOfInput || !wait) {
      return kNoKey;
    }
    if (FillPending(-1) == 0) {
      FlushConsole();  // woken by a signal: continued or resized, so draw afresh
    }
  }
}

}  // namespace

bool KeyPressed() {
  KeyboardState& state = State();
  if (state.useQueue) {
    return !state.queue.empty();
  }
  if (!ReadsStandardInput()) {
    return false;
  }
  if (state.pending.empty() && !state.endOfInput) {
    FillPending(0);
  }
  return !state.pending.empty();
}

int ReadKey() {
  KeyboardState& state = State();
  if (state.useQueue) {
    if (state.queue.empty()) {
      return kNoKey;
    }
    const int key = state.queue.front();
    state.queue.pop_front();
    return key;
  }
  if (!ReadsStandardInput()) {
    return kNoKey;
  }
  return TakeKey(true);
}

int WaitKey() {
  FlushConsole();
  return ReadKey();
}

void UseKeyQueueForTest() {
  KeyboardState& state = State();
  state.useQueue = true;
  state.queue.clear();
}

void PushKeyForTest(int key) {
  KeyboardState& state = State();
  state.useQueue = true;
  state.queue.push_back(key);
}

}  // namespace platform
