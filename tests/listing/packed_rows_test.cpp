// The packed rows of a directory: every value of a row comes back as it went in, whichever
// parts a row has; the sort is the order of SortsBefore over the names; rows unpack a few at a
// time.
#include "listing/packed_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every value of a row, texts of every length class (none, short, over 127 and over 16,383
// bytes, whose lengths take one, two and three bytes).
FileEntry FullRow(int seed) {
  FileEntry entry;
  entry.displayName = "Song " + std::to_string(seed);
  entry.typeText = "MP3";
  entry.nativeName = "song " + std::to_string(seed) + ".mp3";
  entry.utf8Name = "S\xC3\xB6ng";
  entry.sizeBytes = 123456789012ULL + static_cast<unsigned>(seed);
  entry.duration = 201.5f;
  entry.bitRate = 320;
  entry.channels = 2;
  entry.sampleRate = 44;
  entry.category = FileCategory::kWa3;
  entry.stream.analysed = 1;
  entry.stream.valid = 1;
  entry.stream.versionTenths = 25;
  entry.stream.layer = 3;
  entry.stream.sampleRateHz = 11025;
  entry.stream.frames = 7000;
  entry.stream.vbr = 1;
  entry.stream.codec = "MP3";
  entry.stream.bitsPerSample = 16;
  entry.stream.durationMs = 201500;
  entry.tags.examined = 1;
  entry.tags.hasId3v1 = 1;
  entry.tags.hasId3v2 = 1;
  entry.tags.hasApe = 1;
  entry.tags.artist = std::string(200, 'a');
  entry.tags.title = std::string(20000, 't');
  entry.tags.album = "Album";
  entry.tags.genre = "Rock; Pop";
  entry.tags.track = 3;
  entry.tags.year = 1998;
  entry.tags.albumArtist = "Various";
  entry.tags.composer = "Composer";
  entry.tags.comment = "a comment";
  entry.tags.encoder = "LAME3.100";
  entry.tags.disc = 1;
  entry.tags.discTotal = 2;
  entry.tags.trackTotal = 12;
  entry.tags.compilation = 1;
  entry.tags.coverArt = 2;
  entry.tags.replayGainTrackDb = "-6.50";
  entry.tags.replayGainAlbumDb = "+0.25";
  entry.checked = 1;
  entry.check.verdict = CheckVerdict::kDamaged;
  entry.check.frames = 7001;
  entry.check.damagedSpots = 2;
  entry.check.missingBytes = 100;
  entry.check.crcErrors = 1;
  entry.check.audioHash[0] = 0xAB;
  entry.heard.heard = true;
  entry.heard.decodeErrors = 4;
  entry.heard.cutoffHz = 16000;
  entry.heard.transcode = TranscodeVerdict::kYes;
  entry.heard.meanSquare = 0.25;
  return entry;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameRow(const FileEntry& got, const FileEntry& want) {
  EXPECT_EQ(got.displayName, want.displayName);
  EXPECT_EQ(got.typeText, want.typeText);
  EXPECT_EQ(got.nativeName, want.nativeName);
  EXPECT_EQ(got.utf8Name, want.utf8Name);
  EXPECT_EQ(got.sizeBytes, want.sizeBytes);
  EXPECT_EQ(got.duration, want.duration);
  EXPECT_EQ(got.bitRate, want.bitRate);
  EXPECT_EQ(got.channels, want.channels);
  EXPECT_EQ(got.sampleRate, want.sampleRate);
  EXPECT_EQ(got.category, want.category);
  EXPECT_EQ(got.checked, want.checked);
  EXPECT_EQ(got.stream.codec, want.stream.codec);
  EXPECT_EQ(got.stream.frames, want.stream.frames);
  EXPECT_EQ(got.stream.sampleRateHz, want.stream.sampleRateHz);
  EXPECT_EQ(got.stream.vbr, want.stream.vbr);
  EXPECT_EQ(got.stream.durationMs, want.stream.durationMs);
  EXPECT_TRUE(SameBytes(got.check, want.check));
  EXPECT_TRUE(SameBytes(got.heard, want.heard));
  const TagFields& a = got.tags;
  const TagFields& b = want.tags;
  EXPECT_EQ(a.examined, b.examined);
  EXPECT_EQ(a.hasId3v1, b.hasId3v1);
  EXPECT_EQ(a.hasId3v2, b.hasId3v2);
  EXPECT_EQ(a.hasApe, b.hasApe);
  EXPECT_EQ(a.artist, b.artist);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.album, b.album);
  EXPECT_EQ(a.genre, b.genre);
  EXPECT_EQ(a.track, b.track);
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.albumArtist, b.albumArtist);
  EXPECT_EQ(a.composer, b.composer);
  EXPECT_EQ(a.comment, b.comment);
  EXPECT_EQ(a.encoder, b.encoder);
  EXPECT_EQ(a.disc, b.disc);
  EXPECT_EQ(a.discTotal, b.discTotal);
  EXPECT_EQ(a.trackTotal, b.trackTotal);
  EXPECT_EQ(a.compilation, b.compilation);
  EXPECT_EQ(a.coverArt, b.coverArt);
  EXPECT_EQ(a.replayGainTrackDb, b.replayGainTrackDb);
  EXPECT_EQ(a.replayGainAlbumDb, b.replayGainAlbumDb);
}

TEST(PackedRows, EveryValueOfARowComesBackWhateverPartsItHas) {
  FileEntry plain;  // a row of the plain listing: names, size, category
  plain.displayName = "notes";
  plain.typeText = "TXT";
  plain.nativeName = "notes.txt";
  plain.sizeBytes = 12;
  FileEntry noCheck = FullRow(2);  // a row of the records
  noCheck.checked = 0;
  noCheck.check = FrameCheckFindings{};
  noCheck.heard = AudioProbeFindings{};
  FileEntry tagsOnly;  // a file whose tags were looked for and that has none
  tagsOnly.displayName = "x";
  tagsOnly.nativeName = "x.mp3";
  tagsOnly.tags.examined = 1;
  const std::vector<FileEntry> rows = {FullRow(1), plain, noCheck, tagsOnly, FileEntry{}};
  PackedRows packed;
  for (int round = 0; round < 2; ++round) {  // the second time into the room of the first
    packed.Clear();
    for (const FileEntry& row : rows) {
      packed.Add(row);
    }
    ASSERT_EQ(packed.size(), rows.size());
    const std::span<const FileEntry> unpacked = packed.Unpacked(0, packed.size());
    ASSERT_EQ(unpacked.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      SCOPED_TRACE("row " + std::to_string(k) + ", round " + std::to_string(round));
      ExpectSameRow(unpacked[k], rows[k]);
    }
  }
  // A row unpacked into a row that held another: nothing of the other stays.
  FileEntry into = FullRow(9);
  packed.UnpackInto(1, into);
  ExpectSameRow(into, plain);
}

TEST(PackedRows, SortsByTheNamesAsSortsBeforeAndUnpacksAFewAtATime) {
  const char* const names[][2] = {{"b", "b.mp3"},     {"A", "A.mp3"},     {"a", "a.mp3"},
                                  {"a", "a.MP3"},     {"Zed", "zed.txt"}, {"_x", "_x.mp3"},
                                  {"a b", "a b.mp3"}, {"", ".mp3"}};
  PackedRows packed;
  for (const auto& name : names) {
    FileEntry entry;
    entry.displayName = name[0];
    entry.nativeName = name[1];
    packed.Add(entry);
  }
  packed.Sort(CollatingWeights(0));
  // By weight (a-z as A-Z), a prefix first; equal weights by the native bytes.
  const std::vector<std::string> sorted = {".mp3",    "A.mp3", "a.MP3",   "a.mp3",
                                           "a b.mp3", "b.mp3", "zed.txt", "_x.mp3"};
  std::vector<std::string> got;
  for (std::size_t at = 0; at < packed.size(); at += 3) {
    for (const FileEntry& entry : packed.Unpacked(at, 3)) {
      got.push_back(entry.nativeName);
    }
  }
  EXPECT_EQ(got, sorted);
  EXPECT_EQ(packed.Unpacked(7, 3).size(), 1u);
  EXPECT_TRUE(packed.Unpacked(8, 3).empty());
}

}  // namespace
