// The WAV Layer III header as a byte image, without a file: every field at its offset.

#include "mp3towav/wav_layer3_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(WavLayer3LayoutTest, HeaderByteImage) {
  MpegHeaderInfo info;
  info.channels = 1;
  info.frequency = 22050;
  info.bitRate = 64;
  const WavLayer3HeaderBytes bytes = WavLayer3Header(info, 8632, 8568);
  // clang-format off
  const std::vector<std::uint8_t> expected = {
      'R',  'I',  'F',  'F',  0xB8, 0x21, 0x00, 0x00,                          // RIFF size 8632
      'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  0x20, 0x00, 0x00, 0x00,  // format body 32
      0x55, 0x00,                                                              // MPEG Layer III
      0x01, 0x00,                                                              // 1 channel
      0x22, 0x56, 0x00, 0x00,                                                  // 22050 Hz
      0x40, 0x1F, 0x00, 0x00,                                                  // 8000 bytes/s
      0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00,
      0xA1, 0x01, 0x01, 0x00, 0x71, 0x05, 0x43, 0xAD,                          // 417, 1, 1393, filler
      'f',  'a',  'c',  't',  0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // at byte 52
      'd',  'a',  't',  'a',  0x78, 0x21, 0x00, 0x00,                          // data size 8568
  };
  // clang-format on
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(WavLayer3DataEnd(bytes.data()), 72u + 8568u);
}

}  // namespace
