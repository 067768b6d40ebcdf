#pragma once
// CRC-16 with the polynomial 8005h, as MPEG audio streams carry it:
// - FrameCrc16: most significant bit first (ISO/IEC 11172-3's CRC of a frame's header and side
//   information), over whole bytes or over a count of bits;
// - ReflectedCrc16: least significant bit first (polynomial A001h), start 0, no final XOR, as
//   the LAME tag keeps its own CRC and its music CRC; fast over long runs of bytes (a fold by
//   carry-less multiplication where the CPU has it, on 256-bit registers where it can, else
//   sixteen table lookups per 16 bytes).

#include <cstddef>
#include <cstdint>

// The frame CRC of size bytes, carried on from crc (start FFFFh for a frame).
std::uint16_t FrameCrc16(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size);
// The frame CRC of the first bitCount bits from bytes (most significant bit of each byte first).
std::uint16_t FrameCrc16Bits(std::uint16_t crc, const std::uint8_t* bytes, std::size_t bitCount);

// The reflected CRC of size bytes, carried on from crc; the fastest way this CPU has.
std::uint16_t ReflectedCrc16(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size);

// The ways of the reflected CRC, each exposed so that each can be tested on any CPU that has it.
enum class CrcWay {
  kTables,   // sixteen table lookups per 16 bytes
  kFold128,  // carry-less multiply (PCLMULQDQ), four 128-bit blocks a round
  kFold256,  // the same on 256-bit registers (VPCLMULQDQ, AVX2), eight blocks a round
};
// The reflected CRC by one way, carried on from crc; false (crc untouched) where this CPU has
// not the instructions it needs.
bool ReflectedCrc16By(CrcWay way, std::uint16_t& crc, const std::uint8_t* bytes, std::size_t size);
