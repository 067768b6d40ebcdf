#include "platform/console.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ansi_renderer.h"
#include "platform/posix/terminal_io.h"
#include "platform/transcript.h"

namespace platform {

namespace {

// Bulk printing is drawn at most this often; delays, key waits and beeps draw at once.
constexpr std::uint64_t kFlushIntervalNanoseconds = 40'000'000;
constexpr std::uint64_t kBeepIntervalNanoseconds = 100'000'000;
constexpr std::uint32_t kEveryRow = (std::uint32_t{1} << kScreenRows) - 1;

struct ConsoleState {
  TextScreen screen;
  ConsoleMode mode = ConsoleMode::kMemory;
  std::string* capture = nullptr;  // transcript test seam
  bool started = false;
  // Terminal drawing: what the terminal shows, and whether that is known at all.
  TextScreen drawn;
  TerminalSize size;
  bool redrawNeeded = true;
  bool changed = false;
  // Rows (bit row - 1) whose cells may differ from drawn's; the others are not compared.
  std::uint32_t changedRows = kEveryRow;
  std::uint64_t lastFlushNanoseconds = 0;
  // Beeps.
  int beepCount = 0;
  bool hasBeeped = false;
  std::uint64_t lastBeepNanoseconds = 0;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

void Emit(std::string_view bytes) {
  ConsoleState& state = State();
  if (state.capture != nullptr) {
    state.capture->append(bytes);
  } else if (!bytes.empty()) {
    posix::WriteToTerminal(bytes.data(), bytes.size());
  }
}

bool TerminalNeedsSetUp(ConsoleState& state) {
  if (posix::TakeRedrawRequest()) {
    state.redrawNeeded = true;
  }
  TerminalSize size;
  posix::QueryTerminalSize(size.rows, size.columns);
  if (size.rows != state.size.rows || size.columns != state.size.columns) {
    state.size = size;
    state.redrawNeeded = true;
  }
  return state.redrawNeeded;
}

void DrawOnTerminal() {
  ConsoleState& state = State();
  const bool redraw = TerminalNeedsSetUp(state);
  if (!redraw && !state.changed) {
    return;
  }
  std::string bytes = redraw ? TerminalSetUpBytes() : std::string();
  bytes += RenderScreenChanges(state.drawn, state.screen, state.size, redraw, state.changedRows);
  Emit(bytes);
  state.drawn = state.screen;
  state.redrawNeeded = false;
  state.changed = false;
  state.changedRows = 0;
  state.lastFlushNanoseconds = posix::CoarseMonotonicNanoseconds();
  posix::SetRestoreBytes(TerminalRestoreBytes(state.screen, state.size));
}

// Called after every change of the screen: draws now and then while printing goes on. The
// coarse clock is plenty for a 40 ms interval and costs little on every print.
void Changed() {
  ConsoleState& state = State();
  if (state.mode != ConsoleMode::kTerminal) {
    return;
  }
  state.changed = true;
  if (posix::CoarseMonotonicNanoseconds() - state.lastFlushNanoseconds >=
      kFlushIntervalNanoseconds) {
    DrawOnTerminal();
  }
}

// Row 1 is about to leave the screen: the transcript keeps it.
void BeforeScroll() {
  ConsoleState& state = State();
  if (state.mode == ConsoleMode::kTranscript) {
    Emit(TranscriptLine(state.screen, 1));
  }
}

void EndLine() {
  ConsoleState& state = State();
  if (state.screen.row >= kScreenRows) {
    BeforeScroll();
  }
  if (NewLine(state.screen)) {
    state.changedRows = kEveryRow;
  }
}

// Fills cells from cell on with the characters of text in the colours fg on bg. Four cells
// are twelve bytes, written on a little-endian host as three 32-bit words (character and
// colour bytes interleaved: c0 f b c1 | f b c2 f | b c3 f b): the header panel and the
// progress lines put about a thousand cells on the screen for every file of a walk.
void WriteCells(ScreenCell* cell, std::string_view text, std::uint8_t fg, std::uint8_t bg) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little && sizeof(ScreenCell) == 3) {
    const std::uint32_t f = fg;
    const std::uint32_t b = bg;
    const std::uint32_t base0 = f << 8 | b << 16;
    const std::uint32_t base1 = f | b << 8 | f << 24;
    const std::uint32_t base2 = b | f << 16 | b << 24;
    auto* bytes = reinterpret_cast<unsigned char*>(cell);
    for (; i + 4 <= text.size(); i += 4) {
      std::uint32_t chars = 0;
      std::memcpy(&chars, text.data() + i, sizeof chars);
      const std::uint32_t first = base0 | (chars & 0xFF) | (chars & 0xFF00) << 16;
      const std::uint32_t second = base1 | (chars & 0xFF0000);
      const std::uint32_t third = base2 | (chars >> 16 & 0xFF00);
      unsigned char* out = bytes + 3 * i;
      std::memcpy(out, &first, sizeof first);
      std::memcpy(out + 4, &second, sizeof second);
      std::memcpy(out + 8, &third, sizeof third);
    }
  }
  for (; i < text.size(); ++i) {
    cell[i] = ScreenCell{.ch = static_cast<std::uint8_t>(text[i]), .fg = fg, .bg = bg};
  }
}

// Writes the bytes into cells from the cursor on in the current colours, as PutCharacter
// would one by one (wrapping after column 80, scrolling after row 25), a row's run at a time.
void PutText(std::string_view cp437) {
  ConsoleState& state = State();
  TextScreen& screen = state.screen;
  screen.row = std::clamp(screen.row, 1, kScreenRows);
  screen.column = std::clamp(screen.column, 1, kScreenColumns);
  const std::uint8_t fg = screen.fg;
  const std::uint8_t bg = screen.bg;
  while (!cp437.empty()) {
    const std::size_t room = static_cast<std::size_t>(kScreenColumns - screen.column + 1);
    const std::size_t count = std::min(room, cp437.size());
    ScreenCell* cell =
        screen.cells.data() +
        static_cast<std::size_t>((screen.row - 1) * kScreenColumns + screen.column - 1);
    WriteCells(cell, cp437.substr(0, count), fg, bg);
    state.changedRows |= std::uint32_t{1} << (screen.row - 1);
    cp437.remove_prefix(count);
    if (count == room) {
      EndLine();  // the last column was written: the cursor wraps
    } else {
      screen.column += static_cast<int>(count);
    }
  }
}

std::uint8_t ColourOf(int colour) { return static_cast<std::uint8_t>(colour & 15); }

void FinishAtExit() { ConsoleFinish(); }

bool TermAllowsDrawing() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

void ConsoleStart(ScreenOutput output) {
  ConsoleState& state = State();
  if (state.started) {
    return;
  }
  state.started = true;
  state.capture = nullptr;
  if (output == ScreenOutput::kStandardErrorWhenTerminal) {
    // Standard output carries the data. A terminal there would show the data and the screen
    // over each other, so the screen is then not drawn at all.
    if (!posix::StandardErrorIsTerminal() || posix::StandardOutputIsTerminal() ||
        !TermAllowsDrawing()) {
      state.mode = ConsoleMode::kMemory;
      return;
    }
    posix::DrawOnStandardError();
    state.mode = ConsoleMode::kTerminal;
  } else {
    state.mode = posix::StandardOutputIsTerminal() && TermAllowsDrawing()
                     ? ConsoleMode::kTerminal
                     : ConsoleMode::kTranscript;
  }
  if (state.mode == ConsoleMode::kTerminal) {
    posix::SetRestoreBytes(TerminalRestoreBytes(state.screen, state.size));
    state.redrawNeeded = true;
  }
  posix::EnterConsoleMode(state.mode == ConsoleMode::kTerminal);
  std::atexit(FinishAtExit);
  if (state.mode == ConsoleMode::kTerminal) {
    DrawOnTerminal();
  }
}

void ConsoleFinish() {
  ConsoleState& state = State();
  switch (state.mode) {
    case ConsoleMode::kMemory:
      return;
    case ConsoleMode::kTranscript:
      Emit(TranscriptOfScreen(state.screen));
      break;
    case ConsoleMode::kTerminal:
      DrawOnTerminal();
      Emit(TerminalRestoreBytes(state.screen, state.size));
      break;
  }
  state.mode = ConsoleMode::kMemory;
  state.capture = nullptr;
  if (state.started) {
    posix::LeaveConsoleMode();
  }
}

bool StandardOutputIsTerminal() { return posix::StandardOutputIsTerminal(); }

ConsoleMode CurrentConsoleMode() { return State().mode; }

void ClearScreen() {
  ConsoleState& state = State();
  if (state.mode == ConsoleMode::kTranscript) {
    Emit(TranscriptOfScreen(state.screen));
  }
  BlankScreen(state.screen);
  state.changedRows = kEveryRow;
  state.screen.row = 1;
  state.screen.column = 1;
  Changed();
}

void SetColors(int foreground, int background) {
  TextScreen& screen = State().screen;
  screen.fg = ColourOf(foreground);
  screen.bg = ColourOf(background);
}

void SetForeground(int foreground) { State().screen.fg = ColourOf(foreground); }

void GotoRowCol(int row, int column) {
  TextScreen& screen = State().screen;
  screen.row = std::clamp(row, 1, kScreenRows);
  screen.column = std::clamp(column, 1, kScreenColumns);
  Changed();
}

int CursorRow() { return State().screen.row; }

int CursorColumn() { return State().screen.column; }

void HideCursor() {
  State().screen.cursorVisible = false;
  Changed();
}

void Print(std::string_view cp437) {
  PutText(cp437);
  Changed();
}

void PrintLine(std::string_view cp437) {
  PutText(cp437);
  EndLine();
  Changed();
}

void PutCells(int row, int column, std::span<const ScreenCell> cells) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    return;
  }
  ConsoleState& state = State();
  const std::size_t count =
      std::min(cells.size(), static_cast<std::size_t>(kScreenColumns - column + 1));
  std::copy_n(cells.begin(), count, &CellAt(state.screen, row, column));
  state.changedRows |= std::uint32_t{1} << (row - 1);
  Changed();
}

void WriteStandardOutput(std::string_view text) {
  posix::WriteToTerminal(text.data(), text.size());
}

void Beep() {
  ConsoleState& state = State();
  ++state.beepCount;
  if (state.mode != ConsoleMode::kTerminal) {
    return;
  }
  // A beep that the 100 ms rule swallows sounds nothing, so it needs no drawing either: a
  // run of invalid files would otherwise draw the whole screen for each of them.
  const std::uint64_t now = posix::MonotonicNanoseconds();
  if (!state.hasBeeped || now - state.lastBeepNanoseconds >= kBeepIntervalNanoseconds) {
    DrawOnTerminal();
    Emit("\a");
    state.hasBeeped = true;
    state.lastBeepNanoseconds = now;
  }
}

void FlushConsole() {
  if (State().mode == ConsoleMode::kTerminal) {
    DrawOnTerminal();
  }
}

void ShowRowNow(int row) {
  ConsoleState& state = State();
  if (state.mode == ConsoleMode::kTerminal) {
    DrawOnTerminal();
  } else if (state.mode == ConsoleMode::kTranscript && row >= 1 && row <= kScreenRows) {
    Emit(TranscriptLine(state.screen, row));
  }
}

const TextScreen& Screen() { return State().screen; }

void ResetConsoleForTest() {
  ConsoleState& state = State();
  state.screen = TextScreen{};
  state.changedRows = kEveryRow;
  state.mode = ConsoleMode::kMemory;
  state.capture = nullptr;
  state.beepCount = 0;
  state.hasBeeped = false;
}

void CaptureTranscriptForTest(std::string* transcript) {
  ConsoleState& state = State();
  state.capture = transcript;
  state.mode = transcript != nullptr ? ConsoleMode::kTranscript : ConsoleMode::kMemory;
}

int BeepCountForTest() { return State().beepCount; }

}  // namespace platform
