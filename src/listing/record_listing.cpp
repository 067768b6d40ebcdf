#include "listing/record_listing.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

enum class FieldKind { kAbsent, kText, kNumber, kBoolean };

// One value of a record: text to be encoded for the format, or a number's or a flag's text.
struct Field {
  FieldKind kind = FieldKind::kAbsent;
  std::string text;
};

Field Text(std::string text) {
  return text.empty() ? Field{} : Field{FieldKind::kText, std::move(text)};
}
Field Number(std::string digits) { return Field{FieldKind::kNumber, std::move(digits)}; }
Field WholeOrAbsent(std::uint64_t value) {
  return value == 0 ? Field{} : Number(std::to_string(value));
}
Field Flag(bool value) { return Field{FieldKind::kBoolean, value ? "true" : "false"}; }

// Seconds with three decimals, the halves of the binary value to the even neighbour.
std::string Seconds(double value) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return result.ec == std::errc{} ? std::string(buffer, result.ptr) : std::string("0.000");
}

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

void AppendHex4(std::string& out, char32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kDigits[(value >> shift) & 0xF];
  }
}

// text (any bytes) as the format writes a text value: U+FFFD for each byte that is not valid
// UTF-8; control characters (and the line separators U+2028, U+2029) as JSON escapes, or
// U+FFFD in CSV. lossless is cleared when the result does not give the bytes back.
std::string EncodedText(std::string_view text, Format format, bool& lossless) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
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
    if (format == Format::kJson) {
      if (codePoint == '"' || codePoint == '\\') {
        out += '\\';
        out += static_cast<char>(codePoint);
      } else if (IsControl(codePoint) || codePoint == 0x2028 || codePoint == 0x2029) {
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
  return out;
}

std::string CsvField(const Field& field, bool& lossless) {
  if (field.kind == FieldKind::kAbsent) {
    return "";
  }
  if (field.kind != FieldKind::kText) {
    return field.text;
  }
  const std::string text = EncodedText(field.text, Format::kCsv, lossless);
  if (text.find_first_of(",\"") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (char ch : text) {
    quoted += ch;
    if (ch == '"') {
      quoted += '"';
    }
  }
  quoted += '"';
  return quoted;
}

std::string JsonValue(const Field& field, bool& lossless) {
  switch (field.kind) {
    case FieldKind::kAbsent:
      return "null";
    case FieldKind::kText: {
      std::string text = "\"";
      text += EncodedText(field.text, Format::kJson, lossless);
      text += '"';
      return text;
    }
    case FieldKind::kNumber:
    case FieldKind::kBoolean:
      break;
  }
  return field.text;
}

std::string MpegVersionText(std::int16_t tenths) {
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

// The record's fields in the order of kRecordFields, path_bytes left absent.
std::array<Field, kRecordFields.size()> FieldsOf(const std::string& nativeDirectory,
                                                 const FileEntry& entry) {
  std::string directory = nativeDirectory;
  if (directory.size() > 1 && directory.back() == '/') {
    directory.pop_back();
  }
  const StreamFacts& stream = entry.stream;
  const bool hasMpegData = stream.analysed == 1 && stream.valid == 1;
  const TagFields& tags = entry.tags;
  const std::string version = hasMpegData ? MpegVersionText(stream.versionTenths) : "";
  return {
      Text(nativeDirectory + entry.nativeName),
      Text(directory),
      Text(entry.nativeName),
      Text(entry.typeText),
      Text(std::string(CategoryWord(entry.category))),
      Number(std::to_string(entry.sizeBytes)),
      stream.analysed == 1 ? Flag(stream.valid == 1) : Field{},
      version.empty() ? Field{} : Number(version),
      hasMpegData ? WholeOrAbsent(static_cast<std::uint64_t>(stream.layer)) : Field{},
      entry.bitRate > 0 ? Number(std::to_string(entry.bitRate)) : Field{},
      hasMpegData && stream.vbr >= 0 ? Flag(stream.vbr == 1) : Field{},
      WholeOrAbsent(entry.channels),
      hasMpegData ? WholeOrAbsent(static_cast<std::uint64_t>(stream.sampleRateHz)) : Field{},
      entry.duration > 0 ? Number(Seconds(entry.duration)) : Field{},
      hasMpegData && stream.frames > 0 ? Number(std::to_string(stream.frames)) : Field{},
      tags.examined == 1 ? Flag(tags.hasId3v1 == 1) : Field{},
      tags.examined == 1 ? Flag(tags.hasId3v2 == 1) : Field{},
      Text(tags.artist),
      Text(tags.title),
      Text(tags.album),
      WholeOrAbsent(tags.track),
      WholeOrAbsent(tags.year),
      Text(tags.genre),
      Field{},
  };
}

constexpr std::size_t kPathField = 0;
constexpr std::size_t kPathBytesField = kRecordFields.size() - 1;

std::string CsvLine(const std::string& nativeDirectory, const FileEntry& entry) {
  std::array<Field, kRecordFields.size()> fields = FieldsOf(nativeDirectory, entry);
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool lossless = true;
    std::string text = CsvField(fields[i], lossless);
    if (i == kPathField && !lossless) {
      fields[kPathBytesField] = Text(PercentEscaped(fields[kPathField].text));
    }
    if (i > 0) {
      line += ',';
    }
    line += text;
  }
  line += '\n';
  return line;
}

std::string JsonLine(const std::string& nativeDirectory, const FileEntry& entry) {
  std::array<Field, kRecordFields.size()> fields = FieldsOf(nativeDirectory, entry);
  std::string line = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool lossless = true;
    std::string value = JsonValue(fields[i], lossless);
    if (i == kPathField && !lossless) {
      fields[kPathBytesField] = Text(PercentEscaped(fields[kPathField].text));
    }
    if (i > 0) {
      line += ',';
    }
    line += '"';
    line += kRecordFields[i];
    line += "\":";
    line += value;
  }
  line += "}\n";
  return line;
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
      break;
  }
  return "other";
}

std::string PercentEscaped(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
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
  return out;
}

std::string RecordListingHead(std::int16_t format) {
  if (format != kRecordsCsv) {
    return "";
  }
  std::string line;
  for (std::string_view name : kRecordFields) {
    if (!line.empty()) {
      line += ',';
    }
    line += name;
  }
  line += '\n';
  return line;
}

void AppendRecords(std::int16_t format, const std::string& nativeDirectory,
                   std::span<const FileEntry> rows, RecordTotals& totals, std::string& out) {
  for (const FileEntry& entry : rows) {
    out +=
        format == kRecordsCsv ? CsvLine(nativeDirectory, entry) : JsonLine(nativeDirectory, entry);
    totals.files += 1;
    totals.bytes += entry.sizeBytes;
    totals.seconds += entry.duration;
    RecordCount& category = totals.categories[static_cast<std::size_t>(entry.category)];
    category.files += 1;
    category.bytes += entry.sizeBytes;
  }
}

std::string RecordListingTail(std::int16_t format, const RecordTotals& totals) {
  if (format != kRecordsJson) {
    return "";
  }
  std::string line = "{\"totals\":{\"files\":" + std::to_string(totals.files) +
                     ",\"bytes\":" + std::to_string(totals.bytes) +
                     ",\"duration_s\":" + Seconds(totals.seconds) + ",\"categories\":{";
  for (std::size_t i = 0; i < totals.categories.size(); ++i) {
    if (i > 0) {
      line += ',';
    }
    line += '"';
    line += CategoryWord(static_cast<FileCategory>(i));
    line += "\":{\"files\":" + std::to_string(totals.categories[i].files) +
            ",\"bytes\":" + std::to_string(totals.categories[i].bytes) + "}";
  }
  line += "}}}\n";
  return line;
}
