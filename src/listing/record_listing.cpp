#include "listing/record_listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at text[at] (overlong forms, surrogates and values
// above U+10FFFF are not valid) and its code point; 0 when the byte there starts none.
std::size_t SequenceAt(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) {
    return 0;
  }
  char32_t value = lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(i))) {
      return 0;
    }
    value = (value << 6) | (byte(i) & 0x3F);
  }
  codePoint = value;
  return length;
}

bool IsControl(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

enum class Format { kCsv, kJson };

// A byte that the format writes as it is, one character by itself (printable ASCII but the
// quote, which CSV doubles and JSON escapes, and JSON's backslash).
bool IsPlain(unsigned char byte, Format format) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && (format == Format::kCsv || byte != '\\');
}

// True when none of the eight bytes of word needs more than to be copied (IsPlain of each): no
// byte under 20h or from 7Fh on, no quote, in JSON no backslash. A word of any order of bytes.
bool IsPlainWord(std::uint64_t word, Format format) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  // A byte under n (n <= 80h): its subtraction borrows into its high bit.
  const auto hasBelow = [](std::uint64_t x, std::uint64_t n) {
    return ((x - kOnes * n) & ~x & kHighs) != 0;
  };
  const auto hasByte = [&hasBelow](std::uint64_t x, std::uint64_t byte) {
    return hasBelow(x ^ (kOnes * byte), 1);
  };
  // 7Fh turns 80h when one is added; a byte from 80h on has its high bit already (a carry out
  // of FFh only marks a word already marked).
  if (((word | (word + kOnes)) & kHighs) != 0) {
    return false;
  }
  return !hasBelow(word, 0x20) && !hasByte(word, '"') &&
         (format == Format::kCsv || !hasByte(word, '\\'));
}

// Characters that a JSON reader takes as they are but a terminal or editor shows as nothing, or
// that turn the direction of the text around them: the zero-width ones (U+200B-200F, U+FEFF),
// the line and paragraph separators (U+2028, U+2029, line ends to JavaScript) and the
// embeddings, overrides and isolates (U+202A-202E, U+2066-2069). JSON writes them as \u
// escapes, the same value for a JSON reader.
bool IsInvisibleOrTurning(char32_t codePoint) {
  return (codePoint >= 0x200B && codePoint <= 0x200F) ||
         (codePoint >= 0x2028 && codePoint <= 0x202E) ||
         (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

void AppendHex4(std::string& out, char32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kDigits[(value >> shift) & 0xF];
  }
}

// Appends text (any bytes) as the format writes a text value, without the quotes around it:
// U+FFFD for each byte that is not valid UTF-8; control characters as JSON escapes, or U+FFFD in
// CSV, whose quotes are doubled; the invisible and direction characters as JSON escapes. lossless
// is cleared when the result does not give the bytes back.
void AppendEncoded(std::string& out, std::string_view text, Format format, bool& lossless) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain = at;
    std::uint64_t word = 0;
    while (plain + sizeof word <= text.size() &&
           (std::memcpy(&word, text.data() + plain, sizeof word), IsPlainWord(word, format))) {
      plain += sizeof word;
    }
    while (plain < text.size() && IsPlain(static_cast<unsigned char>(text[plain]), format)) {
      ++plain;
    }
    out.append(text.data() + at, plain - at);
    at = plain;
    if (at == text.size()) {
      break;
    }
    char32_t codePoint = 0;
    const std::size_t length = SequenceAt(text, at, codePoint);
    if (length == 0) {
      out += kReplacement;
      lossless = false;
      at += 1;
      continue;
    }
    const std::string_view sequence = text.substr(at, length);
    at += length;
    if (codePoint == '"') {
      out += format == Format::kJson ? "\\\"" : "\"\"";
    } else if (format == Format::kJson) {
      if (codePoint == '\\') {
        out += "\\\\";
      } else if (IsControl(codePoint) || IsInvisibleOrTurning(codePoint)) {
        AppendHex4(out, codePoint);
      } else {
        out += sequence;
      }
    } else if (IsControl(codePoint)) {
      out += kReplacement;
      lossless = false;
    } else {
      out += sequence;
    }
  }
}

std::string_view MpegVersionText(std::int16_t tenths) {
  switch (tenths) {
    case 10:
      return "1";
    case 20:
      return "2";
    case 25:
      return "2.5";
    default:
      return "";
  }
}

// Seconds with three decimals, the halves of the binary value to the even neighbour.
void AppendSeconds(std::string& out, double value) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (result.ec == std::errc{}) {
    out.append(buffer, result.ptr);
  } else {
    out += "0.000";
  }
}

void AppendPercentEscaped(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~' || byte == '/';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
  }
}

// Writes one record's values straight into the output, each behind its separator and, in
// JSON, its name: every value as the format has it; nothing is allocated but the output's own
// room.
class RecordWriter {
 public:
  RecordWriter(Format format, std::string& out) : format_(format), out_(out) {}

  void Begin() {
    first_ = true;
    if (format_ == Format::kJson) {
      out_ += '{';
    }
  }
  void End() { out_ += format_ == Format::kJson ? "}\n" : "\n"; }
  // The separator in front of the field, and its name in JSON.
  void Name(std::string_view name) {
    // Put together on the stack and appended at once: a record has some fifty of them.
    char text[4 + kLongestName];
    std::size_t size = 0;
    if (!first_) {
      text[size++] = ',';
    }
    first_ = false;
    if (format_ == Format::kJson) {
      text[size++] = '"';
      std::memcpy(text + size, name.data(), std::min(name.size(), kLongestName));
      size += std::min(name.size(), kLongestName);
      text[size++] = '"';
      text[size++] = ':';
    }
    out_.append(text, size);
  }
  // The longest field name (longer ones are cut, as a static_assert on the table ensures none is).
  static constexpr std::size_t kLongestName = 32;

  void Absent() {
    if (format_ == Format::kJson) {
      out_ += "null";
    }
  }
  // A text value of one or two parts (a path is its directory and its name); empty is absent.
  // Returns false when the text written does not give the bytes back.
  bool Text(std::string_view text, std::string_view more = {}) {
    if (text.empty() && more.empty()) {
      Absent();
      return true;
    }
    const bool quoted = format_ == Format::kJson || HasCsvSpecial(text) || HasCsvSpecial(more);
    bool lossless = true;
    if (quoted) {
      out_ += '"';
    }
    AppendEncoded(out_, text, format_, lossless);
    AppendEncoded(out_, more, format_, lossless);
    if (quoted) {
      out_ += '"';
    }
    return lossless;
  }
  void Number(std::string_view digits) { out_ += digits; }
  void Whole(std::uint64_t value) {
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    Number(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  }
  void WholeOrAbsent(std::uint64_t value) { value == 0 ? Absent() : Whole(value); }
  // A decimal number given as text ("-6.50", "+1.2", ".5", "3."), written as JSON has numbers:
  // no "+", a digit before and after the point ("1.2", "0.5", "3"); absent when empty.
  void Decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
      text.remove_prefix(1);
    }
    if (!text.empty() && text.back() == '.') {
      text.remove_suffix(1);
    }
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) {
      Absent();
      return;
    }
    if (negative) {
      out_ += '-';
    }
    if (digits.front() == '.') {
      out_ += '0';
    }
    out_ += digits;
  }
  void Flag(bool value) { Number(value ? "true" : "false"); }
  void Seconds(double value) { AppendSeconds(out_, value); }
  // Whole milliseconds as seconds with three decimals, exactly.
  void Milliseconds(std::uint64_t value) {
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value / 1000);
    out_.append(buffer, result.ptr);
    const auto rest = static_cast<unsigned>(value % 1000);
    out_ += '.';
    out_ += static_cast<char>('0' + rest / 100);
    out_ += static_cast<char>('0' + rest / 10 % 10);
    out_ += static_cast<char>('0' + rest % 10);
  }
  // The bytes of one or two parts percent-escaped: only unreserved characters, "/" and "%",
  // nothing to quote or escape in either format.
  void PercentEscaped(std::string_view bytes, std::string_view more) {
    if (format_ == Format::kJson) {
      out_ += '"';
    }
    AppendPercentEscaped(out_, bytes);
    AppendPercentEscaped(out_, more);
    if (format_ == Format::kJson) {
      out_ += '"';
    }
  }

 private:
  // One pass over the bytes (find_first_of looks each byte up in the set by a call).
  static bool HasCsvSpecial(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) { return ch == ',' || ch == '"'; });
  }

  Format format_;
  std::string& out_;
  bool first_ = true;
};

// What the values of one record are taken from.
struct RecordRow {
  std::string_view nativeDirectory;  // ending in "/"
  std::string_view directory;        // without the "/" at its end (but "/" itself)
  const FileEntry& entry;
  bool hasMpegData = false;      // analysed, with a valid frame header
  bool pathLossless = true;      // set by the path field: the path written gives its bytes back
  std::string_view duplicateOf;  // -Check: the first file with the same audio hash
  // -Check found MPEG audio in the file.
  bool HasCheck() const {
    return entry.checked == 1 && entry.check.verdict != CheckVerdict::kNoAudio;
  }
  // -Check decoded frames of the file's audio.
  bool Heard() const { return HasCheck() && entry.heard.heard; }
};

// One field of the records: its name (the CSV header's, the JSON key) and how its value is
// written. The fields are written in the order of kFields.
struct RecordField {
  std::string_view name;
  void (*write)(RecordWriter& out, RecordRow& row);
};

using W = RecordWriter;
using R = RecordRow;

// clang-format off
constexpr RecordField kFields[] = {
    {"path", [](W& out, R& row) {
       row.pathLossless = out.Text(row.nativeDirectory, row.entry.nativeName);
     }},
    {"directory", [](W& out, R& row) { out.Text(row.directory); }},
    {"name", [](W& out, R& row) { out.Text(row.entry.nativeName); }},
    {"type", [](W& out, R& row) { out.Text(row.entry.typeText); }},
    {"category", [](W& out, R& row) { out.Text(CategoryWord(row.entry.category)); }},
    {"size_bytes", [](W& out, R& row) { out.Whole(row.entry.sizeBytes); }},
    {"valid", [](W& out, R& row) {
       row.entry.stream.analysed == 1 ? out.Flag(row.entry.stream.valid == 1) : out.Absent();
     }},
    {"mpeg_version", [](W& out, R& row) {
       const std::string_view version =
           row.hasMpegData ? MpegVersionText(row.entry.stream.versionTenths) : "";
       version.empty() ? out.Absent() : out.Number(version);
     }},
    {"layer", [](W& out, R& row) {
       row.hasMpegData ? out.WholeOrAbsent(static_cast<std::uint64_t>(row.entry.stream.layer))
                       : out.Absent();
     }},
    {"bitrate_kbps", [](W& out, R& row) {
       row.entry.bitRate > 0 ? out.Whole(static_cast<std::uint64_t>(row.entry.bitRate))
                             : out.Absent();
     }},
    {"vbr", [](W& out, R& row) {
       row.hasMpegData && row.entry.stream.vbr >= 0 ? out.Flag(row.entry.stream.vbr == 1)
                                                    : out.Absent();
     }},
    {"channels", [](W& out, R& row) { out.WholeOrAbsent(row.entry.channels); }},
    {"sample_rate_hz", [](W& out, R& row) {
       out.WholeOrAbsent(static_cast<std::uint64_t>(row.entry.stream.sampleRateHz));
     }},
    {"duration_s", [](W& out, R& row) {
       if (row.entry.stream.durationMs > 0) {
         out.Milliseconds(static_cast<std::uint64_t>(row.entry.stream.durationMs));
       } else {
         row.entry.duration > 0 ? out.Seconds(row.entry.duration) : out.Absent();
       }
     }},
    {"frames", [](W& out, R& row) {
       row.hasMpegData && row.entry.stream.frames > 0
           ? out.Whole(static_cast<std::uint64_t>(row.entry.stream.frames))
           : out.Absent();
     }},
    {"id3v1", [](W& out, R& row) {
       row.entry.tags.examined == 1 ? out.Flag(row.entry.tags.hasId3v1 == 1) : out.Absent();
     }},
    {"id3v2", [](W& out, R& row) {
       row.entry.tags.examined == 1 ? out.Flag(row.entry.tags.hasId3v2 == 1) : out.Absent();
     }},
    {"artist", [](W& out, R& row) { out.Text(row.entry.tags.artist); }},
    {"title", [](W& out, R& row) { out.Text(row.entry.tags.title); }},
    {"album", [](W& out, R& row) { out.Text(row.entry.tags.album); }},
    {"track", [](W& out, R& row) { out.WholeOrAbsent(row.entry.tags.track); }},
    {"year", [](W& out, R& row) { out.WholeOrAbsent(row.entry.tags.year); }},
    {"genre", [](W& out, R& row) { out.Text(row.entry.tags.genre); }},
    {"codec", [](W& out, R& row) { out.Text(row.entry.stream.codec); }},
    {"bits_per_sample", [](W& out, R& row) {
       out.WholeOrAbsent(static_cast<std::uint64_t>(row.entry.stream.bitsPerSample));
     }},
    {"album_artist", [](W& out, R& row) { out.Text(row.entry.tags.albumArtist); }},
    {"disc", [](W& out, R& row) { out.WholeOrAbsent(row.entry.tags.disc); }},
    {"disc_total", [](W& out, R& row) { out.WholeOrAbsent(row.entry.tags.discTotal); }},
    {"track_total", [](W& out, R& row) { out.WholeOrAbsent(row.entry.tags.trackTotal); }},
    {"composer", [](W& out, R& row) { out.Text(row.entry.tags.composer); }},
    {"comment", [](W& out, R& row) { out.Text(row.entry.tags.comment); }},
    {"compilation", [](W& out, R& row) {
       row.entry.tags.compilation < 0 ? out.Absent() : out.Flag(row.entry.tags.compilation == 1);
     }},
    {"encoder", [](W& out, R& row) { out.Text(row.entry.tags.encoder); }},
    {"cover_art", [](W& out, R& row) {
       row.entry.tags.coverArt < 0 ? out.Absent()
                                   : out.Whole(static_cast<std::uint64_t>(row.entry.tags.coverArt));
     }},
    {"replaygain_track_db", [](W& out, R& row) { out.Decimal(row.entry.tags.replayGainTrackDb); }},
    {"replaygain_album_db", [](W& out, R& row) { out.Decimal(row.entry.tags.replayGainAlbumDb); }},
    // -Check: the frame check of the file's MPEG audio; absent without -Check or audio.
    {"check", [](W& out, R& row) { out.Text(CheckVerdictWord(row.entry.check.verdict)); }},
    {"damaged_spots", [](W& out, R& row) {
       row.HasCheck() ? out.Whole(row.entry.check.damagedSpots) : out.Absent();
     }},
    {"missing_bytes", [](W& out, R& row) {
       row.HasCheck() ? out.Whole(row.entry.check.missingBytes) : out.Absent();
     }},
    {"crc_errors", [](W& out, R& row) {
       row.HasCheck() ? out.Whole(row.entry.check.crcErrors) : out.Absent();
     }},
    {"music_crc", [](W& out, R& row) {
       out.Text(row.HasCheck() ? MusicCrcWord(row.entry.check.musicCrc) : "");
     }},
    {"audio_hash", [](W& out, R& row) {
       const bool hashed = row.HasCheck() && row.entry.check.hashedBytes > 0;
       out.Text(hashed ? AudioHashText(row.entry.check.audioHash) : std::string());
     }},
    {"duplicate_of", [](W& out, R& row) { out.Text(row.duplicateOf); }},
    // -Check, heard: a few windows of the audio decoded; absent where nothing was heard.
    {"decode_errors", [](W& out, R& row) {
       row.Heard() ? out.Whole(row.entry.heard.decodeErrors) : out.Absent();
     }},
    {"cutoff_hz", [](W& out, R& row) {
       const std::int32_t cutoff = row.entry.heard.cutoffHz;
       row.Heard() && cutoff >= 0 ? out.Whole(static_cast<std::uint64_t>(cutoff)) : out.Absent();
     }},
    {"transcode", [](W& out, R& row) {
       const TranscodeVerdict verdict = row.entry.heard.transcode;
       if (row.Heard() && verdict != TranscodeVerdict::kUnknown) {
         out.Flag(verdict == TranscodeVerdict::kYes);
       } else {
         out.Absent();
       }
     }},
    // Always last: the path's bytes only where the path written loses some.
    {"path_bytes", [](W& out, R& row) {
       row.pathLossless ? out.Absent()
                        : out.PercentEscaped(row.nativeDirectory, row.entry.nativeName);
     }},
};
// clang-format on

static_assert(kFields[std::size(kFields) - 1].name == "path_bytes", "path_bytes comes last");
static_assert(std::all_of(std::begin(kFields), std::end(kFields),
                          [](const RecordField& field) {
                            return field.name.size() <= RecordWriter::kLongestName;
                          }),
              "a field name fits RecordWriter::Name's room");

// One record: every field of kFields in order.
void AppendRecord(RecordWriter& out, std::string_view nativeDirectory, const FileEntry& entry,
                  std::string_view duplicateOf) {
  std::string_view directory = nativeDirectory;
  if (directory.size() > 1 && directory.back() == '/') {
    directory.remove_suffix(1);
  }
  RecordRow row{nativeDirectory,
                directory,
                entry,
                entry.stream.analysed == 1 && entry.stream.valid == 1,
                true,
                duplicateOf};
  out.Begin();
  for (const RecordField& field : kFields) {
    out.Name(field.name);
    field.write(out, row);
  }
  out.End();
}

// The check's part of the totals object: its counts and the albums found lacking.
void AppendCheckTotals(std::string& line, const CheckSummary& check) {
  const CheckCounts& c = check.Counts();
  line += ",\"check\":{\"files\":" + std::to_string(c.checked) + ",\"ok\":" + std::to_string(c.ok) +
          ",\"damaged\":" + std::to_string(c.damaged) +
          ",\"truncated\":" + std::to_string(c.truncated) +
          ",\"crc_errors\":" + std::to_string(c.crcErrors) +
          ",\"music_crc_bad\":" + std::to_string(c.musicCrcBad) +
          ",\"duplicates\":" + std::to_string(c.duplicates) +
          ",\"decode_errors\":" + std::to_string(c.decodeErrors) +
          ",\"transcodes\":" + std::to_string(c.transcodes) + "},\"albums\":[";
  RecordWriter out(Format::kJson, line);
  bool firstAlbum = true;
  check.ForEachAlbum([&](const AlbumFinding& album) {
    if (!firstAlbum) {
      line += ',';
    }
    firstAlbum = false;
    out.Begin();
    std::string_view directory = album.directory;
    if (directory.size() > 1 && directory.back() == '/') {
      directory.remove_suffix(1);
    }
    out.Name("directory");
    out.Text(directory);
    out.Name("artist");
    out.Text(album.artist);
    out.Name("album");
    out.Text(album.album);
    out.Name("disc");
    out.WholeOrAbsent(album.disc);
    out.Name("missing_tracks");
    line += '[';
    for (std::size_t i = 0; i < album.missing.size(); ++i) {
      if (i > 0) {
        line += ',';
      }
      line += std::to_string(album.missing[i]);
    }
    line += ']';
    out.Name("cover");
    out.Flag(album.hasCover);
    line += '}';
  });
  line += ']';
}

}  // namespace

std::string_view CategoryWord(FileCategory category) {
  switch (category) {
    case FileCategory::kMpeg:
      return "mpeg";
    case FileCategory::kWa3:
      return "wa3";
    case FileCategory::kAudio:
      return "audio";
    case FileCategory::kGraphics:
      return "graphics";
    case FileCategory::kPlaylist:
      return "playlist";
    case FileCategory::kOther:
    case FileCategory::kCount:
      break;
  }
  return "other";
}

std::string PercentEscaped(std::string_view bytes) {
  std::string out;
  AppendPercentEscaped(out, bytes);
  return out;
}

std::string RecordListingHead(std::int16_t format) {
  if (format != kRecordsCsv) {
    return "";
  }
  std::string line;
  for (const RecordField& field : kFields) {
    if (!line.empty()) {
      line += ',';
    }
    line += field.name;
  }
  line += '\n';
  return line;
}

void AppendRecords(std::int16_t format, const std::string& nativeDirectory,
                   std::span<const FileEntry> rows, RecordTotals& totals, std::string& out,
                   std::span<const std::string> duplicates) {
  RecordWriter record(format == kRecordsCsv ? Format::kCsv : Format::kJson, out);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FileEntry& entry = rows[i];
    AppendRecord(record, nativeDirectory, entry,
                 i < duplicates.size() ? std::string_view(duplicates[i]) : std::string_view());
    totals.files += 1;
    totals.bytes += entry.sizeBytes;
    totals.seconds += entry.duration;
    RecordCount& category = totals.categories[static_cast<std::size_t>(entry.category)];
    category.files += 1;
    category.bytes += entry.sizeBytes;
  }
}

std::string RecordListingTail(std::int16_t format, const RecordTotals& totals,
                              const CheckSummary* check) {
  if (format != kRecordsJson) {
    return "";
  }
  std::string line = "{\"totals\":{\"files\":" + std::to_string(totals.files) +
                     ",\"bytes\":" + std::to_string(totals.bytes) + ",\"duration_s\":";
  AppendSeconds(line, totals.seconds);
  line += ",\"categories\":{";
  for (std::size_t i = 0; i < totals.categories.size(); ++i) {
    if (i > 0) {
      line += ',';
    }
    line += '"';
    line += CategoryWord(static_cast<FileCategory>(i));
    line += "\":{\"files\":" + std::to_string(totals.categories[i].files) +
            ",\"bytes\":" + std::to_string(totals.categories[i].bytes) + "}";
  }
  line += '}';
  if (check != nullptr) {
    AppendCheckTotals(line, *check);
  }
  line += "}}\n";
  return line;
}
