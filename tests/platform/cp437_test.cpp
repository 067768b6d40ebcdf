/*
 * Checks the conversions between CP437 bytes and UTF-8 text against tables written out by hand.
 * Going to UTF-8 for display, control bytes become the pictures of the video card; going back, or
 * making a native name, whatever has no printable CP437 byte becomes an underscore. The way back
 * is therefore exact only for printable bytes, and the round trip tests keep to those. The
 * expected glyphs are UTF-8 in the source itself.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Cp437FromUtf8;
using platform::NativeFromCp437;
using platform::Utf8FromCp437;

// Builds a string of consecutive bytes with both ends included. The counter is an int because one
// of type unsigned char would wrap after FFh and the loop would not end.
std::string BytesFrom(int first, int last) {
  std::string bytes;
  for (int byte = first; byte <= last; ++byte) {
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// The upper half as Python's cp437 codec decodes it (bytes(range(0x80, 0x100))).
constexpr const char* kUpperHalf =
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// The pictures a PC video card shows for the control bytes 01h-1Fh.
constexpr const char* kControlPictures = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";

TEST(Utf8FromCp437, DisplayGlyphTable) {
  // The table holds 16 glyphs per line from 80h on, so position gives the byte: ß is the second
  // glyph of the seventh line, E1h.
  EXPECT_EQ(Utf8FromCp437(BytesFrom(0x80, 0xFF)), kUpperHalf);
  EXPECT_EQ(Utf8FromCp437(BytesFrom(0x01, 0x1F)), kControlPictures);
  // The range stops at 7Eh because 7Fh is no plain ASCII character here but has a picture, checked
  // on its own below.
  EXPECT_EQ(Utf8FromCp437(BytesFrom(0x20, 0x7E)),
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
            "abcdefghijklmnopqrstuvwxyz{|}~");
  EXPECT_EQ(Utf8FromCp437("\x7f"), "⌂");
  // The length is given explicitly, since a literal "\0" would turn into an empty string. Zero
  // shows as a space and so has no place among the control pictures.
  EXPECT_EQ(Utf8FromCp437(std::string(1, '\0')), " ");
  // FAh is the middle dot U+00B7, not the similar bullet operator one place before it in the
  // table.
  EXPECT_EQ(platform::GlyphOfCp437(0xFA), U'\u00B7');
}

TEST(Utf8FromCp437, TextsOfTheProgram) {
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the e of "eta" would become part of the escape.
  EXPECT_EQ(Utf8FromCp437("Sorbatix 0.75 \xE1"
                          "eta"),
            "Sorbatix 0.75 ßeta");
  EXPECT_EQ(Utf8FromCp437("\xDA\xC4\xBF\xB3\xC0\xD9"), "┌─┐│└┘");
  EXPECT_EQ(Utf8FromCp437("\xFA"), "·");
}

TEST(Cp437FromUtf8, RoundTripOfEveryPrintableByte) {
  // Control bytes and 7Fh are left out, as their pictures do not convert back to them.
  const std::string printable = BytesFrom(0x20, 0x7E) + BytesFrom(0x80, 0xFF);
  EXPECT_EQ(Cp437FromUtf8(Utf8FromCp437(printable)), printable);
}

TEST(Cp437FromUtf8, TableOfCases) {
  struct Row {
    const char* why;
    std::string utf8;
    std::string cp437;
  };
  // A letter followed by a combining accent becomes one byte if CP437 has the composed letter;
  // otherwise the letter stays and the accent turns into an underscore, as in "E_". A valid
  // character without a byte gives one underscore, however many bytes it has. In broken UTF-8, a
  // cut sequence that began correctly counts once, so E2 82 41 gives "_A", while the overlong,
  // surrogate and out-of-range forms give one per byte.
  const Row rows[] = {
      {"plain ASCII passes", "Hip-Hop/My Song.mp3", "Hip-Hop/My Song.mp3"},
      {"precomposed letters", "Café Noël", "Caf\x82 No\x89l"},
      {"e + combining acute composes", "Cafe\xCC\x81", "Caf\x82"},
      {"A + combining ring composes", "A\xCC\x8A", "\x8F"},
      {"n + combining tilde composes",
       "ma\xC3\xB1"
       "ana n\xCC\x83",
       "ma\xA4"
       "ana \xA4"},
      {"c + combining cedilla composes", "c\xCC\xA7", "\x87"},
      {"accent with no CP437 letter", "E\xCC\x80", "E_"},
      {"lone combining accent", "\xCC\x81x", "_x"},
      {"unmappable character", "日本", "__"},
      {"emoji (4 bytes)",
       "a\xF0\x9F\x8E\xB5"
       "b",
       "a_b"},
      {"the ß of the version text", "ß", "\xE1"},
      {"greek beta is not sharp s", "β", "_"},
      {"invalid lead byte",
       "a\xFF"
       "b",
       "a_b"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a_b"},
      {"cut sequence then ASCII",
       "\xE2\x82"
       "A",
       "_A"},
      {"cut sequence at the end", "ab\xC3", "ab_"},
      {"overlong slash", "\xC0\xAF", "__"},
      {"overlong three bytes", "\xE0\x80\xAF", "___"},
      {"surrogate half", "\xED\xA0\x80", "___"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "____"},
      {"C0 controls", "a\x1b[31m\tb\n", "a_[31m_b_"},
      {"DEL", "a\x7f", "a_"},
      {"C1 control CSI",
       "a\xC2\x9B"
       "31m",
       "a_31m"},
      {"bidi override", "x\xE2\x80\xAEy", "x_y"},
      {"bidi marks and isolates", "\xE2\x80\x8E\xE2\x80\x8F\xE2\x81\xA6\xE2\x81\xA9", "____"},
      {"pictures of control bytes stay out", "☺⌂", "__"},
      {"no-break space is FFh", "\u00a0", "\xFF"},
      {"box drawing", "┌─┐", "\xDA\xC4\xBF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(Cp437FromUtf8(row.utf8), row.cp437);
  }
}

TEST(Cp437FromUtf8, NeverYieldsAWildcardOrControlByte) {
  // All 256 byte values in rising order. No lead byte is followed by a continuation byte here, so
  // the upper half is broken UTF-8 throughout.
  std::string everything;
  for (int byte = 0; byte < 256; ++byte) {
    everything += static_cast<char>(byte);
  }
  for (char ch : Cp437FromUtf8(everything)) {
    // Where char is signed, bytes from 80h up would be negative and fail the comparison with 20h.
    const auto byte = static_cast<unsigned char>(ch);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << int(byte);
  }
  // Checked apart from the loop, because the 256 bytes contain ? and * themselves. Here just the
  // replacement character can show up.
  EXPECT_EQ(Cp437FromUtf8("\xFF\xFE").find_first_of("?*"), std::string::npos);
}

TEST(NativeFromCp437, PrintableBytesThroughTheGlyphs) {
  EXPECT_EQ(NativeFromCp437("Caf\x82.wav"), "Café.wav");
  // Unlike the display conversion, a name gets underscores for control bytes and not their
  // pictures. The literals are split because b and c are hex digits.
  EXPECT_EQ(NativeFromCp437("a\x01"
                            "b\x7f"
                            "c\x1b"),
            "a_b_c_");
  EXPECT_EQ(NativeFromCp437("/music/My Dir/"), "/music/My Dir/");
  EXPECT_EQ(Cp437FromUtf8(NativeFromCp437("\x8E\x99\x9A\xE1")), "\x8E\x99\x9A\xE1");
}

}  // namespace
