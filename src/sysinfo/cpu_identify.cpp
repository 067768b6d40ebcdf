#include "sysinfo/cpu_identify.h"

#include <cstddef>

namespace {

// A host's processor name is cut here so that the line "Running under a " with its credit
// stays on one row.
constexpr std::size_t kMaxHostNameLength = 40;

// CPUID leaf 1, EAX: .... .... .... .... .... FFFF MMMM SSSS (F family, M model, S stepping)
constexpr std::uint32_t kFamilyShift = 8;
constexpr std::uint32_t kFamilyMask = 0xF;

constexpr std::uint8_t kClass80386 = 3;
constexpr std::uint8_t kClass80486 = 4;

struct MakerRow {
  const char* vendorId;
  const char* prefix;
};

// clang-format off
constexpr MakerRow kMakerTable[] = {
    {"GenuineIntel", "Intel "},
    {"AuthenticAMD", "AMD "},
    {"NexGenDevice", "NexGen "},
    {"UMC UMC UMC ", "UMC "},
};
// clang-format on

constexpr const char* kDefaultMakerPrefix = "Intel ";

// The four bytes of a register in memory order (x86 is little-endian).
void AppendRegisterBytes(std::string& text, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    text.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::string MakerPrefix(const std::string& vendorId) {
  for (const MakerRow& row : kMakerTable) {
    if (vendorId == row.vendorId) {
      return row.prefix;
    }
  }
  return kDefaultMakerPrefix;
}

std::string CpuDisplayText(std::uint8_t cpuClass, const std::string& vendorId) {
  switch (cpuClass) {
    case 0:
      return "Intel 8088/8086";
    case 1:
      return "Intel 80186";
    case 2:
      return "Intel 80286";
    case 3:
      return "Intel 80386";
    case 4:
      return MakerPrefix(vendorId) + "80486";
    case 5:
      return MakerPrefix(vendorId) + "Pentium";
    case 6:
      return MakerPrefix(vendorId) + "Pentium Pro";
    case 255:
      return "NEC V20/V30";
    default:
      // Families 7 to 15 as one character after "80": code 48 + class ("7", ..., "?").
      return std::string("Intel 80") + static_cast<char>(48 + cpuClass) + "86";
  }
}

CpuIdentity DecodeCpuProbe(const platform::CpuProbe& probe) {
  CpuIdentity identity;
  if (!probe.hasAlignmentFlag) {
    identity.cpuClass = kClass80386;
    return identity;
  }
  if (!probe.hasCpuid) {
    identity.cpuClass = kClass80486;
    return identity;
  }
  identity.cpuClass = static_cast<std::uint8_t>((probe.signatureEax >> kFamilyShift) & kFamilyMask);
  identity.vendorId.clear();
  AppendRegisterBytes(identity.vendorId, probe.vendorEbx);
  AppendRegisterBytes(identity.vendorId, probe.vendorEdx);
  AppendRegisterBytes(identity.vendorId, probe.vendorEcx);
  return identity;
}

std::string CpuDisplayTextOfProbe(const platform::CpuProbe& probe) {
  if (!probe.isX86) {
    if (probe.hostProcessorName.empty()) {
      return "unknown processor";
    }
    return probe.hostProcessorName.substr(0, kMaxHostNameLength);
  }
  const CpuIdentity identity = DecodeCpuProbe(probe);
  return CpuDisplayText(identity.cpuClass, identity.vendorId);
}

std::string IdentifyCpu() { return CpuDisplayTextOfProbe(platform::ProbeCpu()); }
