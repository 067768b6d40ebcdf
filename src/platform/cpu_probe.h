#pragma once
// The processor as the host shows it: the CPUID registers on x86, the host's name elsewhere.

#include <cstdint>
#include <string>

namespace platform {

// What ProbeCpu found, undecoded. On x86 the flag tests and the CPUID registers; on any
// other processor only hostProcessorName.
struct CpuProbe {
  bool isX86 = false;
  // EFLAGS bit 18 (alignment check) could be toggled; an 80386 cannot.
  bool hasAlignmentFlag = false;
  // EFLAGS bit 21 (ID) could be toggled, so the CPUID instruction exists.
  bool hasCpuid = false;
  std::uint32_t signatureEax = 0;  // CPUID leaf 1, EAX (family in bits 8 to 11)
  std::uint32_t vendorEbx = 0;     // CPUID leaf 0: the vendor text is EBX, EDX, ECX
  std::uint32_t vendorEdx = 0;     // in memory order
  std::uint32_t vendorEcx = 0;
  // Not x86: the processor's name as the host reports it (CP437), "" when it reports none.
  std::string hostProcessorName;
};

// Reads the processor's registers (x86) or the host's name for it (elsewhere). Changes no
// program state; on 32-bit x86 it toggles and restores flags of the calling thread only.
CpuProbe ProbeCpu();

}  // namespace platform
