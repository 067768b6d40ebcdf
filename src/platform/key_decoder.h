#pragma once
// The pure key decoder: bytes from the keyboard to key codes, as a table of sequences.

#include <cstddef>
#include <string_view>

namespace platform {

struct DecodedKey {
  int key = 0;             // a key code of keyboard.h
  std::size_t length = 0;  // bytes used; 0 when more bytes are needed to decide
};

// Decodes the first key of bytes. A lone ESC, and an escape sequence or UTF-8 character
// cut short, need more bytes (length 0) unless inputPaused says that none followed within
// the short wait; then ESC alone is kKeyEscape and a cut sequence is one unknown extended
// key. A UTF-8 character is one key, its CP437 byte ("_" when CP437 has none).
DecodedKey DecodeKey(std::string_view bytes, bool inputPaused);

}  // namespace platform
