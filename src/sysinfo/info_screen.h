#pragma once
// The HELP information and greetings pages, with the speed benchmark.

#include <cstdint>
#include <string>

// The rest of the HELP run after the help text: a key prompt, the information page, a key
// prompt and the greetings page. Expects the cursor at the start of a line.
void ShowInfoScreen();
// Passes of the benchmark loop completed within one second of the clock (at most 20,000,000).
std::int32_t MeasureLoopRate();
// Readies the animation timer; this host has none to program.
void PrepareDelayTimer();
// The host's number for the machine the program runs on: the terminal's number, 0 without one.
std::uint16_t GetVirtualMachineNumber();

// The pieces of ShowInfoScreen, in the order it calls them.

// A line in colour 14 asking for a key, then a wait for one (a pending key ends it at once).
void ShowKeyPrompt();
// Header, the benchmark (which sets AnimationDelayUnit) and rows 3 to 11 of the page.
void ShowInformationPage();
// Header and the greetings on rows 4 to 12.
void ShowGreetingsPage();

// AnimationDelayUnit for a pass count: passes / 50 rounded half to even; 800 when that
// exceeds 32,767, so a 20-character heading animates in about half a second.
std::int16_t DelayUnitForPasses(std::int32_t passes);
// The ZolvaMIPS figure: passes / 100 with grouped thousands and two decimals, no blanks.
std::string ZolvaMipsText(std::int32_t passes);
