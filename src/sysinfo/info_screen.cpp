// TEMPORARY STUB (lead): replaced by the HELP helper.
#include "sysinfo/info_screen.h"

void ShowInfoScreen() {}
std::int32_t MeasureLoopRate() { return 0; }
void PrepareDelayTimer() {}
std::uint16_t GetVirtualMachineNumber() { return 0; }
