#include "platform/key_decoder.h"

#include <string>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace platform {

namespace {

constexpr char kEscapeByte = '\x1b';

// Escape sequences of the usual terminals (xterm, VT220, the Linux console), written
// without their leading ESC. Modifier parameters ("1;5A") are stripped before lookup.
struct SequenceKey {
  std::string_view sequence;
  int key;
};
// clang-format off
constexpr SequenceKey kSequenceKeys[] = {
  {"[A", kKeyUp},     {"[B", kKeyDown},     {"[C", kKeyRight},    {"[D", kKeyLeft},
  {"OA", kKeyUp},     {"OB", kKeyDown},     {"OC", kKeyRight},    {"OD", kKeyLeft},
  {"[H", kKeyHome},   {"[F", kKeyEnd},      {"OH", kKeyHome},     {"OF", kKeyEnd},
  {"[1~", kKeyHome},  {"[2~", kKeyInsert},  {"[3~", kKeyDelete},  {"[4~", kKeyEnd},
  {"[5~", kKeyPageUp}, {"[6~", kKeyPageDown}, {"[7~", kKeyHome},  {"[8~", kKeyEnd},
  {"OP", kKeyF1},     {"OQ", kKeyF1 + 1},   {"OR", kKeyF1 + 2},   {"OS", kKeyF1 + 3},
  {"[11~", kKeyF1},   {"[12~", kKeyF1 + 1}, {"[13~", kKeyF1 + 2}, {"[14~", kKeyF1 + 3},
  {"[15~", kKeyF1 + 4}, {"[17~", kKeyF1 + 5}, {"[18~", kKeyF1 + 6}, {"[19~", kKeyF1 + 7},
  {"[20~", kKeyF1 + 8}, {"[21~", kKeyF10},  {"[23~", kKeyF11},    {"[24~", kKeyF12},
  {"[[A", kKeyF1},    {"[[B", kKeyF1 + 1},  {"[[C", kKeyF1 + 2},  {"[[D", kKeyF1 + 3},
  {"[[E", kKeyF1 + 4}, {"[Z", kKeyShiftTab},
};
// clang-format on

// Length of the escape sequence at the start of bytes (which begins with ESC), 0 when it
// is cut short. CSI: ESC [ parameters (30h-3Fh) intermediates (20h-2Fh) final (40h-7Eh);
// SS3: ESC O parameters final; the Linux console's function keys: ESC [ [ letter.
std::size_t SequenceLength(std::string_view bytes) {
  if (bytes.size() < 3) {
    return 0;
  }
  std::size_t pos = 2;
  if (bytes[1] == '[' && bytes[2] == '[') {
    return bytes.size() >= 4 ? 4 : 0;
  }
  while (pos < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte >= 0x40 && byte <= 0x7E) {
      return pos + 1;
    }
    if (byte < 0x20 || byte > 0x3F) {
      return pos;  // not a sequence byte: the sequence ends before it
    }
    ++pos;
  }
  return 0;
}

int KeyOfSequence(std::string_view sequence) {
  // "[1;5A" is "[A" with a modifier, "[3;2~" is "[3~".
  std::string key(sequence);
  const std::size_t semicolon = key.find(';');
  if (semicolon != std::string::npos) {
    const char final = key.back();
    key.erase(semicolon);
    if (final != '~' && key.size() == 2 && key[1] == '1') {
      key.pop_back();
    }
    key += final;
  }
  for (const SequenceKey& entry : kSequenceKeys) {
    if (entry.sequence == key) {
      return entry.key;
    }
  }
  return kKeyExtended;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 1;
}

}  // namespace

DecodedKey DecodeKey(std::string_view bytes, bool inputPaused) {
  if (bytes.empty()) {
    return {};
  }
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes[0] == kEscapeByte) {
    if (bytes.size() == 1) {
      return inputPaused ? DecodedKey{kKeyEscape, 1} : DecodedKey{};
    }
    if (bytes[1] == kEscapeByte) {
      return {kKeyEscape, 1};
    }
    if (bytes[1] != '[' && bytes[1] != 'O') {
      return {kKeyExtended, 2};  // Alt with a key
    }
    const std::size_t length = SequenceLength(bytes);
    if (length == 0) {
      return inputPaused ? DecodedKey{kKeyExtended, bytes.size()} : DecodedKey{};
    }
    return {KeyOfSequence(bytes.substr(1, length - 1)), length};
  }
  if (lead == '\n') {
    return {kKeyEnter, 1};
  }
  if (lead == 0x7F) {
    return {kKeyBackspace, 1};
  }
  if (lead < 0x80) {
    return {lead, 1};
  }
  const std::size_t length = Utf8Length(lead);
  if (bytes.size() < length) {
    return inputPaused ? DecodedKey{'_', 1} : DecodedKey{};
  }
  const std::string character = Cp437FromUtf8(bytes.substr(0, length));
  if (character.size() != 1) {
    return {'_', 1};
  }
  return {static_cast<unsigned char>(character[0]), length};
}

}  // namespace platform
