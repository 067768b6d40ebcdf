#pragma once
// ID3v2 tags built byte by byte, for inputs that begin with one or more of them.

#include <cstdint>
#include <string>

namespace test_support {

// A 10-byte ID3v2 head: "ID3", the major version, revision 0, the flags and the body size as
// four 7-bit (sync-safe) bytes.
std::string Id3v2Head(std::uint8_t major, std::uint32_t bodySize, std::uint8_t flags = 0);
// A whole tag: the head, bodySize filler bytes and, with the footer flag 10h, the 10-byte footer
// ("3DI" and the head's other seven bytes).
std::string Id3v2Tag(std::uint8_t major, std::uint32_t bodySize, std::uint8_t flags = 0);

}  // namespace test_support
