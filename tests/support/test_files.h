#pragma once
// Whole files for tests: the committed data files, reading and writing bytes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// The path of a committed file below tests/data/ ("exact/vbr-v4.mp3").
std::string DataFile(std::string_view name);
// Every byte of a file; "" when it cannot be read (a missing file included).
std::string ReadFile(const std::filesystem::path& path);
// Writes exactly these bytes (replacing the file), making parent directories as needed.
// Throws std::runtime_error on failure.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// A file that starts with head and is sizeBytes long, the rest zeros (sparse on disk).
void WriteSized(const std::filesystem::path& path, std::string_view head, std::uintmax_t sizeBytes);

}  // namespace test_support
