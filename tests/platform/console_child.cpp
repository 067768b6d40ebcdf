// The console program of the terminal tests: started inside tmux (or with its output in a
// pipe), it draws one scenario and ends. console_child <scenario>:
//   header  a header, a line of raw control bytes, then waits for a key and shows its code
//   full    the same over a full screen
//   hidden  as header, with the cursor hidden
//   poll    whether a key is waiting, without waiting (for a background job)

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace {

void DrawHeaderAndWait(bool fillScreen) {
  platform::SetColors(7, 0);
  platform::ClearScreen();
  platform::SetColors(14, 1);
  platform::Print(std::string(80, ' '));
  platform::GotoRowCol(1, 1);
  platform::Print("\xFAHeader\xFA");
  platform::GotoRowCol(2, 1);
  platform::SetColors(14, 0);
  platform::Print(std::string(80, '~'));
  platform::SetColors(7, 0);
  platform::GotoRowCol(3, 1);
  platform::Print("Raw bytes: \x1b[2J\x07\x0d\x0a end");
  if (fillScreen) {
    for (int row = 4; row <= 25; ++row) {
      platform::GotoRowCol(row, 1);
      std::string text = "row " + std::to_string(row) + " ";
      // 79 characters: a full row 25 would scroll the screen.
      text += std::string(static_cast<std::size_t>(79 - text.size()), '.');
      platform::Print(text);
    }
  }
  platform::GotoRowCol(fillScreen ? 10 : 5, 1);
  platform::SetColors(14, 0);
  platform::Print("Press a key");
  platform::SetColors(7, 0);
  const int key = platform::WaitKey();
  platform::GotoRowCol(fillScreen ? 11 : 6, 1);
  platform::Print("key=" + std::to_string(key));
  platform::DelayTicks(1193182 / 20);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "header";
  platform::ConsoleStart();
  if (scenario == "hidden") {
    platform::HideCursor();
  }
  if (scenario == "poll") {
    platform::GotoRowCol(3, 1);
    platform::Print("polled=" + std::to_string(platform::KeyPressed()));
  } else {
    DrawHeaderAndWait(scenario == "full");
  }
  platform::ConsoleFinish();
  return 0;
}
