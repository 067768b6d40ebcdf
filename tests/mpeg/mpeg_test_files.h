#pragma once
// Small helpers for the MPEG and MP3TOWAV tests: temporary directories, byte files, the
// committed test files and pictures of the virtual screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/text_screen.h"

namespace mpegtest {

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = std::filesystem::temp_directory_path() /
              ("sorbatix-mpeg-" + std::to_string(random() % 1000000000));
      std::error_code error;
      if (std::filesystem::create_directory(path_, error)) {
        return;
      }
    }
    ADD_FAILURE() << "no temporary directory";
  }
  ~TempDir() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory with a final "/", as the commands expect a directory text.
  std::string Slash() const { return path_.string() + "/"; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The given bytes followed by zeros up to size bytes.
inline std::string Padded(const std::string& bytes, std::size_t size) {
  std::string padded = bytes;
  padded.resize(size, '\0');
  return padded;
}

inline std::string DataFile(const std::string& name) {
  return std::string(SORBATIX_SOURCE_DIR) + "/tests/data/" + name;
}

// Row (1-based) of the virtual screen as UTF-8, trailing blanks kept.
inline std::string ScreenRow(int row) {
  return platform::Utf8FromCp437(platform::RowText(platform::Screen(), row));
}

// Row (1-based) of the virtual screen as its 80 CP437 bytes, so columns index directly.
inline std::string RowBytes(int row) { return platform::RowText(platform::Screen(), row); }

// Foreground or background colour of each cell of a row as one hex digit per column.
inline std::string ColourRow(int row, bool background) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string picture;
  for (int column = 1; column <= platform::kScreenColumns; ++column) {
    const platform::ScreenCell& cell = platform::CellAt(platform::Screen(), row, column);
    picture += kDigits[(background ? cell.bg : cell.fg) & 0x0F];
  }
  return picture;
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

}  // namespace mpegtest
