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

std::uint16_t TablesCrc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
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
constexpr FoldConstants kFold1024 = Fold(1024);

__attribute__((target("pclmul,sse2"))) inline __m128i FoldBlock(__m128i block, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 128-bit block x and the blocks from p on (size bytes) folded down to one CRC.
__attribute__((target("pclmul,sse2"))) std::uint16_t FinishFold(__m128i x, const std::uint8_t* p,
                                                                std::size_t size) {
  const __m128i k128 = _mm_set_epi64x(kFold128.low, kFold128.high);
  while (size >= 16) {
    x = _mm_xor_si128(FoldBlock(x, k128), Load(p));
    p += 16;
    size -= 16;
  }
  alignas(16) std::uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return TablesCrc(TablesCrc(0, last, sizeof last), p, size);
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
  return FinishFold(x3, p, size);
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m256i FoldWide(__m256i blocks,
                                                                          __m256i k) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(blocks, k, 0x00),
                          _mm256_clmulepi64_epi128(blocks, k, 0x11));
}

__attribute__((target("vpclmulqdq,avx2,pclmul"))) inline __m256i LoadWide(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// size >= 128: eight blocks a round, two in each 256-bit register (its low half the first),
// each folded 1024 bits on; then block by block as the narrow fold ends.
__attribute__((target("vpclmulqdq,avx2,pclmul"))) std::uint16_t WideFoldedRun(std::uint16_t crc,
                                                                              const std::uint8_t* p,
                                                                              std::size_t size) {
  __m256i y[4] = {_mm256_xor_si256(LoadWide(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc))),
                  LoadWide(p + 32), LoadWide(p + 64), LoadWide(p + 96)};
  p += 128;
  size -= 128;
  const __m256i k1024 =
      _mm256_set_epi64x(kFold1024.low, kFold1024.high, kFold1024.low, kFold1024.high);
  while (size >= 128) {
    for (std::size_t i = 0; i < 4; ++i) {
      y[i] = _mm256_xor_si256(FoldWide(y[i], k1024), LoadWide(p + 32 * i));
    }
    p += 128;
    size -= 128;
  }
  const __m128i k128 = _mm_set_epi64x(kFold128.low, kFold128.high);
  __m128i x = _mm256_castsi256_si128(y[0]);
  x = _mm_xor_si128(FoldBlock(x, k128), _mm256_extracti128_si256(y[0], 1));
  for (std::size_t i = 1; i < 4; ++i) {
    x = _mm_xor_si128(FoldBlock(x, k128), _mm256_castsi256_si128(y[i]));
    x = _mm_xor_si128(FoldBlock(x, k128), _mm256_extracti128_si256(y[i], 1));
  }
  return FinishFold(x, p, size);
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}

bool HasWideCarrylessMultiply() {
  static const bool has = HasCarrylessMultiply() && __builtin_cpu_supports("vpclmulqdq") &&
                          __builtin_cpu_supports("avx2");
  return has;
}
#endif

constexpr std::size_t kShortestFold = 64;
constexpr std::size_t kShortestWideFold = 128;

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

std::uint16_t ReflectedCrc16(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
#ifdef SORBATIX_CARRYLESS
  if (size >= kShortestWideFold && HasWideCarrylessMultiply()) {
    return WideFoldedRun(crc, bytes, size);
  }
  if (size >= kShortestFold && HasCarrylessMultiply()) {
    return FoldedRun(crc, bytes, size);
  }
#endif
  return TablesCrc(crc, bytes, size);
}

bool ReflectedCrc16By(CrcWay way, std::uint16_t& crc, const std::uint8_t* bytes, std::size_t size) {
  switch (way) {
    case CrcWay::kTables:
      crc = TablesCrc(crc, bytes, size);
      return true;
#ifdef SORBATIX_CARRYLESS
    case CrcWay::kFold128:
      if (!HasCarrylessMultiply()) {
        return false;
      }
      crc = size >= kShortestFold ? FoldedRun(crc, bytes, size) : TablesCrc(crc, bytes, size);
      return true;
    case CrcWay::kFold256:
      if (!HasWideCarrylessMultiply()) {
        return false;
      }
      crc =
          size >= kShortestWideFold ? WideFoldedRun(crc, bytes, size) : TablesCrc(crc, bytes, size);
      return true;
#else
    default:
      break;
#endif
  }
  return false;
}
