#include "listing/utf8_listing.h"

#include "listing/listing_writer.h"
#include "platform/cp437.h"

namespace {

constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kPathWidth = 70;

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
  return Utf8Prefix(shown, length > cutCharacters ? length - cutCharacters : 0);
}

std::string Utf8ListingRowText(const FileEntry& entry) {
  const std::string name =
      entry.utf8Name.empty() ? platform::Utf8FromCp437(entry.displayName) : entry.utf8Name;
  const std::size_t length = Utf8Length(name);
  std::string field = length > kNameWidth ? Utf8Prefix(name, kNameWidth - 3) + "..."
                                          : name + std::string(kNameWidth - length, ' ');
  // The CP437 row's name field is 50 bytes: one per character.
  const std::string row = ListingRowText(entry);
  return field + platform::Utf8FromCp437(std::string_view(row).substr(kNameWidth));
}

std::string Utf8ShownPath(const std::string& nativePath, std::size_t typedCharacters,
                          bool fullPath) {
  std::string shown = platform::Utf8DisplayFromNative(nativePath);
  if (!fullPath) {
    shown = Utf8DropPrefix(shown, typedCharacters);
    if (shown.empty()) {
      shown = "Root";
    }
  }
  if (!shown.empty() && shown.back() == '/') {
    shown.pop_back();
  }
  const std::size_t length = Utf8Length(shown);
  if (length > kPathWidth) {
    shown = "..." + Utf8DropPrefix(shown, length - (kPathWidth - 3));
  }
  return shown;
}
