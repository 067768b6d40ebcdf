// The plain records of LIST: a reused row is reset to a fresh one, its texts keeping their room.

#include "listing/listing_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte of the record's plain fields set, and every text long enough to need the heap.
FileEntry FilledRow() {
  FileEntry entry;
  // A hundred characters do not fit the small buffer inside a std::string, so each text sits on
  // the heap. With a short text, data() would point to that inner buffer before and after the
  // reset, and the address checks would prove nothing.
  const std::string longText(100, 'x');
  entry.displayName = entry.typeText = entry.nativeName = entry.utf8Name = longText;
  // These values differ from the fresh ones the test names, such as vbr 1 against -1, track 7
  // against 0 and kDamaged against kNoAudio, so a field the reset skips is noticed.
  entry.sizeBytes = 123456789;
  entry.duration = 12.5F;
  entry.bitRate = 320;
  entry.channels = 2;
  entry.sampleRate = 44;
  entry.category = FileCategory::kGraphics;
  entry.stream.analysed = entry.stream.valid = 1;
  entry.stream.versionTenths = 25;
  entry.stream.layer = 3;
  entry.stream.sampleRateHz = 11025;
  entry.stream.frames = 4000;
  entry.stream.vbr = 1;
  entry.stream.codec = "MP3";
  entry.stream.bitsPerSample = 16;
  entry.checked = 1;
  entry.check.verdict = CheckVerdict::kDamaged;
  entry.check.damagedSpots = 2;
  entry.check.audioHash[0] = 0xAB;
  TagFields& tags = entry.tags;
  tags.examined = tags.hasId3v1 = tags.hasId3v2 = tags.hasApe = 1;
  tags.artist = tags.title = tags.album = tags.genre = longText;
  tags.albumArtist = tags.composer = tags.comment = tags.encoder = longText;
  tags.replayGainTrackDb = tags.replayGainAlbumDb = longText;
  tags.track = tags.year = tags.disc = tags.discTotal = tags.trackTotal = 7;
  tags.compilation = 1;
  tags.coverArt = 3;
  return entry;
}

TEST(ResetRow, GivesAFreshRowWhoseTextsKeepTheirRoom) {
  FileEntry entry = FilledRow();
  // Taken before the reset: finding the same address afterwards is how the test sees that a text
  // kept its buffer.
  const char* const nameRoom = entry.displayName.data();
  const char* const artistRoom = entry.tags.artist.data();
  ResetRow(entry);
  const FileEntry fresh;
  EXPECT_EQ(entry.displayName, "");
  EXPECT_EQ(entry.displayName.data(), nameRoom) << "the name's room is kept";
  EXPECT_EQ(entry.tags.artist.data(), artistRoom) << "the artist's room is kept";
  // No address was noted for this text, so its capacity has to show that the room for 100
  // characters is still there.
  EXPECT_GE(entry.nativeName.capacity(), 100U);
  // The plain fields as a fresh record has them.
  EXPECT_EQ(entry.sizeBytes, fresh.sizeBytes);
  EXPECT_EQ(entry.duration, fresh.duration);
  EXPECT_EQ(entry.bitRate, fresh.bitRate);
  EXPECT_EQ(entry.channels, fresh.channels);
  EXPECT_EQ(entry.sampleRate, fresh.sampleRate);
  EXPECT_EQ(entry.category, FileCategory::kOther);
  EXPECT_EQ(entry.stream.analysed, 0);
  EXPECT_EQ(entry.stream.sampleRateHz, 0);
  EXPECT_EQ(entry.stream.frames, 0);
  // Unset is -1 here and for compilation and coverArt below, so a reset that merely cleared
  // everything to zero would fail.
  EXPECT_EQ(entry.stream.vbr, -1);
  EXPECT_EQ(entry.stream.codec, "");
  EXPECT_EQ(entry.stream.bitsPerSample, 0);
  EXPECT_EQ(entry.tags.track, 0U);
  EXPECT_EQ(entry.tags.trackTotal, 0U);
  EXPECT_EQ(entry.checked, 0);
  EXPECT_EQ(entry.check.verdict, CheckVerdict::kNoAudio);
  EXPECT_EQ(entry.check.damagedSpots, 0U);
  EXPECT_EQ(entry.check.audioHash[0], 0);
  EXPECT_EQ(entry.tags.compilation, -1);
  EXPECT_EQ(entry.tags.coverArt, -1);
  EXPECT_EQ(entry.tags.replayGainAlbumDb, "");
}

TEST(FileCategory, EveryArrayByKindHasARoomForEachKind) {
  const DirectoryTotals totals;
  EXPECT_EQ(totals.categories.size(), 6U) << "mpeg, wa3, audio, graphics, playlist, other";
  // kOther has to be the last index of an array with kFileCategoryCount elements, so raising the
  // count for a new kind means placing that kind before kOther.
  EXPECT_EQ(static_cast<std::size_t>(FileCategory::kOther) + 1, kFileCategoryCount);
}

}  // namespace
