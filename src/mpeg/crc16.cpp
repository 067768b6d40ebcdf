#include "mpeg/crc16.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORBATIX_CARRYLESS 1
#endif

namespace {

std::uint16_t FrameCrcBit(std::uint16_t crc, bool bit) {
  const bool top = ((crc & 0x8000) != 0) != bit;
  crc = static_cast<std::uint16_t>(crc << 1);
  return top ? static_cast<std::uint16_t>(crc ^ 0x8005) : crc;
}

// Slice k of the tables: the CRC of a byte followed by k zero bytes.
constexpr std::size_t kSlices = 16;
struct ReflectedTables {
  std::array<std::array<std::uint16_t, 256>, kSlices> slices{};
  constexpr ReflectedTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t crc = i;
      for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
      }
      slices[0][i] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t i = 0; i < 256; ++i) {
      for (std::size_t s = 1; s < kSlices; ++s) {
        const std::uint16_t prev = slices[s - 1][i];
        slices[s][i] = static_cast<std::uint16_t>((prev >> 8) ^ slices[0][prev & 0xFF]);
      }
    }
  }
};
constexpr ReflectedTables kTables;

#ifdef SORBATIX_CARRYLESS
// The fold. A 16-byte block loaded little-endian holds the stream's bits in order (bit j of the
// register is the block's j-th bit, the coefficient of x^(127-j)); a carry-less product of two
// such halves is the bit-reversed product times x. A block A = Ah x^64 + Al standing D bits
// before another is congruent (mod P = x^16 + 8005h) to Ah (x^(D+63) mod P) x + Al (x^(D-1)
// mod P) x, a value of under 128 bits added into that block; the CRC of what is left, a block
// and a tail, is the CRC of the whole.
constexpr std::uint64_t XPowerModP(unsigned n) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if ((r & 0x10000) != 0) {
      r ^= 0x18005;
    }
  }
  return r;
}
constexpr std::uint64_t Reversed64(std::uint64_t v) {
  std::uint64_t r = 0;
  for (int i = 0; i < 64; ++i) {
    r = (r << 1) | ((v >> i) & 1);
  }
  return r;
}
struct FoldConstants {
  long long high;  // multiplies the block's first 64 bits
  long long low;   // its last 64
};
constexpr FoldConstants Fold(unsigned distanceBits) {
  return {static_cast<long long>(Reversed64(XPowerModP(distanceBits + 63))),
          static_cast<long long>(Reversed64(XPowerModP(distanceBits - 1)))};
}
constexpr FoldConstants kFold512 = Fold(512);
constexpr FoldConstants kFold128 = Fold(128);

__attribute__((target("pclmul,sse2"))) inline __m128i FoldBlock(__m128i block, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// size >= 64.
__attribute__((target("pclmul,sse2"))) std::uint16_t FoldedRun(std::uint16_t crc,
                                                               const std::uint8_t* p,
                                                               std::size_t size) {
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(crc));  // the start in the first bits
  __m128i x1 = Load(p + 16);
  __m128i x2 = Load(p + 32);
  __m128i x3 = Load(p + 48);
  p += 64;
  size -= 64;
  const __m128i k512 = _mm_set_epi64x(kFold512.low, kFold512.high);
  while (size >= 64) {
    x0 = _mm_xor_si128(FoldBlock(x0, k512), Load(p));
    x1 = _mm_xor_si128(FoldBlock(x1, k512), Load(p + 16));
    x2 = _mm_xor_si128(FoldBlock(x2, k512), Load(p + 32));
    x3 = _mm_xor_si128(FoldBlock(x3, k512), Load(p + 48));
    p += 64;
    size -= 64;
  }
  const __m128i k128 = _mm_set_epi64x(kFold128.low, kFold128.high);
  x1 = _mm_xor_si128(x1, FoldBlock(x0, k128));
  x2 = _mm_xor_si128(x2, FoldBlock(x1, k128));
  x3 = _mm_xor_si128(x3, FoldBlock(x2, k128));
  while (size >= 16) {
    x3 = _mm_xor_si128(FoldBlock(x3, k128), Load(p));
    p += 16;
    size -= 16;
  }
  alignas(16) std::uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x3);
  return ReflectedCrc16Tables(ReflectedCrc16Tables(0, last, sizeof last), p, size);
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}
#endif

constexpr std::size_t kShortestFold = 64;

}  // namespace

std::uint16_t FrameCrc16(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
  return FrameCrc16Bits(crc, bytes, size * 8);
}

std::uint16_t FrameCrc16Bits(std::uint16_t crc, const std::uint8_t* bytes, std::size_t bitCount) {
  for (std::size_t i = 0; i < bitCount; ++i) {
    crc = FrameCrcBit(crc, ((bytes[i / 8] >> (7 - i % 8)) & 1) != 0);
  }
  return crc;
}

std::uint16_t ReflectedCrc16Tables(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
  const auto& t = kTables.slices;
  std::size_t i = 0;
  std::uint32_t c = crc;
  for (; i + kSlices <= size; i += kSlices) {
    const std::uint8_t* b = bytes + i;
    std::uint32_t next = t[kSlices - 1][(c ^ b[0]) & 0xFF] ^ t[kSlices - 2][(c >> 8) ^ b[1]];
    for (std::size_t k = 2; k < kSlices; ++k) {
      next ^= t[kSlices - 1 - k][b[k]];
    }
    c = next;
  }
  for (; i < size; ++i) {
    c = (c >> 8) ^ t[0][(c ^ bytes[i]) & 0xFF];
  }
  return static_cast<std::uint16_t>(c);
}

bool ReflectedCrc16Folded(std::uint16_t& crc, const std::uint8_t* bytes, std::size_t size) {
#ifdef SORBATIX_CARRYLESS
  if (!HasCarrylessMultiply()) {
    return false;
  }
  crc =
      size >= kShortestFold ? FoldedRun(crc, bytes, size) : ReflectedCrc16Tables(crc, bytes, size);
  return true;
#else
  (void)crc;
  (void)bytes;
  (void)size;
  return false;
#endif
}

std::uint16_t ReflectedCrc16(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
  if (size >= kShortestFold && ReflectedCrc16Folded(crc, bytes, size)) {
    return crc;
  }
  return ReflectedCrc16Tables(crc, bytes, size);
}
