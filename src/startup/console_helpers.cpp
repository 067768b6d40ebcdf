/*
 * Draws the screen header and plays the fade-in and pulse of a text on the platform console.
 * AnimateText has FadeInCharacter bring up one character after another, then repaints the whole
 * text in rising colours. Both wait through TimerDelay for a multiple of the shared
 * AnimationDelayUnit, which is read anew for each delay.
 */
#include "startup/console_helpers.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "startup/globals.h"

std::int16_t AnimationDelayUnit = 0;

namespace {

constexpr int kLastRow = 25;
constexpr int kFirstFadeColor = platform::kDarkGrey;
constexpr int kLastFadeColor = platform::kBrightWhite;
constexpr int kPulseCount = 6;

// factor x AnimationDelayUnit in 32 bits, of which the timer takes the low 16.
std::uint16_t ScaledDelay(std::int32_t factor) {
  // With a unit of 20000 and factor 4 the product is 80000, and the timer gets 80000 - 65536 =
  // 14464.
  return static_cast<std::uint16_t>(factor * static_cast<std::int32_t>(AnimationDelayUnit));
}

}  // namespace

void DrawScreenHeader() {
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  platform::ClearScreen();
  platform::SetColors(platform::kYellow, platform::kBlue);
  // Fills the whole row first, so the gap between the two texts also has the blue background.
  platform::Print(std::string(platform::kScreenColumns, ' '));
  platform::GotoRowCol(1, 1);
  platform::Print(platform::kMiddleDot + VersionText + platform::kMiddleDot);
  const std::string rightText = MakerNotice + " " + BuildDate;
  // A right text of 20 characters starts at column 59: dot at 59, text in 60 to 79, dot at 80. A
  // text too long for this starts at column 1.
  platform::GotoRowCol(1, std::max(1, 79 - static_cast<int>(rightText.size())));
  platform::Print(platform::kMiddleDot + rightText + platform::kMiddleDot);
  platform::SetColors(platform::kYellow, platform::kBlack);
  platform::GotoRowCol(2, 1);
  platform::Print(std::string(platform::kScreenColumns, '~'));
  platform::SetColors(platform::kLightGrey, platform::kBlack);
  platform::GotoRowCol(3, 1);
}

void AnimateText(const std::string& text) {
  const int column = platform::CursorColumn();
  int row = platform::CursorRow();
  if (row == kLastRow) {
    // The fade-in ends a line after every step, which must not scroll the text away.
    platform::PrintLine();
    row = kLastRow - 1;
  }
  // ReadKey is reached only when a key is waiting. This is asked once, before the drawing, so a
  // later Esc does not speed up this text.
  if (platform::KeyPressed() && platform::ReadKey() == platform::kKeyEscape) {
    AnimationDelayUnit = 1;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    FadeInCharacter(column + static_cast<int>(i), row, text[i]);
  }
  for (int pulse = 0; pulse < kPulseCount; ++pulse) {
    for (int color = kFirstFadeColor; color <= kLastFadeColor; ++color) {
      platform::SetColors(color, platform::kBlack);
      platform::GotoRowCol(row, column);
      platform::Print(text);
      TimerDelay(ScaledDelay(2));
    }
  }
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void FadeInCharacter(int column, int row, char ch) {
  for (int color = kFirstFadeColor; color <= kLastFadeColor; ++color) {
    platform::SetColors(color, platform::kBlack);
    // PrintLine moves the cursor to another line, so each colour step must position it again.
    platform::GotoRowCol(row, column);
    platform::PrintLine(std::string(1, ch));
    TimerDelay(ScaledDelay(4));
  }
  platform::SetColors(platform::kLightGrey, platform::kBlack);
}

void TimerDelay(std::uint16_t ticks) { platform::DelayTicks(ticks); }
