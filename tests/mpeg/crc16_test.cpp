// The CRC-16s against their definitions: the published check values of the two forms (the
// nine bytes "123456789": CRC-16/ARC BB3Dh for the reflected one, start 0; CRC-16/CMS AEE7h for
// the frame CRC, start FFFFh), and every way this CPU has (tables, the 128-bit and the 256-bit
// carry-less fold) against a division bit by bit over runs of many lengths, starts and
// alignments.
#include "mpeg/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The reflected CRC by its definition: each byte's least significant bit first through a
// 16-bit register, the polynomial 8005h reversed (A001h).
std::uint16_t ReflectedByBits(std::uint16_t crc, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool in = ((bytes[i] >> bit) & 1) != 0;
      const bool out = (crc & 1) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (in != out) {
        crc = static_cast<std::uint16_t>(crc ^ 0xA001);
      }
    }
  }
  return crc;
}

std::vector<std::uint8_t> Bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 23);
  }
  return bytes;
}

const std::uint8_t* Nine() { return reinterpret_cast<const std::uint8_t*>("123456789"); }

TEST(Crc16, PublishedCheckValues) {
  EXPECT_EQ(ReflectedCrc16(0, Nine(), 9), 0xBB3D);
  std::uint16_t crc = 0;
  ASSERT_TRUE(ReflectedCrc16By(CrcWay::kTables, crc, Nine(), 9));
  EXPECT_EQ(crc, 0xBB3D);
  EXPECT_EQ(ReflectedByBits(0, Nine(), 9), 0xBB3D);  // the reference itself
  EXPECT_EQ(FrameCrc16(0xFFFF, Nine(), 9), 0xAEE7);
  EXPECT_EQ(FrameCrc16Bits(0xFFFF, Nine(), 72), 0xAEE7);
}

TEST(Crc16, FrameCrcOverBitsStopsAtTheCount) {
  // Whole bytes as bits; a count inside a byte takes that byte's leading bits only.
  const std::uint8_t bytes[] = {0xA5, 0x3C, 0xFF, 0x00};
  EXPECT_EQ(FrameCrc16Bits(0xFFFF, bytes, 0), 0xFFFF);
  EXPECT_EQ(FrameCrc16Bits(0xFFFF, bytes, 16), FrameCrc16(0xFFFF, bytes, 2));
  // 12 bits: the first byte whole, then the top four bits of the second (3h = 0011b).
  std::uint16_t crc = FrameCrc16(0xFFFF, bytes, 1);
  for (const bool bit : {false, false, true, true}) {
    const bool top = ((crc & 0x8000) != 0) != bit;
    crc = static_cast<std::uint16_t>(crc << 1);
    if (top) {
      crc = static_cast<std::uint16_t>(crc ^ 0x8005);
    }
  }
  EXPECT_EQ(FrameCrc16Bits(0xFFFF, bytes, 12), crc);
}

TEST(Crc16, EveryWayAgreesWithTheDefinition) {
  struct Row {
    std::size_t size;
    const char* why;
  };
  const Row rows[] = {
      {0, "nothing"},
      {1, "one byte"},
      {15, "under one table step"},
      {16, "one table step"},
      {17, "a step and a byte"},
      {63, "one under the fold's shortest run"},
      {64, "the narrow fold's four blocks alone"},
      {65, "four blocks and a byte"},
      {79, "four blocks, one more and 15 bytes"},
      {127, "one under the wide fold's shortest run"},
      {128, "two rounds of the narrow fold; the wide fold's eight blocks alone"},
      {200, "rounds and blocks of each fold and a tail"},
      {1000, "rounds, blocks and a tail"},
      {4099, "many rounds and a tail of 3"},
      {70000, "a piece as the walk feeds it"},
  };
  const struct {
    CrcWay way;
    const char* name;
  } ways[] = {{CrcWay::kTables, "tables"},
              {CrcWay::kFold128, "the 128-bit fold"},
              {CrcWay::kFold256, "the 256-bit fold"}};
  for (const auto& way : ways) {
    bool tried = false;
    for (const Row& row : rows) {
      for (std::size_t offset = 0; offset < 4; ++offset) {
        for (const std::uint16_t start :
             {std::uint16_t{0}, std::uint16_t{0xFFFF}, std::uint16_t{0x1D0F}}) {
          SCOPED_TRACE(std::string(way.name) + ": " + row.why + ", size " +
                       std::to_string(row.size) + ", offset " + std::to_string(offset) +
                       ", start " + std::to_string(start));
          const std::vector<std::uint8_t> buffer =
              Bytes(row.size + offset, static_cast<std::uint32_t>(row.size + offset + start));
          const std::uint8_t* data = buffer.data() + offset;
          const std::uint16_t expected = ReflectedByBits(start, data, row.size);
          EXPECT_EQ(ReflectedCrc16(start, data, row.size), expected);
          std::uint16_t crc = start;
          if (ReflectedCrc16By(way.way, crc, data, row.size)) {
            tried = true;
            EXPECT_EQ(crc, expected);
          }
        }
      }
    }
    if (!tried) {
      GTEST_LOG_(INFO) << "this CPU lacks the instructions of " << way.name << ": not tried";
    }
  }
}

TEST(Crc16, RunsOfOneByteValueAndPiecesCarried) {
  for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
    SCOPED_TRACE(static_cast<int>(value));
    const std::vector<std::uint8_t> run(5000, value);
    const std::uint16_t whole = ReflectedByBits(0, run.data(), run.size());
    EXPECT_EQ(ReflectedCrc16(0, run.data(), run.size()), whole);
    // Carried on over pieces of odd sizes, as the music CRC is over the walk's pieces.
    std::uint16_t crc = 0;
    for (std::size_t at = 0, piece = 1; at < run.size(); at += piece, piece = piece * 3 + 1) {
      const std::size_t size = std::min(piece, run.size() - at);
      crc = ReflectedCrc16(crc, run.data() + at, size);
    }
    EXPECT_EQ(crc, whole);
  }
}

}  // namespace
