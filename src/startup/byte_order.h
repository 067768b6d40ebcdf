#pragma once
// 32-bit fields of binary files read in their stated byte order.

#include <cstdint>

// The four bytes from bytes on, most significant first (MPEG headers, Xing and VBRI counts).
constexpr std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The four bytes from bytes on, least significant first (RIFF and APEv2 fields).
constexpr std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
         (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}
