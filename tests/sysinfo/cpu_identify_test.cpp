/*
 * Checks how a processor becomes its display text. Tables test the text and the maker prefix
 * directly; then hand-made probes go through DecodeCpuProbe, which yields a class number and a
 * 12-byte vendor ID, and through CpuDisplayTextOfProbe, which also handles hosts that are not x86.
 * The last test runs the real probe and compares the result with the Linux kernel's own report, so
 * it skips where there is no such report.
 */
#include "sysinfo/cpu_identify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/cpu_probe.h"

namespace {

// Twelve NUL bytes, which compare unequal to an empty string. DecodeCpuProbe must return exactly
// this when CPUID is absent.
const std::string kNoCpuidVendor(12, '\0');

// In the rows for families 7, 8, 10 and 15 the digit is the character '0' + family, so 10 gives
// ':' and 15 gives '?', which follow '9' in ASCII. The maker changes the text in classes 4 to 6;
// the rows outside that range show "Intel" even for an AMD vendor ID.
TEST(CpuDisplayText, NamesEveryClassAndMaker) {
  struct Row {
    const char* why;
    int cpuClass;
    std::string vendorId;
    const char* expected;
  };
  const Row rows[] = {
      {"8088/8086", 0, kNoCpuidVendor, "Intel 8088/8086"},
      {"80186", 1, kNoCpuidVendor, "Intel 80186"},
      {"80286", 2, kNoCpuidVendor, "Intel 80286"},
      {"80386", 3, kNoCpuidVendor, "Intel 80386"},
      {"NEC V20/V30", 255, kNoCpuidVendor, "NEC V20/V30"},
      {"80486 without CPUID falls back to Intel", 4, kNoCpuidVendor, "Intel 80486"},
      {"Intel family 4", 4, "GenuineIntel", "Intel 80486"},
      {"Intel family 5", 5, "GenuineIntel", "Intel Pentium"},
      {"Intel family 6", 6, "GenuineIntel", "Intel Pentium Pro"},
      {"AMD family 4", 4, "AuthenticAMD", "AMD 80486"},
      {"AMD family 5", 5, "AuthenticAMD", "AMD Pentium"},
      {"AMD family 6", 6, "AuthenticAMD", "AMD Pentium Pro"},
      {"NexGen family 5", 5, "NexGenDevice", "NexGen Pentium"},
      {"UMC family 4", 4, "UMC UMC UMC ", "UMC 80486"},
      {"an unknown maker gets Intel", 5, "ElsewhereInc", "Intel Pentium"},
      {"the comparison is exact: case", 6, "authenticamd", "Intel Pentium Pro"},
      {"the comparison is exact: one character short", 5, "AuthenticAM", "Intel Pentium"},
      {"the comparison is exact: trailing blank of UMC", 4, "UMC UMC UMC", "Intel 80486"},
      {"classes 0 to 3 ignore the maker", 3, "AuthenticAMD", "Intel 80386"},
      {"family 7", 7, "GenuineIntel", "Intel 80786"},
      {"family 7 ignores the maker", 7, "AuthenticAMD", "Intel 80786"},
      {"family 8", 8, "GenuineIntel", "Intel 80886"},
      {"family 10 is the colon", 10, "GenuineIntel", "Intel 80:86"},
      {"family 15 is the question mark", 15, "GenuineIntel", "Intel 80?86"},
      {"family 15 ignores the maker", 15, "AuthenticAMD", "Intel 80?86"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(CpuDisplayText(static_cast<std::uint8_t>(row.cpuClass), row.vendorId), row.expected);
  }
}

// The prefix carries its own trailing blank. An unknown maker, the twelve NULs and an empty string
// all fall back to Intel.
TEST(MakerPrefix, ComesFromTheVendorTable) {
  EXPECT_EQ(MakerPrefix("GenuineIntel"), "Intel ");
  EXPECT_EQ(MakerPrefix("AuthenticAMD"), "AMD ");
  EXPECT_EQ(MakerPrefix("NexGenDevice"), "NexGen ");
  EXPECT_EQ(MakerPrefix("UMC UMC UMC "), "UMC ");
  EXPECT_EQ(MakerPrefix("ElsewhereInc"), "Intel ");
  EXPECT_EQ(MakerPrefix(kNoCpuidVendor), "Intel ");
  EXPECT_EQ(MakerPrefix(""), "Intel ");
}

// CPUID leaf 0 register values of two makers (the vendor text in EBX, EDX, ECX).
constexpr std::uint32_t kIntelEbx = 0x756E6547;  // "Genu"
// The lowest byte is the first character: 0x69 'i', 0x6E 'n', 0x65 'e', 0x49 'I'.
constexpr std::uint32_t kIntelEdx = 0x49656E69;  // "ineI"
constexpr std::uint32_t kIntelEcx = 0x6C65746E;  // "ntel"
constexpr std::uint32_t kAmdEbx = 0x68747541;    // "Auth"
constexpr std::uint32_t kAmdEdx = 0x69746E65;    // "enti"
constexpr std::uint32_t kAmdEcx = 0x444D4163;    // "cAMD"

// The vendor registers are passed in text order, EBX, EDX, ECX. Swapping the last two would still
// compile but give "GenuntelineI".
platform::CpuProbe X86Probe(std::uint32_t eax, std::uint32_t ebx, std::uint32_t edx,
                            std::uint32_t ecx) {
  platform::CpuProbe probe;
  probe.isX86 = true;
  probe.hasAlignmentFlag = true;
  probe.hasCpuid = true;
  probe.signatureEax = eax;
  probe.vendorEbx = ebx;
  probe.vendorEdx = edx;
  probe.vendorEcx = ecx;
  return probe;
}

// The family is the four bits 8 to 11 of the signature: 0x000906EA gives 6 and 0x00A20F12 gives
// 15, without adding the extended family in the higher bits.
TEST(DecodeCpuProbe, TakesTheFamilyBitsAndTheVendorBytes) {
  struct Row {
    const char* why;
    platform::CpuProbe probe;
    int cpuClass;
    std::string vendorId;
    const char* display;
  };
  platform::CpuProbe i386;
  // The probes below rely on CpuProbe's flags being false until set. An x86 without the alignment
  // flag is an 80386; with that flag but no CPUID it is an 80486.
  i386.isX86 = true;
  platform::CpuProbe i486 = i386;
  i486.hasAlignmentFlag = true;
  platform::CpuProbe i486WithRegisters = i486;
  i486WithRegisters.vendorEbx = kAmdEbx;  // stale values must not be read without CPUID
  platform::CpuProbe arm;
  arm.hostProcessorName = "ARMv7 Processor rev 4 (v7l)";
  platform::CpuProbe nameless;
  platform::CpuProbe longName;
  // Ten characters over the limit, so the expected text is the first 40.
  longName.hostProcessorName = std::string(50, 'x');
  const Row rows[] = {
      {"Pentium signature", X86Probe(0x00000543, kIntelEbx, kIntelEdx, kIntelEcx), 5,
       "GenuineIntel", "Intel Pentium"},
      {"family 6 with model and stepping bits",
       X86Probe(0x000906EA, kIntelEbx, kIntelEdx, kIntelEcx), 6, "GenuineIntel",
       "Intel Pentium Pro"},
      {"extended family bits are ignored", X86Probe(0x00A20F12, kAmdEbx, kAmdEdx, kAmdEcx), 15,
       "AuthenticAMD", "Intel 80?86"},
      {"AMD family 5", X86Probe(0x00000562, kAmdEbx, kAmdEdx, kAmdEcx), 5, "AuthenticAMD",
       "AMD Pentium"},
      {"no alignment flag: 80386", i386, 3, kNoCpuidVendor, "Intel 80386"},
      {"no ID flag: 80486 without CPUID", i486, 4, kNoCpuidVendor, "Intel 80486"},
      {"no ID flag: registers are not read", i486WithRegisters, 4, kNoCpuidVendor, "Intel 80486"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const CpuIdentity identity = DecodeCpuProbe(row.probe);
    EXPECT_EQ(identity.cpuClass, row.cpuClass);
    EXPECT_EQ(identity.vendorId, row.vendorId);
    EXPECT_EQ(CpuDisplayTextOfProbe(row.probe), row.display);
  }
  // Probes that are not x86 show the host's own processor name. They stand outside the table
  // because no class or vendor ID is checked for them.
  EXPECT_EQ(CpuDisplayTextOfProbe(arm), "ARMv7 Processor rev 4 (v7l)");
  EXPECT_EQ(CpuDisplayTextOfProbe(nameless), "unknown processor");
  EXPECT_EQ(CpuDisplayTextOfProbe(longName), std::string(40, 'x'));
}

// The value of the first "key : value" line of /proc/cpuinfo, "" when there is none.
std::string CpuInfoValue(const std::string& key) {
  std::ifstream cpuInfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuInfo, line)) {
    const auto colon = line.find(':');
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test: the key "cpu" would also accept a "cpu family" line.
    if (colon == std::string::npos || line.rfind(key, 0) != 0) {
      continue;
    }
    const auto start = line.find_first_not_of(" \t", colon + 1);
    // A value of blanks alone gives npos, and substr would throw on that position.
    return start == std::string::npos ? "" : line.substr(start);
  }
  return "";
}

TEST(ProbeCpu, AgreesWithTheKernelsProcessorReport) {
  const platform::CpuProbe probe = platform::ProbeCpu();
  const std::string vendor = CpuInfoValue("vendor_id");
  const std::string family = CpuInfoValue("cpu family");
  if (!probe.isX86 || vendor.empty() || family.empty()) {
    GTEST_SKIP() << "not an x86 processor with a kernel report of its vendor and family";
  }
  const CpuIdentity identity = DecodeCpuProbe(probe);
  EXPECT_EQ(identity.vendorId, vendor);
  // The kernel adds the extended family to a base family of 15.
  const int kernelFamily = std::stoi(family);
  // The class is a four-bit base family and cannot exceed 15. For signature 0x00A20F12 the kernel
  // reports 15 + 10 = 25, while the class stays 15.
  EXPECT_EQ(identity.cpuClass, kernelFamily >= 15 ? 15 : kernelFamily);
  // IdentifyCpu must give the same text as probing, decoding and formatting in separate steps.
  EXPECT_EQ(IdentifyCpu(), CpuDisplayText(identity.cpuClass, identity.vendorId));
}

}  // namespace
