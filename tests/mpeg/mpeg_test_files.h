#pragma once
// Small helpers for the MPEG and MP3TOWAV tests: padded byte images, repeated text and a
// little-endian reader; temporary trees, files and screen pictures come from tests/support.

#include <cstdint>
#include <string>

#include "support/exit_code.h"
#include "support/screen_picture.h"
#include "support/temp_tree.h"
#include "support/test_files.h"

namespace test_support {

// The given bytes followed by zeros up to size bytes.
inline std::string Padded(const std::string& bytes, std::size_t size) {
  std::string padded = bytes;
  padded.resize(size, '\0');
  return padded;
}

inline std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

// Little-endian readers for checking written headers.
inline std::uint32_t Le32At(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value =
        (value << 8) | static_cast<std::uint8_t>(bytes.at(offset + static_cast<std::size_t>(i)));
  }
  return value;
}

}  // namespace test_support
