#pragma once
// The processor's display name for the HELP information page.

#include <cstdint>
#include <string>

#include "platform/cpu_probe.h"

// The processor's class and maker as the x86 tests found them.
struct CpuIdentity {
  // 0 8088/8086, 1 80186, 2 80286, 3 80386, 4 80486, 255 NEC V20/V30; with CPUID the
  // family number 0 to 15.
  std::uint8_t cpuClass = 0;
  // CPUID's 12-character vendor identification; 12 NUL characters without CPUID.
  std::string vendorId = std::string(12, '\0');
};

// The maker text put before the family names of classes 4 to 6, by exact comparison of
// all 12 characters of vendorId; "Intel " for every vendor not in its table.
std::string MakerPrefix(const std::string& vendorId);
// The display text of a class and vendor ("Intel 80386", "AMD Pentium", "Intel 80?86").
std::string CpuDisplayText(std::uint8_t cpuClass, const std::string& vendorId);

// Class and vendor from the probe's flag tests and CPUID registers (x86 only).
CpuIdentity DecodeCpuProbe(const platform::CpuProbe& probe);
// The display text of a probe: CpuDisplayText on x86, else the host's name for the
// processor, cut to 40 characters ("unknown processor" when the host gives none).
std::string CpuDisplayTextOfProbe(const platform::CpuProbe& probe);

// The display name of the processor the program runs on. Prints nothing.
std::string IdentifyCpu();
