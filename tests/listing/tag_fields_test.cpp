// ReadTagFields over tags built byte by byte: which frames and items give which field, how the
// caps pass frames over, unsynchronisation, compression, the v2.3 extended header, the bytes
// of a long tag read through a reader and the readers' budget.

#include "listing/tag_fields.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Fills from the last byte back, so the most significant byte comes first and bits that don't fit
// in count bytes are dropped. BigEndian(201, 4) gives 00 00 00 C9. ID3v2.2 frame sizes take a
// count of 3, ID3v2.3 sizes and the Xing flags a count of 4.
std::string BigEndian(std::uint32_t value, int count) {
  std::string bytes(static_cast<std::size_t>(count), '\0');
  for (int i = count - 1; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return bytes;
}

// Least significant byte first, the order of the integers in an APEv2 tag: 2000 (7D0h) becomes D0
// 07 00 00.
std::string LittleEndian(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// Seven bits to a byte with the top bit clear, so that a size can't look like an MPEG sync. 201 is
// 1 * 128 + 73 and becomes 00 00 01 49, where BigEndian gives 00 00 00 C9. Up to 127 the two forms
// are the same, so a test that tells them apart needs a longer body.
std::string SyncSafe(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 3; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0x7F);
    value >>= 7;
  }
  return bytes;
}

// The zero byte in front is the encoding byte for Latin-1. It is built as a one-character string
// because a "\0" literal would convert to an empty one.
std::string Text(const std::string& value) { return std::string(1, '\0') + value; }

// An ID3v2.2 header has six bytes: an id of three characters and a size of three bytes, with no
// flags. The size leaves the header out.
std::string Frame22(const std::string& id, const std::string& body) {
  return id + BigEndian(static_cast<std::uint32_t>(body.size()), 3) + body;
}

// A ten-byte header whose size is a plain 32-bit number. The flags go in as given and the body
// isn't changed to suit them, so a caller that sets the compression or encryption bit has to pass
// a body already in that form.
std::string Frame23(const std::string& id, const std::string& body,
                    const std::string& flags = std::string(2, '\0')) {
  return id + BigEndian(static_cast<std::uint32_t>(body.size()), 4) + flags + body;
}

// Differs from Frame23 in its size, which is syncsafe here. The size counts the body as stored, so
// for a compressed or unsynchronised frame it is the length after that step, with any bytes put in
// front of the data included.
std::string Frame24(const std::string& id, const std::string& body,
                    const std::string& flags = std::string(2, '\0')) {
  return id + SyncSafe(static_cast<std::uint32_t>(body.size())) + flags + body;
}

// The size in the tag header is syncsafe for each version and leaves out the ten header bytes. It
// is measured on the body passed in, so a body must be unsynchronised before it comes here, with
// flag 80h set to say so. The zero behind the version is the revision byte.
std::string Tag(int version, const std::string& body, std::uint8_t flags = 0) {
  return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         SyncSafe(static_cast<std::uint32_t>(body.size())) + body;
}

// A COMM body: Latin-1, language "eng", description, text.
std::string Comment(const std::string& description, const std::string& text) {
  return std::string(1, '\0') + "eng" + description + std::string(1, '\0') + text;
}

// A TXXX body: Latin-1 encoding byte, description, NUL, value. The description, not the frame id,
// tells a track gain from an album gain.
std::string UserText(const std::string& description, const std::string& value) {
  return std::string(1, '\0') + description + std::string(1, '\0') + value;
}

std::string Compressed(const std::string& bytes) {
  // compressBound gives the longest output possible for this input. compress then writes the true
  // length into size, and the string is cut to it, so no unused bytes count as part of the frame.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size,
           reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

// Every FF followed by E0 or more, or by 00, gets a 00 behind it.
std::string Unsynchronised(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    // A last FF has no next byte and is treated as if 00 followed, so it gets a 00 too. For the
    // text FF FF E0 the result is FF 00 FF 00 E0: the first FF is followed by FF, which is also E0
    // or more.
    const auto next = static_cast<std::uint8_t>(i + 1 < bytes.size() ? bytes[i + 1] : 0);
    // The cast matters where char is signed: FFh would be -1 there and never equal 0xFF.
    if (static_cast<std::uint8_t>(bytes[i]) == 0xFF && (next >= 0xE0 || next == 0)) {
      out.push_back('\0');
    }
  }
  return out;
}

// Builds the items and then a footer, with no header in front, so a reader has to find the tag
// from its end. Each item is a value size, flags, the key, a NUL and the value; the value has no
// NUL of its own, which lets one value hold several texts separated by NULs.
std::string ApeTag(const std::vector<std::pair<std::string, std::string>>& items,
                   std::uint32_t itemFlags = 0) {
  std::string body;
  for (const auto& [key, value] : items) {
    // rfind from position 0 tests for a prefix. Keys that start with "Cover Art" get flags of 2,
    // which mark the value as binary and not as text.
    const bool binary = key.rfind("Cover Art", 0) == 0;
    body += LittleEndian(static_cast<std::uint32_t>(value.size())) +
            LittleEndian(binary ? 2u : itemFlags) + key + std::string(1, '\0') + value;
  }
  // The footer is 32 bytes: 8 of magic, three numbers of 4, then 12 zeros for the flags and the
  // reserved bytes. Its size field counts the items and the footer itself, hence the 32 added.
  return body + "APETAGEX" + LittleEndian(2000) +
         LittleEndian(static_cast<std::uint32_t>(body.size() + 32)) +
         LittleEndian(static_cast<std::uint32_t>(items.size())) + std::string(12, '\0');
}

// The tag is 128 bytes with fields at fixed places: title at 3, artist at 33, album at 63, year at
// 93, comment at 97, genre at 127. The first resize pads up to 97, so the comment lands in its
// place however short the title is, and the artist, album and year stay empty.
std::string Id3v1(const std::string& title, const std::string& comment) {
  std::string tag = "TAG" + title;
  tag.resize(3 + 30 + 30 + 30 + 4, '\0');
  tag += comment;
  tag.resize(127, '\0');
  tag.push_back('\x11');  // genre 17: Rock
  return tag;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A stream's bytes and the ends that view them (StreamEnds holds no bytes of its own); moved,
// never copied, so the views stay on the bytes.
struct HeldStream {
  HeldStream() = default;
  HeldStream(const HeldStream&) = delete;
  HeldStream(HeldStream&&) = default;
  std::vector<std::uint8_t> bytes;
  StreamEnds ends;
  // Lets the result of WholeStream go straight into ReadTagFields. The temporary holds the bytes
  // until the full expression ends, so the views are good for the whole call. A test that needs
  // the ends for longer keeps the HeldStream in a variable.
  operator const StreamEnds&() const { return ends; }  // NOLINT: read where ends are read
};

// A whole stream in head and tail: the tag in front, 300 bytes of audio, tags at the end.
HeldStream WholeStream(const std::string& front, const std::string& back = "") {
  HeldStream held;
  // The filler byte 55h can't be taken for audio or a tag: it never starts an MPEG sync and spells
  // none of the tag marks.
  held.bytes = Bytes(front + std::string(300, '\x55') + back);
  held.ends.streamBytes = held.bytes.size();
  // The views are set once the vector has its final size, since a later growth could move the
  // bytes away from under them. Head and tail both cover the whole stream, so these tests need no
  // reader.
  held.ends.head = held.bytes;
  held.ends.tail = held.bytes;
  return held;
}

// Rows are filled by position, so the order of the members is part of each row. For a number 0
// means not given. compilation is -1 when not said, apart from a plain 0 for no. coverArt counts
// pictures and is -1 when the stream has no tag at all, as against 0 for a tag without one.
struct FieldsRow {
  const char* why;
  std::string front;
  std::string back;
  std::string title;
  std::string artist;
  std::string albumArtist;
  std::string composer;
  std::string comment;
  std::string genre;
  std::uint32_t track, trackTotal, disc, discTotal, year;
  std::int16_t compilation;
  std::int32_t coverArt;
  std::string trackGain, albumGain;
};

TEST(TagFields, EachFieldFromItsFrameOrItem) {
  // An APIC body: encoding byte, MIME type and NUL, picture type 3 (front cover), an empty
  // description's NUL, then the data. The frame goes into the tag twice so that a count of 2
  // differs from a mere yes.
  const std::string picture =
      Frame23("APIC", std::string(1, '\0') + "image/png" + std::string(1, '\0') + '\x03' +
                          std::string(1, '\0') + "PNGDATA");
  // The described iTunNORM comment stands before the plain one, so the plain one has to win by its
  // empty description and not by its place. The two gain descriptions differ in case, and the
  // genre "(17)(13)" holds two numbers in the v2.3 form, giving "Rock; Pop".
  const std::string fullV23 = Frame23("TIT2", Text("Title")) + Frame23("TPE1", Text("Artist")) +
                              Frame23("TPE2", Text("Various")) + Frame23("TCOM", Text("Composer")) +
                              Frame23("TRCK", Text("3/12")) + Frame23("TPOS", Text("1/2")) +
                              Frame23("TYER", Text("1997")) + Frame23("TCMP", Text("1")) +
                              Frame23("COMM", Comment("iTunNORM", "0000 1111")) +
                              Frame23("COMM", Comment("", "the comment")) + picture + picture +
                              Frame23("TXXX", UserText("REPLAYGAIN_TRACK_GAIN", "-6.50 dB")) +
                              Frame23("TXXX", UserText("replaygain_album_gain", "+1.25 dB")) +
                              Frame23("TCON", Text("(17)(13)"));
  // In the extended header row the size 6 leaves out its own four bytes, so ten bytes stand before
  // the first frame. In the iTunes row the size is 00 00 00 C9: C9h has its top bit set, so it is
  // no syncsafe number, and the artist behind it is found when the size is read as a plain 201.
  // The NUL-separated genre literals are split after each \0 because "\013" would be a single
  // octal escape.
  const std::vector<FieldsRow> rows = {
      {"every field of an ID3v2.3 tag", Tag(3, fullV23), "", "Title", "Artist", "Various",
       "Composer", "the comment", "Rock; Pop", 3, 12, 1, 2, 1997, 1, 2, "-6.50", "1.25"},
      {"the same behind an extended header (TagLib alone finds no frame)",
       Tag(3, BigEndian(6, 4) + std::string(6, '\0') + fullV23, 0x40), "", "Title", "Artist",
       "Various", "Composer", "the comment", "Rock; Pop", 3, 12, 1, 2, 1997, 1, 2, "-6.50", "1.25"},
      {"the whole v2.3 tag unsynchronised",
       Tag(3, Unsynchronised(Frame23("TIT2", Text("\xFF\xFF\xE0 x")) + fullV23), 0x80), "",
       "\xC3\xBF\xC3\xBF\xC3\xA0 x", "Artist", "Various", "Composer", "the comment", "Rock; Pop", 3,
       12, 1, 2, 1997, 1, 2, "-6.50", "1.25"},
      {"the first comment when none lacks a description",
       Tag(3, Frame23("COMM", Comment("a", "first")) + Frame23("COMM", Comment("b", "second"))), "",
       "", "", "", "", "first", "", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"a year given by TDRL alone", Tag(4, Frame24("TDRL", Text("2004-05-06"))), "", "", "", "",
       "", "", "", 0, 0, 0, 0, 2004, -1, 0, "", ""},
      {"TDRC before TDRL and TDOR",
       Tag(4, Frame24("TDOR", Text("1990")) + Frame24("TDRL", Text("2004")) +
                  Frame24("TDRC", Text("2001"))),
       "", "", "", "", "", "", "", 0, 0, 0, 0, 2001, -1, 0, "", ""},
      {"TORY when nothing else gives a year", Tag(3, Frame23("TORY", Text("1971"))), "", "", "", "",
       "", "", "", 0, 0, 0, 0, 1971, -1, 0, "", ""},
      {"v2.4 genres separated by NUL, a number among them",
       Tag(4, Frame24("TCON", Text(std::string("Rock\0"
                                               "13\0"
                                               "Rock",
                                               12)))),
       "", "", "", "", "", "", "Rock; Pop", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"compilation 0 is false", Tag(4, Frame24("TCMP", Text("0"))), "", "", "", "", "", "", "", 0,
       0, 0, 0, 0, 0, 0, "", ""},
      {"ID3v2.2 names",
       Tag(2,
           Frame22("TT2", Text("Old")) + Frame22("TP2", Text("Band")) +
               Frame22("TPA", Text("2/3")) + Frame22("TCP", Text("1")) +
               Frame22("PIC", std::string(1, '\0') + "PNG" + '\x03' + std::string(1, '\0') + "x")),
       "", "Old", "", "Band", "", "", "", 0, 0, 2, 3, 0, 1, 1, "", ""},
      {"v2.4 frame unsynchronised on its own (flag 02h)",
       Tag(4, Frame24("TIT2", Unsynchronised(Text("A\xFF\xE0")), std::string("\x00\x02", 2))), "",
       "A\xC3\xBF\xC3\xA0", "", "", "", "", "", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"v2.4 frame sizes written as plain numbers (as iTunes does)",
       Tag(4, "TIT2" + BigEndian(201, 4) + std::string(2, '\0') + Text(std::string(200, 'x')) +
                  Frame24("TPE1", Text("After"))),
       "", std::string(200, 'x'), "After", "", "", "", "", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"an encrypted frame is passed over",
       Tag(3, Frame23("TIT2", std::string(1, '\x80') + Text("secret"), std::string("\x00\x40", 2)) +
                  Frame23("TPE1", Text("Open"))),
       "", "", "Open", "", "", "", "", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"APEv2 items, a cover counted", "",
       ApeTag({{"Title", "Ape"},
               {"Album Artist", "Ape Band"},
               {"Disc", "2/3"},
               {"Track", "4/9"},
               {"Genre", std::string("Jazz\0Blues", 10)},
               {"Cover Art (Front)", "JPEGDATA"},
               {"REPLAYGAIN_TRACK_GAIN", "-3.10 dB"},
               {"Comment", "ape comment"}}),
       "Ape", "", "Ape Band", "", "ape comment", "Jazz; Blues", 4, 9, 2, 3, 0, -1, 1, "-3.10", ""},
      {"ID3v1 alone: its comment, no picture", "", Id3v1("V1 Title", "v1 comment"), "V1 Title", "",
       "", "", "v1 comment", "Rock", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"ID3v1.1: a track number behind the comment's NUL, Latin-1 texts, blanks trimmed", "",
       [] {
         std::string tag = Id3v1("  Caf\xE9  ", "short");
         // In ID3v1.1 the last two of the 30 comment bytes are a NUL and the track number. The
         // comment starts at 97, so they are bytes 125 and 126; without the NUL, byte 126 would be
         // comment text.
         tag[125] = '\0';
         tag[126] = '\x07';
         // The year has four bytes at 93 and no NUL behind it, so reading it must stop by length,
         // before the comment at 97.
         tag.replace(93, 4, "1987");
         return tag;
       }(),
       "Caf\xC3\xA9", "", "", "", "short", "Rock", 7, 0, 0, 0, 1987, -1, 0, "", ""},
      {"ID3v2 first, APEv2 and ID3v1 for what it lacks", Tag(3, Frame23("TIT2", Text("From v2"))),
       ApeTag({{"Title", "From APE"}, {"Composer", "Ape Composer"}}) +
           Id3v1("From v1", "v1 comment"),
       "From v2", "", "", "Ape Composer", "v1 comment", "Rock", 0, 0, 0, 0, 0, -1, 0, "", ""},
      {"no tag at all", "", "", "", "", "", "", "", "", 0, 0, 0, 0, 0, -1, -1, "", ""},
      {"gains as JSON numbers: no zeros in front, none missing",
       Tag(3, Frame23("TXXX", UserText("REPLAYGAIN_TRACK_GAIN", "-06.5 dB")) +
                  Frame23("TXXX", UserText("REPLAYGAIN_ALBUM_GAIN", ".75"))),
       "", "", "", "", "", "", "", 0, 0, 0, 0, 0, -1, 0, "-6.5", "0.75"},
      {"a gain that is no number",
       Tag(3, Frame23("TXXX", UserText("REPLAYGAIN_TRACK_GAIN", "loud"))), "", "", "", "", "", "",
       "", 0, 0, 0, 0, 0, -1, 0, "", ""},
  };
  for (const FieldsRow& row : rows) {
    // Names the row in each failure below. The checks are EXPECT and not ASSERT, so one run shows
    // every field that differs in every row.
    SCOPED_TRACE(row.why);
    const TagFields fields = ReadTagFields(WholeStream(row.front, row.back));
    EXPECT_EQ(fields.title, row.title);
    EXPECT_EQ(fields.artist, row.artist);
    EXPECT_EQ(fields.albumArtist, row.albumArtist);
    EXPECT_EQ(fields.composer, row.composer);
    EXPECT_EQ(fields.comment, row.comment);
    EXPECT_EQ(fields.genre, row.genre);
    EXPECT_EQ(fields.track, row.track);
    EXPECT_EQ(fields.trackTotal, row.trackTotal);
    EXPECT_EQ(fields.disc, row.disc);
    EXPECT_EQ(fields.discTotal, row.discTotal);
    EXPECT_EQ(fields.year, row.year);
    EXPECT_EQ(fields.compilation, row.compilation);
    EXPECT_EQ(fields.coverArt, row.coverArt);
    EXPECT_EQ(fields.replayGainTrackDb, row.trackGain);
    EXPECT_EQ(fields.replayGainAlbumDb, row.albumGain);
  }
}

// Tags whose texts are Latin-1 or ASCII are read in place, the others by TagLib: both give
// the same fields, whatever the frames hold.
TEST(TagFields, TextsReadInPlaceAsTagLibReadsThem) {
  // Takes the length because a string made from a bare literal would end at its first NUL, and
  // most of these bodies start with one. The length must be kept in step when a literal is
  // changed.
  const auto raw = [](const char* bytes, std::size_t size) { return std::string(bytes, size); };
  // Ordinary frames put next to the odd ones. They show that the odd frame was stepped over by its
  // right length, and where they repeat a TIT2 they also show which of the two counts.
  const std::string plain = Frame23("TIT2", Text("Title")) + Frame23("TPE1", Text("Artist"));
  struct Row {
    const char* why;
    std::string front;
    std::string back = {};
  };
  // The rows hold no expected values: each is read in both ways and the results are compared. The
  // cases sit on the edges where the two could part, such as bodies that end early, empty values
  // between NULs, encodings beyond ASCII, kinds given twice and names that belong to another tag
  // version.
  const std::vector<Row> rows = {
      {"values between NULs joined by a blank",
       Tag(3, Frame23("TIT2", raw("\0A\0B\0\0C\0\0", 10)) + Frame23("TPE1", raw("\0\0\0Lead", 7)))},
      {"only NULs, an encoding byte alone",
       Tag(3, Frame23("TALB", raw("\0\0\0", 3)) + Frame23("TIT2", raw("\0", 1)))},
      {"Latin-1 bytes above 7Fh", Tag(4, Frame24("TIT2", Text("Caf\xE9 \xFF\x80")))},
      {"UTF-8 that is ASCII", Tag(4, Frame24("TIT2", "\x03Plain") + Frame24("TPE1", Text("x")))},
      {"UTF-8 beyond ASCII", Tag(4, Frame24("TIT2",
                                            "\x03"
                                            "Caf\xC3\xA9") +
                                        plain)},
      {"UTF-8 that is not valid", Tag(4, Frame24("TIT2", "\x03\xFF\xFE") + plain)},
      {"UTF-16 with a byte-order mark", Tag(3, plain + Frame23("TALB", raw("\x01\xFF\xFE"
                                                                           "A\0B\0",
                                                                           7)))},
      {"UTF-16 big-endian", Tag(4, Frame24("TALB", raw("\x02\0A\0B", 5)) + plain)},
      {"an encoding that does not exist", Tag(4, Frame24("TALB",
                                                         "\x07"
                                                         "abc") +
                                                     plain)},
      {"v2.3: TYER and TDRC both the recording year, the first counts",
       Tag(3, Frame23("TYER", Text("1990")) + Frame23("TDRC", Text("2001")))},
      {"v2.3: TDRC before TYER",
       Tag(3, Frame23("TDRC", Text("2001")) + Frame23("TYER", Text("1990")))},
      {"v2.3: TORY and TDOR",
       Tag(3, Frame23("TORY", Text("1971")) + Frame23("TDOR", Text("1972")))},
      {"v2.4: TYER is no v2.4 frame",
       Tag(4, Frame24("TYER", Text("1990")) + Frame24("TDRL", Text("2002")))},
      {"genres: names and numbers", Tag(4, Frame24("TCON", Text(raw("Rock\0"
                                                                    "17\0"
                                                                    "\0Jazz\0",
                                                                    14))))},
      {"genres: the (17) form", Tag(3, Frame23("TCON", Text("(17)")) + plain)},
      {"genres: (17) and a name", Tag(3, Frame23("TCON", Text("(17)Rock")) + plain)},
      {"genres: (13) behind a name", Tag(4, Frame24("TCON", Text(raw("Rock\0(13)", 9))) + plain)},
      {"genres: an empty one", Tag(4, Frame24("TCON", raw("\0\0", 2)))},
      {"genres: a bracket inside a name", Tag(4, Frame24("TCON", Text("Drum (and) Bass")))},
      {"comment without a NUL behind its description",
       Tag(3, Frame23("COMM", raw("\0engDesc", 8)) + Frame23("COMM", Comment("", "second")))},
      {"comment whose NUL is its last byte",
       Tag(3, Frame23("COMM", raw("\0engDesc\0", 9)) + Frame23("COMM", Comment("x", "third")))},
      {"comment of four bytes", Tag(3, Frame23("COMM", raw("\0eng", 4)) + plain)},
      {"comment of one byte", Tag(3, Frame23("COMM", raw("\0", 1)) + plain)},
      {"comment text with NULs", Tag(4, Frame24("COMM", raw("\0eng\0first\0second", 17)))},
      {"comment described, then a plain one", Tag(4, Frame24("COMM", Comment("iTunNORM", "0000")) +
                                                         Frame24("COMM", Comment("", "Caf\xE9")))},
      {"comment in UTF-16", Tag(3, Frame23("COMM", raw("\x01"
                                                       "eng\xFF\xFE\0\0\xFF\xFEx\0",
                                                       12)))},
      {"gain: a description alone",
       Tag(3, Frame23("TXXX", Text("REPLAYGAIN_TRACK_GAIN")) +
                  Frame23("TXXX", raw("\0REPLAYGAIN_ALBUM_GAIN\0", 23)))},
      {"gain: empty values before the number",
       Tag(4, Frame24("TXXX", raw("\0REPLAYGAIN_TRACK_GAIN\0\0-1.5 dB\0x", 34)))},
      {"gain: album first, lower case, a second track gain",
       Tag(3, Frame23("TXXX", UserText("replaygain_album_gain", "+2.0 dB")) +
                  Frame23("TXXX", UserText("REPLAYGAIN_TRACK_GAIN", "-3.0 dB")) +
                  Frame23("TXXX", UserText("REPLAYGAIN_TRACK_GAIN", "-9.0 dB")))},
      {"gain in UTF-8 of ASCII",
       Tag(4, Frame24("TXXX", "\x03REPLAYGAIN_TRACK_GAIN" + raw("\0-4 dB", 6)))},
      {"numbers: track, disc, compilation",
       Tag(3, Frame23("TRCK", Text(" 3 / 12")) + Frame23("TPOS", Text("1/2")) +
                  Frame23("TCMP", Text("1")) + Frame23("TPE2", Text("Various")) +
                  Frame23("TCOM", Text("Composer")) + Frame23("TSSE", Text("LAME")))},
      {"a kind given twice: the first counts",
       Tag(4, Frame24("TIT2", Text("One")) + Frame24("TIT2", Text("Two")))},
      {"v2.4 frames over 127 bytes, the last and one before it",
       Tag(4, Frame24("TIT2", Text(std::string(300, 't'))) +
                  Frame24("TPE1", Text(std::string(200, 'a'))))},
      {"the whole v2.3 tag unsynchronised",
       Tag(3, Unsynchronised(Frame23("TIT2", Text("\xFF\xFF\xE0 x")) + plain), 0x80)},
      {"ID3v2.2", Tag(2, Frame22("TT2", Text("Old")) + Frame22("TP1", Text("Band")))},
      {"v2.2 names in a v2.3 tag",
       Tag(3, raw("TT2\0", 4) + BigEndian(4, 4) + std::string(2, '\0') + Text("Old") + plain)},
      {"ID3v2 first, APEv2 and ID3v1 for what it lacks", Tag(3, Frame23("TIT2", Text("From v2"))),
       ApeTag({{"Title", "From APE"}, {"Composer", "Ape Composer"}}) +
           Id3v1("From v1", "v1 comment")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Kept in a variable because the ends are read twice and their views need the bytes alive for
    // both reads.
    const HeldStream stream = WholeStream(row.front, row.back);
    const StreamEnds& ends = stream.ends;
    const TagFields fields = ReadTagFields(ends);
    // The reference for the row. An answer that is wrong in the same way on both paths passes
    // here, so fixed values are checked in EachFieldFromItsFrameOrItem and Latin1TextsReadInPlace.
    const TagFields taglib = ReadTagFieldsThroughTagLib(ends);
    EXPECT_EQ(fields.hasId3v2, taglib.hasId3v2);
    EXPECT_EQ(fields.title, taglib.title);
    EXPECT_EQ(fields.artist, taglib.artist);
    EXPECT_EQ(fields.album, taglib.album);
    EXPECT_EQ(fields.albumArtist, taglib.albumArtist);
    EXPECT_EQ(fields.composer, taglib.composer);
    EXPECT_EQ(fields.encoder, taglib.encoder);
    EXPECT_EQ(fields.comment, taglib.comment);
    EXPECT_EQ(fields.genre, taglib.genre);
    EXPECT_EQ(fields.track, taglib.track);
    EXPECT_EQ(fields.trackTotal, taglib.trackTotal);
    EXPECT_EQ(fields.disc, taglib.disc);
    EXPECT_EQ(fields.discTotal, taglib.discTotal);
    EXPECT_EQ(fields.year, taglib.year);
    EXPECT_EQ(fields.compilation, taglib.compilation);
    EXPECT_EQ(fields.coverArt, taglib.coverArt);
    EXPECT_EQ(fields.replayGainTrackDb, taglib.replayGainTrackDb);
    EXPECT_EQ(fields.replayGainAlbumDb, taglib.replayGainAlbumDb);
  }
}

// What the in-place reading gives for Latin-1 texts, as TagLib 1.13 gives it (its fields
// joined with a blank, a comment with no NUL behind its description has no text).
TEST(TagFields, Latin1TextsReadInPlace) {
  const auto raw = [](const char* bytes, std::size_t size) { return std::string(bytes, size); };
  // The title bytes hold A, an empty value, B and another empty one, and the empty ones leave no
  // extra blank: "A B". Of the two years the first in the tag counts. The gain is preceded by an
  // empty value, which is skipped.
  const TagFields fields = ReadTagFields(WholeStream(
      Tag(3, Frame23("TIT2", raw("\0A\0\0B\0", 6)) + Frame23("TPE1", Text("Caf\xE9")) +
                 Frame23("TYER", Text("1990")) + Frame23("TDRC", Text("2001")) +
                 Frame23("COMM", raw("\0engDesc", 8)) + Frame23("COMM", Comment("x", "later")) +
                 Frame23("TXXX", raw("\0REPLAYGAIN_TRACK_GAIN\0\0-1.5 dB", 31)))));
  EXPECT_EQ(fields.title, "A B");
  EXPECT_EQ(fields.artist, "Caf\xC3\xA9");
  EXPECT_EQ(fields.year, 1990u);
  // The COMM without a NUL still takes the comment's place with its empty text, so the described
  // "later" behind it is not used.
  EXPECT_EQ(fields.comment, "");
  EXPECT_EQ(fields.replayGainTrackDb, "-1.5");
}

// The version chooses both the tag header and the builder of the frame behind the title;
// titleFrame has to be built for the same version.
struct CompressedRow {
  const char* why;
  int version;
  std::string titleFrame;
  std::string title;  // "" when passed over
};

TEST(TagFields, CompressedFramesInflatedWithinTheCap) {
  // 13 bytes: the encoding byte and the 12 characters of the title. The rows declare this 13 as
  // the inflated size, plain in v2.3 and syncsafe in v2.4.
  const std::string small = Text("Packed Title");
  // The cap applies to the inflated body: the encoding byte and kMostFieldFrameBytes letters make
  // the cap plus one. A run of one letter packs very small, so the stored frame itself gives no
  // hint of this.
  const std::string big = Text(std::string(kMostFieldFrameBytes, 'A'));  // one byte too many
  const std::string v23Flags("\x00\x80", 2);                             // compressed
  // 08h says compressed and 01h that a data length stands in front. The grouped row adds 40h,
  // giving 49h, and its group byte comes before that length.
  const std::string v24Flags("\x00\x09", 2);  // compressed, data length indicator
  // Two rows inflate to one byte over the cap. One declares it, so the declared size is enough to
  // pass it over; the other declares 13, so the limit also has to hold while inflating.
  const std::vector<CompressedRow> rows = {
      {"v2.3, its size in front", 3,
       Frame23("TIT2", BigEndian(13, 4) + Compressed(small), v23Flags), "Packed Title"},
      {"v2.4 with a data length indicator", 4,
       Frame24("TIT2", SyncSafe(13) + Compressed(small), v24Flags), "Packed Title"},
      {"v2.4 grouped: the group byte comes first", 4,
       Frame24("TIT2", std::string("\x07").append(SyncSafe(13)) + Compressed(small),
               std::string("\x00\x49", 2)),
       "Packed Title"},
      {"declaring more than the cap", 4,
       Frame24("TIT2", SyncSafe(kMostFieldFrameBytes + 1) + Compressed(big), v24Flags), ""},
      {"declaring little, inflating to more", 3,
       Frame23("TIT2", BigEndian(13, 4) + Compressed(big), v23Flags), ""},
      {"a broken stream", 3, Frame23("TIT2", BigEndian(13, 4) + "not zlib at all", v23Flags), ""},
  };
  for (const CompressedRow& row : rows) {
    SCOPED_TRACE(row.why);
    // A frame behind the title in every row: passing over a title must not end the reading of the
    // tag or lose the place of the next frame.
    const std::string artist = row.version == 3 ? Frame23("TPE1", Text("Still Read"))
                                                : Frame24("TPE1", Text("Still Read"));
    const TagFields fields = ReadTagFields(WholeStream(Tag(row.version, row.titleFrame + artist)));
    EXPECT_EQ(fields.title, row.title);
    EXPECT_EQ(fields.artist, "Still Read");
    // The tag counts as present even when its title was passed over.
    EXPECT_EQ(fields.hasId3v2, 1);
  }
}

// The bytes of a stream held in memory, served through the reader as a file's would be.
class MemoryReader final : public TagBytesReader {
 public:
  explicit MemoryReader(std::string stream) : stream_(std::move(stream)) {}
  // A read past the end gives fewer bytes, or none, and still returns true, so the caller has to
  // look at the size of bytes. The From argument is ignored: each offset counts from the start of
  // the one stream.
  bool Read(From, std::uint64_t offset, std::size_t size,
            std::vector<std::uint8_t>& bytes) override {
    ++reads;
    largest = std::max(largest, size);
    // Holding the offset to the stream's size keeps the subtraction in the next line from going
    // below zero and wrapping round.
    const std::size_t at =
        static_cast<std::size_t>(std::min<std::uint64_t>(offset, stream_.size()));
    const std::size_t count = std::min(size, stream_.size() - at);
    bytes.assign(stream_.begin() + static_cast<std::ptrdiff_t>(at),
                 stream_.begin() + static_cast<std::ptrdiff_t>(at + count));
    return true;
  }
  // The tests read these two: reads shows whether the reader was asked at all, largest the longest
  // piece asked for in one call.
  int reads = 0;
  std::size_t largest = 0;

 private:
  std::string stream_;
};

TEST(TagFields, LongTagsReadAPieceAtATimeWithinTheBudget) {
  // A title behind 3 MiB of frames that are not read, an APEv2 tag of 20,000 items at the end.
  std::string body;
  // 1,010 bytes with its header. The loop stops after 3,115 of them, so the title starts 3,146,150
  // bytes into the body, far behind the 4,096 bytes of the head.
  const std::string filler = Frame23("PRIV", std::string(1000, 'p'));
  while (body.size() < 3 * 1024 * 1024) {
    body += filler;
  }
  body += Frame23("TIT2", Text("Far Title"));
  // The 20,000 short items take 348,890 bytes, so the tail of 1,024 bytes holds the footer and the
  // end of the list but not its start. The artist comes last, behind all of them.
  std::vector<std::pair<std::string, std::string>> items;
  for (int i = 0; i < 20000; ++i) {
    items.emplace_back("Key" + std::to_string(i), "v");
  }
  items.emplace_back("Artist", "Far Artist");
  const std::string stream = Tag(3, body) + std::string(5000, '\x55') + ApeTag(items);
  // head and tail are separate copies that the ends only view, so they are declared in the test's
  // own scope and outlive every read below.
  const std::vector<std::uint8_t> head = Bytes(stream.substr(0, 4096));
  const std::vector<std::uint8_t> tail = Bytes(stream.substr(stream.size() - 1024));
  StreamEnds ends;
  ends.streamBytes = stream.size();
  ends.head = head;
  ends.tail = tail;

  EXPECT_EQ(ReadTagFields(ends).title, "") << "without a reader the tag ends with the head";
  {
    MemoryReader reader(stream);
    TagByteBudget budget(4 * 1024 * 1024);
    TagFields fields;
    // ASSERT, because the fields mean nothing when the read was given up.
    ASSERT_TRUE(ReadTagFields(ends, &reader, &budget, fields));
    EXPECT_EQ(fields.title, "Far Title");
    EXPECT_EQ(fields.artist, "Far Artist");
    // The title lies over 3 MiB into the tag, yet no single request may be longer than one piece.
    EXPECT_LE(reader.largest, kTagPieceBytes);
    EXPECT_EQ(budget.Taken(), 0u) << "nothing stays taken";
  }
  {
    // Room for the pieces but not for a frame handed on: given up, for the caller to read
    // again without a budget.
    MemoryReader reader(stream);
    // Two pieces and 16 bytes. The false below comes from the budget and not from the stream, as
    // the same reader without a budget then finds the title.
    TagByteBudget budget(2 * kTagPieceBytes + 16);
    TagFields fields;
    EXPECT_FALSE(ReadTagFields(ends, &reader, &budget, fields));
    // Giving up must return what was already taken, or other readers sharing the budget would find
    // less room for good.
    EXPECT_EQ(budget.Taken(), 0u);
    ASSERT_TRUE(ReadTagFields(ends, &reader, nullptr, fields));
    EXPECT_EQ(fields.title, "Far Title");
  }
}

TEST(TagFields, TagsWithinTheBytesAtHandTakeNothingFromTheBudget) {
  const std::string tag = Tag(3, Frame23("TIT2", Text("Near")));
  const HeldStream stream = WholeStream(tag);
  const StreamEnds& ends = stream.ends;
  // Holds the tag without the audio, so it doesn't match the stream. That does no harm as long as
  // it is never asked, which the last check confirms.
  MemoryReader reader(tag);
  // With a budget of 0, taking even one byte would fail and the read would return false.
  TagByteBudget budget(0);
  TagFields fields;
  ASSERT_TRUE(ReadTagFields(ends, &reader, &budget, fields));
  EXPECT_EQ(fields.title, "Near");
  EXPECT_EQ(reader.reads, 0);
}

TEST(TagFields, AnId3v2TagInAChunkLongerThanTheStream) {
  // A WAV Layer III file's "id3 " chunk follows its (here short) audio.
  const std::string tag = Tag(3, Frame23("TIT2", Text("Chunk Title")) + std::string(600, '\0'));
  const std::vector<std::uint8_t> head = Bytes(tag);
  const std::vector<std::uint8_t> tail = Bytes(std::string(100, '\x55'));
  StreamEnds ends;
  ends.streamBytes = 100;
  // headRoom gives the bytes the head may run to when that is more than streamBytes. Held to the
  // 100 bytes of the stream, the tag would be cut short.
  ends.headRoom = tag.size();
  ends.head = head;
  ends.tail = tail;
  EXPECT_EQ(ReadTagFields(ends).title, "Chunk Title");
  // The span covers the whole tag with its padding, 632 bytes, and not just the 32 up to the end
  // of the title frame.
  EXPECT_EQ(TagSpansOf(ends).headBytes, tag.size());
}

// An MPEG-1 Layer III frame of 128 kbit/s at 44,100 Hz (417 bytes), joint stereo, no CRC,
// holding a Xing header with all four fields and the encoder text behind them.
std::string XingFrame(const std::string& encoder) {
  // The Xing mark stands behind the 4 header bytes and the 32 of side information, at 36. Flags
  // 0Fh announce the frame count, byte count, seek table and quality, 4 + 4 + 100 + 4 bytes, so
  // the encoder text starts at 36 + 4 + 4 + 112 = 156. With fewer flags set it would start
  // earlier.
  std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(32, '\0') + "Xing" +
                      BigEndian(0x0F, 4) + std::string(4 + 4 + 100 + 4, '\0') + encoder;
  frame.resize(417, '\0');
  return frame;
}

TEST(TagFields, EncoderFromTsseElseTheXingFrame) {
  // The tag rows put the frame directly behind the tag, so finding it depends on the tag's length.
  // The last two rows differ: one has a Xing header with zeros where the text would be, the other
  // has no header at all, and both give an empty encoder.
  const struct {
    const char* why;
    std::string front;
    std::string encoder;
  } rows[] = {
      {"the LAME text of a file without tags", XingFrame("LAME3.100"), "LAME3.100"},
      {"behind an ID3v2 tag", Tag(3, Frame23("TIT2", Text("t"))) + XingFrame("Lavc60.31"),
       "Lavc60.31"},
      {"TSSE first", Tag(3, Frame23("TSSE", Text("Tagger 2"))) + XingFrame("LAME3.100"),
       "Tagger 2"},
      {"no text where the Xing fields end", XingFrame(std::string(9, '\0')), ""},
      {"no Xing header", std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\0'), ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ReadTagFields(WholeStream(row.front)).encoder, row.encoder);
  }
}

TEST(TagByteBudget, TakesWhatIsFreeAndWaitsForTheRest) {
  TagByteBudget budget(100);
  EXPECT_TRUE(budget.TryTake(60));
  // 60 + 41 is one over the limit. The refused call must take nothing, or the 40 after it, which
  // fills the budget exactly, would fail too.
  EXPECT_FALSE(budget.TryTake(41));
  EXPECT_TRUE(budget.TryTake(40));
  // Returns both amounts in one call: the budget keeps a sum, not a list of who took what.
  budget.Give(100);
  EXPECT_EQ(budget.Taken(), 0u);
  // Everything is free again at this point, so Take can have the full 100 at once, the limit
  // itself included.
  budget.Take(100);
  EXPECT_EQ(budget.Taken(), 100u);
  budget.Give(100);
}

}  // namespace
