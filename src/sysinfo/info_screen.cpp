/*
 * Shows two pages of text, an information page and a greetings page, each after a key press. The
 * information page first counts how many clock readings fit between two changes of the clock text.
 * That one count gives both the speed figure on the page and the delay unit for the animated
 * headings, so the measurement has to come before the first heading on either page.
 */
#include "sysinfo/info_screen.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/find.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "startup/console_helpers.h"
#include "startup/number_format.h"
#include "startup/rounding.h"
#include "sysinfo/cpu_identify.h"

namespace {

constexpr std::int32_t kMaxPasses = 20000000;
constexpr std::int32_t kPassesPerDelayUnit = 50;
constexpr std::int32_t kLargestDelayUnit = 32767;
// (32 x 20 + 96) x 800 ticks of 1/1,193,182 s: a 20-character heading in about 0.49 s.
constexpr std::int16_t kFastMachineDelayUnit = 800;

constexpr int kBenchmarkRow = 3;
// "Programmed using " leaves 63 columns; one less keeps the line end from adding a row.
constexpr std::size_t kMaxToolchainLength = 62;

constexpr std::string_view kKeyPrompt = "Press almost any key to continue...";
constexpr std::string_view kCpuCredit = " (thanks to my brother for the machine)";
constexpr std::string_view kKitCredit = ", with thanks to its kind author";

constexpr std::array<std::string_view, 5> kGreetingLines = {
    "To my friends of the late-night chat:", "Night Owl, Tinker, Marmalade and Zeb.",
    "To the message network crowd:",         "Old Sparky, Bytewise and Lantern Jack.",
    "Thanks for the tips and the laughs!",
};
constexpr std::string_view kPartnerGreeting = "And to my love, for all the patience.";

void PrintInColor(int foreground, std::string_view text) {
  platform::SetColors(foreground, platform::kBlack);
  platform::Print(text);
}

void PrintLineInColor(int foreground, std::string_view text) {
  platform::SetColors(foreground, platform::kBlack);
  platform::PrintLine(text);
}

}  // namespace

// Divides the count by 50: 1,000,000 passes give 20000. From 1,638,375 passes on the quotient
// rounds to 32768 or more, which a signed 16-bit unit cannot hold, so the fixed unit is returned;
// a count stopped at kMaxPasses ends there too.
std::int16_t DelayUnitForPasses(std::int32_t passes) {
  // Every 32-bit count over 50 is exact enough in a double to tell a half from its neighbours.
  const double unit = RoundHalfEven(static_cast<double>(passes) / kPassesPerDelayUnit);
  if (unit > kLargestDelayUnit) {
    return kFastMachineDelayUnit;
  }
  // Counts are never negative; a negative unit would turn every delay into ~65,000 ticks.
  return static_cast<std::int16_t>(std::max(unit, 0.0));
}

// Shows hundredths of the count, so 1,234,567 passes read 12,345.67 with the default symbols. Even
// kMaxPasses, as 200,000.00, fits the pattern, so no "%" appears.
std::string ZolvaMipsText(std::int32_t passes) {
  return platform::TrimBlanks(FormatNumber("###,###,###.##", passes / 100.0));
}

std::int32_t MeasureLoopRate() {
  const std::string first = platform::ClockText();
  std::string remembered = platform::ClockText();
  // Waits for the clock text to change, so that counting starts at the beginning of an interval
  // and not partway through one.
  while (remembered == first) {
    remembered = platform::ClockText();
  }
  // One pass: the counter's test, one clock reading, one comparison, one increment.
  std::int32_t passes = 0;
  // The count ends at the next change of the text, or at kMaxPasses if that comes first.
  while (passes < kMaxPasses && platform::ClockText() == remembered) {
    ++passes;
  }
  return passes;
}

void PrepareDelayTimer() {}

std::uint16_t GetVirtualMachineNumber() { return platform::TerminalNumber(); }

void ShowKeyPrompt() {
  PrintLineInColor(platform::kYellow, kKeyPrompt);
  platform::WaitKey();
}

void ShowInformationPage() {
  DrawScreenHeader();
  platform::GotoRowCol(kBenchmarkRow, 1);
  platform::Print("Testing ZolvaMIPS...");
  // Back to the start of the row, so that the 21 characters of the result heading cover the 20 of
  // this notice.
  platform::GotoRowCol(kBenchmarkRow, 1);
  platform::FlushConsole();  // the benchmark prints nothing, so show the line before it
  const std::int32_t passes = MeasureLoopRate();
  // Set ahead of the first AnimateText; the greetings page measures nothing and relies on this
  // value.
  AnimationDelayUnit = DelayUnitForPasses(passes);
  PrepareDelayTimer();

  AnimateText("ZolvaMIPS calculated ");
  PrintLineInColor(platform::kLightCyan, ZolvaMipsText(passes));
  platform::PrintLine();

  AnimateText("Software acknowledges:");
  platform::PrintLine();
  platform::PrintLine();

  AnimateText("Programmed using ");
  PrintLineInColor(platform::kLightCyan, platform::ToolchainText().substr(0, kMaxToolchainLength));

  AnimateText("Running under a ");
  PrintInColor(platform::kLightCyan, IdentifyCpu());
  PrintLineInColor(platform::kBrightWhite, kCpuCredit);

  AnimateText("Windows Virtual Machine Number ");
  // A 16-bit number has at most five digits, so it fits the eight places, and the padding is
  // trimmed off.
  PrintLineInColor(platform::kLightCyan,
                   platform::TrimBlanks(FormatNumber("########", GetVirtualMachineNumber())));

  AnimateText("Portions of code from ");
  PrintInColor(platform::kLightCyan, "WinLib 1.0");
  PrintLineInColor(platform::kBrightWhite, kKitCredit);
}

void ShowGreetingsPage() {
  DrawScreenHeader();
  platform::PrintLine();
  AnimateText("Greetings:");
  platform::PrintLine();
  platform::PrintLine();
  for (std::string_view line : kGreetingLines) {
    AnimateText(std::string(line));
    platform::PrintLine();
  }
  platform::PrintLine();
  AnimateText(std::string(kPartnerGreeting));
  platform::PrintLine();
}

// Each prompt holds the text already on screen until a key is pressed; after the greetings the
// function returns without waiting.
void ShowInfoScreen() {
  platform::PrintLine();
  ShowKeyPrompt();
  ShowInformationPage();
  ShowKeyPrompt();
  ShowGreetingsPage();
}
