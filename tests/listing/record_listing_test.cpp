// The records of -Csv and -Json from rows as the walk gives them: field order, absent values,
// quoting and escapes, names that are not UTF-8, the totals object.

#include "listing/record_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds the row of an MPEG-1 Layer III file, which tests then alter one field at a time. Values
// that mean "not known" are set on purpose: vbr is -1 and bitsPerSample is 0, and both come out as
// an empty CSV field. The tag texts are left at their defaults.
FileEntry MpegRow(const std::string& nativeName) {
  FileEntry entry;
  entry.nativeName = nativeName;
  entry.typeText = "MP3";
  entry.category = FileCategory::kMpeg;
  entry.sizeBytes = 16718;
  // Has more digits than a record prints, so rounding shows: 1.044875 is written as 1.045.
  entry.duration = 1.0448750f;
  entry.bitRate = 128;
  entry.channels = 2;
  // The record's sample_rate_hz comes from stream.sampleRateHz (44100), so this 44 must not turn
  // up in the expected lines.
  entry.sampleRate = 44;
  entry.stream = StreamFacts{.analysed = 1,
                             .valid = 1,
                             .versionTenths = 10,
                             .layer = 3,
                             .sampleRateHz = 44100,
                             .frames = 40,
                             .vbr = -1,
                             .codec = "MP3",
                             .bitsPerSample = 0};
  entry.tags.examined = 1;
  return entry;
}

// Builds a row whose stream and tags keep their defaults. Its fields from valid on are therefore
// absent, not false or 0, apart from path_bytes, which depends on the name given.
FileEntry PictureRow(const std::string& nativeName) {
  FileEntry entry;
  entry.nativeName = nativeName;
  entry.typeText = "JPG";
  entry.category = FileCategory::kGraphics;
  entry.sizeBytes = 230;
  return entry;
}

// Returns the record lines alone: AppendRecords writes no header, so tests can compare from the
// first character. The totals start fresh in each call and are dropped. The directory is passed
// with its final slash.
std::string Csv(const std::string& directory, const std::vector<FileEntry>& rows) {
  RecordTotals totals;
  std::string out;
  AppendRecords(kRecordsCsv, directory, rows, totals, out);
  return out;
}

// The JSON counterpart of Csv: one object and a line end for each row, without the totals object,
// which RecordListingTail makes.
std::string Json(const std::string& directory, const std::vector<FileEntry>& rows) {
  RecordTotals totals;
  std::string out;
  AppendRecords(kRecordsJson, directory, rows, totals, out);
  return out;
}

// A JSON line carries its field names itself and needs no head. CSV has no tail, since a totals
// line would read as one more record under the same columns.
TEST(RecordListing, CsvHeaderNamesEveryFieldInOrderAndJsonLinesHaveNone) {
  EXPECT_EQ(
      RecordListingHead(kRecordsCsv),
      "path,directory,name,type,category,size_bytes,valid,mpeg_version,layer,bitrate_kbps,"
      "vbr,channels,sample_rate_hz,duration_s,frames,id3v1,id3v2,artist,title,album,track,"
      "year,genre,codec,bits_per_sample,album_artist,disc,disc_total,track_total,composer,comment,"
      "compilation,encoder,cover_art,replaygain_track_db,replaygain_album_db,check,"
      "damaged_spots,missing_bytes,crc_errors,music_crc,audio_hash,duplicate_of,decode_errors,"
      "cutoff_hz,transcode,path_bytes\n");
  EXPECT_EQ(RecordListingHead(kRecordsJson), "");
  EXPECT_EQ(RecordListingTail(kRecordsCsv, RecordTotals{}), "");
}

TEST(RecordListing, MpegFileWithTagsAndAFileWithoutMpegData) {
  FileEntry song = MpegRow("Sine in A.mp3");
  // Unlike the -1 of MpegRow, 0 is a known answer and is written as false.
  song.stream.vbr = 0;
  song.tags.examined = 1;
  song.tags.hasId3v1 = 1;
  song.tags.hasId3v2 = 1;
  song.tags.artist = "Bj\xC3\xB6rk";
  song.tags.title = "J\xC3\xB3ga";
  song.tags.album = "Homogenic";
  song.tags.genre = "Pop";
  song.tags.track = 3;
  song.tags.year = 1997;
  // The picture shows the difference between absent and false: its id3v1 and vbr are empty or
  // null. The directory "music/Rock/" is joined to the name as it is for path, but loses its final
  // slash in the directory field.
  const std::vector<FileEntry> rows = {song, PictureRow("cover.jpg")};
  // The fields after codec that neither row has, as JSON writes them.
  const std::string noTagFieldsAfterCodec =
      "\"bits_per_sample\":null,\"album_artist\":null,\"disc\":null,\"disc_total\":null,"
      "\"track_total\":null,\"composer\":null,\"comment\":null,\"compilation\":null,"
      "\"encoder\":null,\"cover_art\":null,\"replaygain_track_db\":null,"
      "\"replaygain_album_db\":null,\"check\":null,\"damaged_spots\":null,"
      "\"missing_bytes\":null,\"crc_errors\":null,\"music_crc\":null,\"audio_hash\":null,"
      "\"duplicate_of\":null,\"decode_errors\":null,\"cutoff_hz\":null,\"transcode\":null,";
  EXPECT_EQ(Csv("music/Rock/", rows),
            "music/Rock/Sine in A.mp3,music/Rock,Sine in A.mp3,MP3,mpeg,16718,true,1,3,128,false,"
            "2,44100,1.045,40,true,true,Bj\xC3\xB6rk,J\xC3\xB3ga,Homogenic,3,1997,Pop,MP3,,,,,,,,,,"
            ",,,,,,,,,,,,,\n"
            "music/Rock/cover.jpg,music/"
            "Rock,cover.jpg,JPG,graphics,230,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n");
  EXPECT_EQ(
      Json("music/Rock/", rows),
      "{\"path\":\"music/Rock/Sine in A.mp3\",\"directory\":\"music/Rock\",\"name\":\"Sine in "
      "A.mp3\",\"type\":\"MP3\",\"category\":\"mpeg\",\"size_bytes\":16718,\"valid\":true,"
      "\"mpeg_version\":1,\"layer\":3,\"bitrate_kbps\":128,\"vbr\":false,\"channels\":2,"
      "\"sample_rate_hz\":44100,\"duration_s\":1.045,\"frames\":40,\"id3v1\":true,\"id3v2\":true,"
      "\"artist\":\"Bj\xC3\xB6rk\",\"title\":\"J\xC3\xB3ga\",\"album\":\"Homogenic\",\"track\":3,"
      "\"year\":1997,\"genre\":\"Pop\",\"codec\":\"MP3\"," +
          noTagFieldsAfterCodec +
          "\"path_bytes\":null}\n"
          "{\"path\":\"music/Rock/cover.jpg\",\"directory\":\"music/Rock\",\"name\":\"cover.jpg\","
          "\"type\":\"JPG\",\"category\":\"graphics\",\"size_bytes\":230,\"valid\":null,"
          "\"mpeg_version\":null,\"layer\":null,\"bitrate_kbps\":null,\"vbr\":null,\"channels\":"
          "null,"
          "\"sample_rate_hz\":null,\"duration_s\":null,\"frames\":null,\"id3v1\":null,\"id3v2\":"
          "null,"
          "\"artist\":null,\"title\":null,\"album\":null,\"track\":null,\"year\":null,\"genre\":"
          "null,\"codec\":null," +
          noTagFieldsAfterCodec + "\"path_bytes\":null}\n");
}

// Checks the nine fields from valid to frames, each row changing only what its case needs.
TEST(RecordListing, ValuesOfTheStreamColumns) {
  struct Row {
    FileEntry entry;
    // Nine values joined by eight commas. An absent value leaves nothing between its commas, so
    // "false,,,,,,,," is one value and eight empty fields.
    std::string csvTail;  // from valid to frames
    const char* why;
  };
  FileEntry invalid = MpegRow("x.mp3");
  invalid.category = FileCategory::kOther;
  // Clears the stream values that MpegRow filled in. Setting analysed again afterwards is what
  // gives "false" for valid: a row that was not analysed, such as a picture, has an empty field
  // there.
  invalid.stream = StreamFacts{};
  invalid.stream.analysed = 1;
  invalid.duration = 0;
  invalid.bitRate = 0;
  invalid.channels = 0;
  FileEntry mpeg25 = MpegRow("x.mp3");
  // The version is held in tenths: 25 is written as 2.5, while 20 and 10 lose the fraction and
  // become 2 and 1.
  mpeg25.stream.versionTenths = 25;
  mpeg25.stream.sampleRateHz = 8000;
  mpeg25.stream.vbr = 1;
  mpeg25.duration = 225.6786f;
  FileEntry mpeg2 = MpegRow("x.mp3");
  mpeg2.stream.versionTenths = 20;
  mpeg2.stream.layer = 2;
  FileEntry halfway = MpegRow("x.mp3");
  // 1.0625 is exact in binary, so the third decimal is a true tie between 1.062 and 1.063, and the
  // even digit wins. A decimal such as 1.0445 has no exact float and would not test the tie.
  halfway.duration = 1.0625f;
  FileEntry freeFormat = MpegRow("x.mp3");
  // A zero bit rate, time or frame count means unknown and leaves its field empty, while valid,
  // version, layer, channels and sample rate are still written.
  freeFormat.bitRate = 0;
  freeFormat.duration = 0;
  freeFormat.stream.frames = 0;
  const Row rows[] = {
      {MpegRow("x.mp3"), "true,1,3,128,,2,44100,1.045,40", "MPEG-1 Layer III without -Exact"},
      {invalid, "false,,,,,,,,", "an invalid header: valid false, no stream values"},
      {mpeg25, "true,2.5,3,128,true,2,8000,225.679,40",
       "MPEG 2.5 at its own rate, a VBR header, the time in milliseconds"},
      {mpeg2, "true,2,2,128,,2,44100,1.045,40", "MPEG-2 Layer II"},
      {halfway, "true,1,3,128,,2,44100,1.062,40", "a time exactly halfway goes to even"},
      {freeFormat, "true,1,3,,,2,44100,,", "free format: no bit rate, time or frames"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string line = Csv("./", {row.entry});
    // path, directory, name, type, category, size_bytes come first: six commas.
    std::size_t at = 0;
    for (int field = 0; field < 6; ++field) {
      // Steps just past the next comma, so after six rounds it stands at the start of valid. This
      // works because no value before it holds a comma. If a comma were missing, npos + 1 would
      // wrap to 0, which keeps the substr below in range.
      at = line.find(',', at) + 1;
    }
    // Takes one character more than the expected text, so the comma after frames is compared too.
    // Without it a frame count of 400 would pass for 40.
    EXPECT_EQ(line.substr(at, row.csvTail.size() + 1), row.csvTail + ",") << line;
  }
}

TEST(RecordListing, NamesThatCsvMustQuoteOrCannotCarry) {
  struct Row {
    std::string nativeName;
    // Quoting is decided field by field: in the comma row path and name are quoted, but the
    // directory d is not.
    std::string csvStart;  // path, directory, name
    std::string csvPathBytes;
    std::string jsonStart;  // the path's value
    std::string jsonPathBytes;
    const char* why;
  };
  const Row rows[] = {
      {"a,b.jpg", "\"d/a,b.jpg\",d,\"a,b.jpg\"", "", "\"d/a,b.jpg\"", "null", "a comma is quoted"},
      {"say \"hi\".jpg", "\"d/say \"\"hi\"\".jpg\",d,\"say \"\"hi\"\".jpg\"", "",
       "\"d/say \\\"hi\\\".jpg\"", "null", "double quotes are doubled (CSV) or escaped (JSON)"},
      {"bad\xFFname.jpg", "d/bad\xEF\xBF\xBDname.jpg,d,bad\xEF\xBF\xBDname.jpg", "d/bad%FFname.jpg",
       "\"d/bad\xEF\xBF\xBDname.jpg\"", "\"d/bad%FFname.jpg\"",
       "a byte that is not UTF-8 is U+FFFD, the path's bytes are percent-escaped"},
      {"two\xC3\x28.jpg", "d/two\xEF\xBF\xBD(.jpg,d,two\xEF\xBF\xBD(.jpg", "d/two%C3%28.jpg",
       "\"d/two\xEF\xBF\xBD(.jpg\"", "\"d/two%C3%28.jpg\"",
       "a cut sequence: U+FFFD for its bad byte, the next character kept"},
      {"over\xC0\xAF.jpg", "d/over\xEF\xBF\xBD\xEF\xBF\xBD.jpg,d,over\xEF\xBF\xBD\xEF\xBF\xBD.jpg",
       "d/over%C0%AF.jpg", "\"d/over\xEF\xBF\xBD\xEF\xBF\xBD.jpg\"", "\"d/over%C0%AF.jpg\"",
       "an overlong form: one U+FFFD for each byte"},
      {"tab\there.jpg", "d/tab\xEF\xBF\xBDhere.jpg,d,tab\xEF\xBF\xBDhere.jpg", "d/tab%09here.jpg",
       "\"d/tab\\u0009here.jpg\"", "null",
       "a control character: U+FFFD in CSV (which has no escape), \\u0009 in JSON"},
      {"new\nline\x7F.jpg",
       "d/new\xEF\xBF\xBDline\xEF\xBF\xBD.jpg,d,new\xEF\xBF\xBDline\xEF\xBF\xBD.jpg",
       "d/new%0Aline%7F.jpg", "\"d/new\\u000aline\\u007f.jpg\"", "null",
       "a line end and DEL are never written raw"},
      {"c1\xC2\x85 \xE2\x80\xA8.jpg",
       "d/c1\xEF\xBF\xBD \xE2\x80\xA8.jpg,d,c1\xEF\xBF\xBD \xE2\x80\xA8.jpg",
       "d/c1%C2%85%20%E2%80%A8.jpg", "\"d/c1\\u0085 \\u2028.jpg\"", "null",
       "a C1 control; U+2028 is escaped in JSON"},
      {"\xE2\x80\xAEgpj.exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8B\xE2\x80\x8F\xEF\xBB\xBF.jpg",
       "d/\xE2\x80\xAEgpj.exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8B\xE2\x80\x8F\xEF\xBB\xBF.jpg,d,"
       "\xE2\x80\xAEgpj.exe \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8B\xE2\x80\x8F\xEF\xBB\xBF.jpg",
       "", "\"d/\\u202egpj.exe \\u2066x\\u2069 \\u200b\\u200f\\ufeff.jpg\"", "null",
       "the direction and zero-width characters are escaped in JSON, kept in CSV"},
      {"\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA.jpg",
       "d/\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA.jpg,d,"
       "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA.jpg",
       "", "\"d/\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA.jpg\"", "null",
       "their neighbours U+200A, U+2010, U+202F, U+2065, U+206A are written as they are"},
      {"Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga.jpg",
       "d/Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga.jpg,d,Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga.jpg",
       "", "\"d/Bj\xC3\xB6rk \xE2\x80\x93 J\xC3\xB3ga.jpg\"", "null",
       "UTF-8 names are written as they are, no \"_\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string csv = Csv("d/", {PictureRow(row.nativeName)});
    EXPECT_EQ(csv.substr(0, row.csvStart.size() + 1), row.csvStart + ",") << csv;
    // The leading comma matters when no path bytes are expected: the line must then end in a comma
    // and a line end, which proves the last field empty.
    const std::string csvEnd = "," + row.csvPathBytes + "\n";
    EXPECT_EQ(csv.substr(csv.size() - csvEnd.size()), csvEnd) << csv;
    const std::string json = Json("d/", {PictureRow(row.nativeName)});
    // The comma after the value proves that the path ends there and has nothing more behind it.
    const std::string jsonStart = "{\"path\":" + row.jsonStart + ",";
    EXPECT_EQ(json.substr(0, jsonStart.size()), jsonStart) << json;
    const std::string jsonEnd = "\"path_bytes\":" + row.jsonPathBytes + "}\n";
    EXPECT_EQ(json.substr(json.size() - jsonEnd.size()), jsonEnd) << json;
  }
}

// The texts are looked at eight bytes at a time: a byte that needs more than a copy is found
// wherever it stands in its word, and its neighbours from 20h to 7Eh are copied.
TEST(RecordListing, EveryByteThatNeedsMoreThanACopyIsFoundWhereverItStands) {
  struct Row {
    const char* why;
    // The bytes put into the title, one to two long, with plain letters on both sides.
    std::string special;
    std::string csv;   // as CSV writes it
    std::string json;  // as JSON writes it
    // Only a comma and a quote among these rows force quoting. A backslash has no special meaning
    // in the CSV written here and is copied singly, though JSON doubles it.
    bool csvQuotes;    // the CSV value is quoted
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Row rows[] = {
      {"a control character", "\x01", replacement, "\\u0001", false},
      {"the last control character", "\x1F", replacement, "\\u001f", false},
      {"DEL", "\x7F", replacement, "\\u007f", false},
      {"a byte that is no UTF-8", "\xFF", replacement, replacement, false},
      {"a lead byte without its follower", "\xC3", replacement, replacement, false},
      {"a two-byte character", "\xC3\xA9", "\xC3\xA9", "\xC3\xA9", false},
      {"a quote", "\"", "\"\"", "\\\"", true},
      {"a backslash", "\\", "\\", "\\\\", false},
      {"a comma", ",", ",", ",", true},
      {"a blank, the first plain byte", " ", " ", " ", false},
      {"a tilde, the last plain byte", "~", "~", "~", false},
  };
  for (const Row& row : rows) {
    // Offsets 0 to 17 put the special byte at each of the eight places in the first and second
    // word and at the first two of the third.
    for (std::size_t at = 0; at <= 17; ++at) {
      SCOPED_TRACE(std::string(row.why) + " at " + std::to_string(at));
      const std::string before(at, 'a');
      // The plain text is 24 characters in all, whatever the offset. At least seven follow the
      // special byte, so the copying after it is checked as well. The letter b also cannot
      // continue a UTF-8 sequence, which leaves the lone lead byte C3 cut short.
      const std::string after(24 - at, 'b');
      FileEntry entry = MpegRow("x.mp3");
      entry.tags.title = before + row.special + after;
      const std::string csvValue = before + row.csv + after;
      const std::string csv = Csv("d/", {entry});
      // Artist and album are empty, so the title stands between double commas. Those anchor both
      // ends: a value quoted without need, or not quoted when it must be, is not found.
      EXPECT_NE(csv.find(",," + (row.csvQuotes ? "\"" + csvValue + "\"" : csvValue) + ",,"),
                std::string::npos)
          << csv;
      const std::string json = Json("d/", {entry});
      // The key in front and the album key behind fix both ends of the value, as the double commas
      // do for CSV.
      EXPECT_NE(json.find("\"title\":\"" + before + row.json + after + "\",\"album\":"),
                std::string::npos)
          << json;
    }
  }
}

TEST(RecordListing, TagTextsAreCleanedAsNamesAre) {
  FileEntry song = MpegRow("s.mp3");
  // CR and LF are replaced one by one, giving two U+FFFD in CSV. The comma and the quotes make the
  // field quoted, and each inner quote is doubled.
  song.tags.title = "line\r\nend, \"q\"";
  song.tags.artist = "bad\xFE";
  const std::string csv = Csv("d/", {song});
  // The literal is split before "end" because a hex escape takes every hex digit that follows:
  // \xBDe would be read as one escape.
  EXPECT_NE(csv.find(",bad\xEF\xBF\xBD,\"line\xEF\xBF\xBD\xEF\xBF\xBD"
                     "end, \"\"q\"\"\","),
            std::string::npos)
      << csv;
  const std::string json = Json("d/", {song});
  EXPECT_NE(json.find("\"artist\":\"bad\xEF\xBF\xBD\",\"title\":\"line\\u000d\\u000aend, "
                      "\\\"q\\\"\""),
            std::string::npos)
      << json;
  // A tag's text is not a path: path_bytes stays empty.
  EXPECT_EQ(json.substr(json.size() - 19), "\"path_bytes\":null}\n");
}

// One RecordTotals runs through both AppendRecords calls, so the tail covers both directories: 2 x
// 16718 + 230 + 41 = 33707 bytes. The time is 2 x 1.044875 = 2.08975, written with three decimals
// as 2.090. Categories without files are still listed, with zeros.
TEST(RecordListing, TotalsCountEveryCategoryTheBytesAndThePlayingTime) {
  RecordTotals totals;
  std::string out;
  FileEntry playlist = PictureRow("l.m3u");
  playlist.category = FileCategory::kPlaylist;
  playlist.sizeBytes = 41;
  AppendRecords(kRecordsJson, "a/", std::vector<FileEntry>{MpegRow("1.mp3"), PictureRow("c.jpg")},
                totals, out);
  AppendRecords(kRecordsJson, "a/b/", std::vector<FileEntry>{MpegRow("2.mp3"), playlist}, totals,
                out);
  EXPECT_EQ(RecordListingTail(kRecordsJson, totals),
            "{\"totals\":{\"files\":4,\"bytes\":33707,\"duration_s\":2.090,\"categories\":{"
            "\"mpeg\":{\"files\":2,\"bytes\":33436},\"wa3\":{\"files\":0,\"bytes\":0},"
            "\"audio\":{\"files\":0,\"bytes\":0},\"graphics\":{\"files\":1,\"bytes\":230},"
            "\"playlist\":{\"files\":1,\"bytes\":41},\"other\":{\"files\":0,\"bytes\":0}}}}\n");
}

// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty string, which the callers notice when their search for a heading fails.
std::string ReadSourceFile(const char* path) {
  std::ifstream in(std::string(SORBATIX_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The CSV header's names, in order.
std::vector<std::string> HeaderNames() {
  std::string header = RecordListingHead(kRecordsCsv);
  // Without this the last name would be "path_bytes" with a line end attached and would match
  // nothing in the documents.
  header.pop_back();  // the line end
  std::vector<std::string> names;
  std::stringstream fields(header);
  for (std::string name; std::getline(fields, name, ',');) {
    names.push_back(name);
  }
  return names;
}

// The names a text lists: each run of lower-case letters, digits and "_" of at least two
// characters that holds a letter, in order.
std::vector<std::string> NamesIn(const std::string& text, const std::regex& name) {
  std::vector<std::string> names;
  for (auto at = std::sregex_iterator(text.begin(), text.end(), name); at != std::sregex_iterator();
       ++at) {
    names.push_back((*at)[1].str());
  }
  return names;
}

// Ties two documents to the header: a new field must be added to the manual and the changelog at
// the same place in the order. Comparing whole vectors catches missing, extra and swapped names
// alike.
TEST(RecordListing, TheManualAndTheChangelogListTheFieldsInTheOrderOfTheHeader) {
  const std::vector<std::string> header = HeaderNames();
  // The changelog's list is cut off at this name below, so it has to be the last field.
  ASSERT_EQ(header.back(), "path_bytes");
  {
    SCOPED_TRACE("the manual's RECORDS section: the bold names of its field paragraphs");
    const std::string manual = ReadSourceFile("docs/sorbatix.1");
    const std::size_t start = manual.find("\n.SH RECORDS\n");
    ASSERT_NE(start, std::string::npos);
    // Searching from start + 1 skips the RECORDS heading itself, which would otherwise be found
    // again and leave an empty section. If no other heading follows, end is npos and substr runs
    // to the end of the manual.
    const std::size_t end = manual.find("\n.SH ", start + 1);
    const std::string section = manual.substr(start, end - start);
    // The line after each .TP: ".B name" or ".BR name ", " name ..."
    const std::regex tagLine(R"(\n\.TP[^\n]*\n(\.BR? [^\n]*))");
    std::string names;
    for (auto at = std::sregex_iterator(section.begin(), section.end(), tagLine);
         at != std::sregex_iterator(); ++at) {
      std::string line = (*at)[1].str();
      // One paragraph may describe several fields: a line such as .BR disc ", " disc_total is
      // reduced to its two names.
      line = std::regex_replace(line, std::regex(R"(", ")"), " ");
      // Drops the macro in front of the first blank, which the pattern guarantees is there. The
      // blank added at the end keeps the last name of one line apart from the first of the next.
      names += line.substr(line.find(' ')) + " ";
    }
    EXPECT_EQ(NamesIn(names, std::regex(R"(([a-z][a-z0-9_]+))")), header) << names;
  }
  {
    SCOPED_TRACE("the changelog: the names in backquotes after \"in the order written\"");
    const std::string changelog = ReadSourceFile("CHANGELOG.md");
    const std::size_t start = changelog.find("The fields, in the order");
    ASSERT_NE(start, std::string::npos);
    // Starts at the list's opening words, so an earlier mention of path_bytes in the changelog is
    // not taken for its end.
    const std::size_t end = changelog.find("`path_bytes`", start);
    ASSERT_NE(end, std::string::npos);
    // The 12 is the length of path_bytes with its two backquotes, so the last name stays in the
    // text that is compared.
    const std::string list = changelog.substr(start, end + 12 - start);
    EXPECT_EQ(NamesIn(list, std::regex("`([a-z][a-z0-9_]+)`")), header) << list;
  }
}

// The percent sign itself becomes %25, so an escaped path can be turned back without doubt. The
// slash is kept, which leaves the directories readable, and the hex digits are upper case.
TEST(RecordListing, PercentEscapingKeepsTheUnreservedCharactersAndTheSlash) {
  EXPECT_EQ(PercentEscaped("a-Z_0.9~/x y%\xFF"), "a-Z_0.9~/x%20y%25%FF");
}

}  // namespace
