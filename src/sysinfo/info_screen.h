#pragma once
// The HELP information and greetings pages, with the speed benchmark.

#include <cstdint>

void ShowInfoScreen();
// Passes of the benchmark loop completed within one second of the clock (at most 20,000,000).
std::int32_t MeasureLoopRate();
void PrepareDelayTimer();
std::uint16_t GetVirtualMachineNumber();
