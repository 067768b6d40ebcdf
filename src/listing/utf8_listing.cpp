/*
 * Measures and cuts UTF-8 by counting the bytes that are not continuation bytes, so a cut falls
 * between characters. Both cutting functions share one offset search, so for the same count their
 * results join up to the original text.
 */
#include "listing/utf8_listing.h"

#include "platform/cp437.h"

namespace {

// Masking keeps the top two bits: 0xA9 gives 0x80 and continues a character, 0xC3 gives 0xC0 and
// starts one.
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Byte offset of the character count characters into text (its size when shorter).
std::size_t OffsetOfCharacter(std::string_view text, std::size_t count) {
  std::size_t offset = 0;
  for (std::size_t seen = 0; offset < text.size() && seen < count; ++seen) {
    ++offset;
    while (offset < text.size() && IsContinuationByte(text[offset])) {
      ++offset;
    }
  }
  return offset;
}

}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text) {
    if (!IsContinuationByte(byte)) {
      ++count;
    }
  }
  return count;
}

std::string Utf8Prefix(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, OffsetOfCharacter(text, count)));
}

std::string Utf8DropPrefix(std::string_view text, std::size_t count) {
  return std::string(text.substr(OffsetOfCharacter(text, count)));
}

std::string Utf8DisplayName(const std::string& nativeName, std::size_t cutCharacters) {
  const std::string shown = platform::Utf8DisplayFromNative(nativeName);
  const std::size_t length = Utf8Length(shown);
  // Comparing first keeps the unsigned subtraction from wrapping; a cut of the whole length or
  // more gives "".
  return Utf8Prefix(shown, length > cutCharacters ? length - cutCharacters : 0);
}
