/*
 * Finds, reads and writes whole files as bytes, with data files located below the source directory
 * given by SORBATIX_SOURCE_DIR.
 */
#include "support/test_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_support {

std::string DataFile(std::string_view name) {
  return std::string(SORBATIX_SOURCE_DIR) + "/tests/data/" + std::string(name);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // This error is not looked at: if the directory is still missing, the open below fails and the
  // final check throws.
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("test file: cannot write '" + path.string() + "'");
  }
}

void WriteSized(const std::filesystem::path& path, std::string_view head,
                std::uintmax_t sizeBytes) {
  WriteFile(path, head);
  // Resizing also shortens: a 10-byte head with sizeBytes 4 leaves 4 bytes.
  std::filesystem::resize_file(path, sizeBytes);
}

}  // namespace test_support
