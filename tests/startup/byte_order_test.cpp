// 32-bit fields read most or least significant byte first.

#include "startup/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ByteOrder, ReadsFourBytesInTheirOrder) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0xFF};
  EXPECT_EQ(BigEndian32(bytes), 0x12345678u);
  EXPECT_EQ(LittleEndian32(bytes), 0x78563412u);
  // The high bit of the first or last byte stays unsigned.
  EXPECT_EQ(BigEndian32(bytes + 1), 0x345678FFu);
  EXPECT_EQ(LittleEndian32(bytes + 1), 0xFF785634u);
}

}  // namespace
