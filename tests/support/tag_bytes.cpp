/*
 * Builds ID3v2 heads and whole tags as byte strings, with the tag's footer derived from its head.
 */
#include "support/tag_bytes.h"

namespace test_support {

std::string Id3v2Head(std::uint8_t major, std::uint32_t bodySize, std::uint8_t flags) {
  std::string head = "ID3";
  head += static_cast<char>(major);
  head += '\0';
  head += static_cast<char>(flags);
  // Highest seven bits first: a size of 257 gives the bytes 00 00 02 01.
  for (int shift = 21; shift >= 0; shift -= 7) {
    head += static_cast<char>((bodySize >> shift) & 0x7F);
  }
  return head;
}

std::string Id3v2Tag(std::uint8_t major, std::uint32_t bodySize, std::uint8_t flags) {
  std::string tag = Id3v2Head(major, bodySize, flags) + std::string(bodySize, 'b');
  // The footer comes on top of bodySize, which does not count it.
  if ((flags & 0x10) != 0) {
    tag += "3DI" + Id3v2Head(major, bodySize, flags).substr(3);
  }
  return tag;
}

}  // namespace test_support
