#pragma once
// The program's console: one virtual 80 x 25 screen, drawn to the terminal, written as a
// plain-text transcript, or only kept in memory (tests), as ConsoleStart decided.
//
// Printing writes CP437 bytes into cells at the cursor in the current colours; a line end
// moves to column 1 of the next row; writing past column 80 wraps; leaving row 25 scrolls
// the screen up by one row.

#include <span>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace platform {

// The 16 text-mode colours by number: all 16 as foregrounds, 0 to 7 as backgrounds.
// clang-format off
inline constexpr int kBlack        = 0;
inline constexpr int kBlue         = 1;
inline constexpr int kGreen        = 2;
inline constexpr int kCyan         = 3;
inline constexpr int kRed          = 4;
inline constexpr int kMagenta      = 5;
inline constexpr int kBrown        = 6;
inline constexpr int kLightGrey    = 7;
inline constexpr int kDarkGrey     = 8;
inline constexpr int kLightBlue    = 9;
inline constexpr int kLightGreen   = 10;
inline constexpr int kLightCyan    = 11;
inline constexpr int kLightRed     = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow       = 14;
inline constexpr int kBrightWhite  = 15;
// clang-format on

enum class ConsoleMode {
  kMemory,      // the virtual screen only (the default; what unit tests use)
  kTranscript,  // standard output is not a terminal: UTF-8 lines, no escapes, no delays
  kTerminal,    // standard output is a terminal: ANSI drawing, keyboard in raw mode
};

// Where the screens go. kStandardErrorWhenTerminal is for a run whose standard output
// carries data (a listing written to "-"): the screens are drawn on standard error when that
// is a terminal (and standard output is not), and otherwise nowhere, with no transcript.
enum class ScreenOutput { kStandardOutput, kStandardErrorWhenTerminal };

// Chooses the mode from the screen's output and TERM, prepares the terminal and installs the
// signal handlers that restore it. Called once by the start-up before anything is shown.
void ConsoleStart(ScreenOutput output = ScreenOutput::kStandardOutput);
// Final flush (the transcript's last screen), colours reset, cursor shown below the last
// used row, terminal mode restored. Safe to call more than once.
void ConsoleFinish();
ConsoleMode CurrentConsoleMode();
// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// Starts the console and finishes it when it goes out of scope, so every way out of the
// scope (return, ProgramExit, any exception) hands the terminal back.
struct ConsoleGuard {
  explicit ConsoleGuard(ScreenOutput output = ScreenOutput::kStandardOutput) {
    ConsoleStart(output);
  }
  ~ConsoleGuard() { ConsoleFinish(); }
  ConsoleGuard(const ConsoleGuard&) = delete;
  ConsoleGuard& operator=(const ConsoleGuard&) = delete;
};

void ClearScreen();  // every cell blank in the current colours, cursor to 1,1
void SetColors(int foreground, int background);
void SetForeground(int foreground);
void GotoRowCol(int row, int column);
int CursorRow();
int CursorColumn();
void HideCursor();
void Print(std::string_view cp437);           // at the cursor, no line end
void PrintLine(std::string_view cp437 = {});  // then a line end
// Copies cells (characters with their colours) into row from column on, as far as the row
// goes; the cursor and the current colours stay. For pictures their drawer keeps.
void PutCells(int row, int column, std::span<const ScreenCell> cells);
// Text (UTF-8) straight to standard output, beside the screen: for answers such as the
// version that are no screen at all.
void WriteStandardOutput(std::string_view text);
void Beep();          // BEL on a terminal, at most one per 100 ms
void FlushConsole();  // draw pending changes now (terminal mode)
// Shows row at once, for a message that must be seen while the program waits: the terminal
// is drawn, a transcript gets the row as a line now (the row stays on the screen).
void ShowRowNow(int row);

const TextScreen& Screen();

// Test seams: start over with a blank screen in memory mode, or capture the transcript
// (kTranscript behaviour) into a string instead of standard output.
void ResetConsoleForTest();
void CaptureTranscriptForTest(std::string* transcript);
int BeepCountForTest();

}  // namespace platform
