#include "platform/cp437.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {

// The display glyphs of code page 437: 00h is drawn blank, 01h-1Fh and 7Fh are the
// pictures the video card shows for those bytes, 20h-7Eh are ASCII.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
  0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
  0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
  0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
  0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
  0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
  0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
  0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
  0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
  0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
  0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
  0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
  0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
  0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
  0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Base letter and combining accent (U+0300..U+036F) of every precomposed CP437 letter,
// for names stored decomposed.
struct Composition {
  char32_t base;
  char32_t accent;
  std::uint8_t cp437;
};
constexpr Composition kCompositions[] = {
  {U'C', 0x0327, 0x80}, {U'u', 0x0308, 0x81}, {U'e', 0x0301, 0x82}, {U'a', 0x0302, 0x83},
  {U'a', 0x0308, 0x84}, {U'a', 0x0300, 0x85}, {U'a', 0x030A, 0x86}, {U'c', 0x0327, 0x87},
  {U'e', 0x0302, 0x88}, {U'e', 0x0308, 0x89}, {U'e', 0x0300, 0x8A}, {U'i', 0x0308, 0x8B},
  {U'i', 0x0302, 0x8C}, {U'i', 0x0300, 0x8D}, {U'A', 0x0308, 0x8E}, {U'A', 0x030A, 0x8F},
  {U'E', 0x0301, 0x90}, {U'o', 0x0302, 0x93}, {U'o', 0x0308, 0x94}, {U'o', 0x0300, 0x95},
  {U'u', 0x0302, 0x96}, {U'u', 0x0300, 0x97}, {U'y', 0x0308, 0x98}, {U'O', 0x0308, 0x99},
  {U'U', 0x0308, 0x9A}, {U'a', 0x0301, 0xA0}, {U'i', 0x0301, 0xA1}, {U'o', 0x0301, 0xA2},
  {U'u', 0x0301, 0xA3}, {U'n', 0x0303, 0xA4}, {U'N', 0x0303, 0xA5},
};
// clang-format on

constexpr char kUnmappable = '_';
constexpr char32_t kInvalid = 0xFFFFFFFF;

bool IsCombiningAccent(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

bool IsControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Characters a UTF-8 listing must not carry as they are, beside the control characters:
// the format characters (Unicode category Cf, Unicode 15.1), the line and paragraph
// separators (Zl, Zp) and the noncharacters. Each is invisible or moves text about.
struct CodePointRange {
  char32_t first;
  char32_t last;
};
// clang-format off
constexpr CodePointRange kFormatCharacters[] = {
  {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
  {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
  {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
  {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
  {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};
// clang-format on

bool IsNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

bool IsInvisibleCharacter(char32_t c) {
  if (IsNoncharacter(c)) {
    return true;
  }
  for (const CodePointRange& range : kFormatCharacters) {
    if (c >= range.first && c <= range.last) {
      return true;
    }
  }
  return false;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at text[pos] and sets length to the bytes it used. An invalid
// sequence gives kInvalid with length of its maximal valid prefix (at least 1), as the
// Unicode standard recommends for replacement.
char32_t DecodeUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const std::uint8_t lead = byte(0);
  length = 1;
  if (lead < 0x80) {
    return lead;
  }
  int following = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    following = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    following = 2;
    value = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    following = 3;
    value = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return kInvalid;
  }
  for (int i = 1; i <= following; ++i) {
    if (pos + static_cast<std::size_t>(i) >= text.size()) {
      return kInvalid;
    }
    const std::uint8_t next = byte(static_cast<std::size_t>(i));
    if (next < low || next > high) {
      return kInvalid;
    }
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
    length = static_cast<std::size_t>(i) + 1;
  }
  return value;
}

// The CP437 byte that shows c, or kUnmappable. Control characters and the pictures of
// the control bytes map to kUnmappable, so converted text never holds a control byte.
char Cp437Of(char32_t c) {
  if (IsControlCharacter(c)) {
    return kUnmappable;
  }
  if (c >= 0x20 && c < 0x7F) {
    return static_cast<char>(c);
  }
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    if (kGlyphs[static_cast<std::size_t>(byte)] == c) {
      return static_cast<char>(byte);
    }
  }
  return kUnmappable;
}

int ComposedCp437(char32_t base, char32_t accent) {
  for (const Composition& composition : kCompositions) {
    if (composition.base == base && composition.accent == accent) {
      return composition.cp437;
    }
  }
  return -1;
}

// Walks utf8 one shown character at a time and calls emit(character, cp437) for each: a
// letter followed by a combining accent that CP437 has precomposed comes as that one letter;
// cp437 is the byte that shows the character, or kUnmappable (then character is kInvalid
// for bytes that are not UTF-8).
template <typename Emit>
void ForEachDisplayCharacter(std::string_view utf8, Emit emit) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t length = 0;
    const char32_t c = DecodeUtf8(utf8, pos, length);
    pos += length;
    if (c == kInvalid) {
      emit(kInvalid, kUnmappable);
      continue;
    }
    if (pos < utf8.size()) {
      std::size_t accentLength = 0;
      const char32_t accent = DecodeUtf8(utf8, pos, accentLength);
      if (IsCombiningAccent(accent)) {
        const int composed = ComposedCp437(c, accent);
        if (composed >= 0) {
          pos += accentLength;
          emit(kGlyphs[static_cast<std::size_t>(composed)], static_cast<char>(composed));
          continue;
        }
      }
    }
    emit(c, Cp437Of(c));
  }
}

}  // namespace

char32_t GlyphOfCp437(std::uint8_t byte) { return kGlyphs[byte]; }

std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(ch)]);
  }
  return out;
}

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  ForEachDisplayCharacter(utf8, [&out](char32_t, char cp437) { out += cp437; });
  return out;
}

std::string Utf8DisplayFromNative(std::string_view native) {
  std::string out;
  out.reserve(native.size());
  ForEachDisplayCharacter(native, [&out](char32_t character, char cp437) {
    if (cp437 != kUnmappable) {
      AppendUtf8(out, kGlyphs[static_cast<std::uint8_t>(cp437)]);
    } else if (character == kInvalid || IsControlCharacter(character) ||
               IsInvisibleCharacter(character)) {
      out += kUnmappable;
    } else {
      AppendUtf8(out, character);
    }
  });
  return out;
}

std::string NativeFromCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    const auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      out += kUnmappable;
    } else {
      AppendUtf8(out, kGlyphs[byte]);
    }
  }
  return out;
}

}  // namespace platform
