#pragma once
// Code page 437 inside, UTF-8 at the edges: the conversions at the host boundary.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The CP437 box, dot and block characters the screens and listings draw with.
// clang-format off
inline constexpr char kBoxTopLeft     = '\xDA';  // ┌
inline constexpr char kBoxHorizontal  = '\xC4';  // ─
inline constexpr char kBoxTopRight    = '\xBF';  // ┐
inline constexpr char kBoxVertical    = '\xB3';  // │
inline constexpr char kBoxBottomLeft  = '\xC0';  // └
inline constexpr char kBoxBottomRight = '\xD9';  // ┘
inline constexpr char kMiddleDot      = '\xFA';  // ·
inline constexpr char kFullBlock      = '\xDB';  // █
inline constexpr char kLeftHalfBlock  = '\xDD';  // ▌
// clang-format on

// The Unicode code point of the display glyph of a CP437 byte (01h-1Fh are the
// smileys and card suits, 7Fh is the house); byte 00h maps to a blank.
char32_t GlyphOfCp437(std::uint8_t byte);

// CP437 text as UTF-8, every byte through the display glyph table.
std::string Utf8FromCp437(std::string_view cp437);

// UTF-8 text (a typed word or a native file name) as CP437. Decomposed letters are
// composed first; a character CP437 cannot show, a byte that is not valid UTF-8 and every
// control character (C0, DEL, C1, bidirectional controls) become "_".
std::string Cp437FromUtf8(std::string_view utf8);

// A native name (UTF-8) as UTF-8 text for a listing, one character per character of its
// Cp437FromUtf8 form: what that form shows stays (decomposed letters composed), what CP437
// cannot show stays itself; invalid bytes and control characters become "_" as there, and
// so do format characters (Cf), line and paragraph separators (Zl, Zp) and noncharacters.
std::string Utf8DisplayFromNative(std::string_view native);

// The UTF-8 form of CP437 text for a native name that does not exist yet: printable
// bytes through the glyph table (so "é" becomes U+00E9), never a control character.
std::string NativeFromCp437(std::string_view cp437);

}  // namespace platform
