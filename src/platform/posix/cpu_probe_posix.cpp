#include "platform/cpu_probe.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#else
#include <sys/utsname.h>

#include <fstream>
#include <string_view>

#include "platform/cp437.h"
#endif

namespace platform {

namespace {

#if defined(__i386__)
constexpr std::uint32_t kAlignmentCheckFlag = 1u << 18;

// Toggles EFLAGS bit 18 and reports whether it changed, then restores EFLAGS. The stack
// stays 4-aligned between the pushes and pops (the 32-bit ABI keeps it so), so no access
// faults while alignment checking may be on.
bool CanToggleAlignmentFlag() {
  std::uint32_t original = 0;
  std::uint32_t toggled = 0;
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl %2, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      : "=&r"(original), "=&r"(toggled)
      : "i"(kAlignmentCheckFlag)
      : "cc");
  return ((original ^ toggled) & kAlignmentCheckFlag) != 0;
}
#endif

#if !defined(__i386__) && !defined(__x86_64__)
// The value of a "name : value" line of /proc/cpuinfo for the first key that has one.
std::string CpuInfoName() {
  std::ifstream cpuInfo("/proc/cpuinfo");
  std::string line;
  for (std::string_view key : {"model name", "Processor", "cpu model", "cpu", "uarch"}) {
    cpuInfo.clear();
    cpuInfo.seekg(0);
    while (std::getline(cpuInfo, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) {
        continue;
      }
      std::string name = line.substr(0, colon);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.pop_back();
      }
      if (name != key) {
        continue;
      }
      std::string value = line.substr(colon + 1);
      const auto start = value.find_first_not_of(" \t");
      if (start != std::string::npos) {
        return value.substr(start);
      }
    }
  }
  return "";
}
#endif

}  // namespace

CpuProbe ProbeCpu() {
  CpuProbe probe;
#if defined(__i386__) || defined(__x86_64__)
  probe.isX86 = true;
#if defined(__i386__)
  // A 32-bit program runs on an 80386 at least, so the 16-bit FLAGS tests cannot decide.
  probe.hasAlignmentFlag = CanToggleAlignmentFlag();
  // __get_cpuid_max performs the ID flag test itself and gives 0 without CPUID.
  probe.hasCpuid = probe.hasAlignmentFlag && __get_cpuid_max(0, nullptr) != 0;
#else
  // Every 64-bit x86 processor has the alignment flag and CPUID.
  probe.hasAlignmentFlag = true;
  probe.hasCpuid = true;
#endif
  if (probe.hasCpuid) {
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    probe.vendorEbx = ebx;
    probe.vendorEdx = edx;
    probe.vendorEcx = ecx;
    __cpuid(1, eax, ebx, ecx, edx);
    probe.signatureEax = eax;
  }
#else
  std::string name = CpuInfoName();
  if (name.empty()) {
    utsname system{};
    if (uname(&system) == 0) {
      name = system.machine;
    }
  }
  probe.hostProcessorName = Cp437FromUtf8(name);
#endif
  return probe;
}

}  // namespace platform
