// The check summary over rows built by hand: counts, duplicates (the first file with the same
// audio hash), albums with their missing track numbers per disc, covers.
#include "listing/check_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string NameOf(const FileEntry& entry) { return entry.nativeName; }

FileEntry Track(const std::string& name, std::uint32_t track, std::uint32_t total = 0,
                std::uint8_t hashByte = 0) {
  FileEntry entry;
  entry.nativeName = name;
  entry.checked = 1;
  entry.check.verdict = CheckVerdict::kOk;
  entry.check.hashedBytes = 1000;
  entry.check.audioHash[0] = hashByte;
  entry.check.audioHash[1] = static_cast<std::uint8_t>(track);
  entry.check.audioHash[2] = static_cast<std::uint8_t>(name.size());
  entry.tags.artist = "Band";
  entry.tags.album = "Album";
  entry.tags.track = track;
  entry.tags.trackTotal = total;
  return entry;
}

struct AlbumRow {
  const char* why;
  std::vector<FileEntry> rows;
  std::uint64_t imageFiles;
  std::vector<std::vector<std::uint32_t>> missing;  // per album found, in order
  std::vector<bool> covers;
};

TEST(CheckSummary, AlbumsLackingTracksOrACover) {
  FileEntry withPicture = Track("01.mp3", 1, 2);
  withPicture.tags.coverArt = 1;
  FileEntry discTwo = Track("2-01.mp3", 2, 0);
  discTwo.tags.disc = 2;
  FileEntry byAlbumArtist = Track("x.mp3", 2);
  byAlbumArtist.tags.artist = "Guest";
  byAlbumArtist.tags.albumArtist = "Band";
  const AlbumRow rows[] = {
      {"tracks 1, 2 and 4 of 5, no cover",
       {Track("01.mp3", 1, 5), Track("02.mp3", 2, 5), Track("04.mp3", 4, 5)},
       0,
       {{3, 5}},
       {false}},
      {"tracks 1, 2 and 4 without a total: up to the highest",
       {Track("01.mp3", 1), Track("02.mp3", 2), Track("04.mp3", 4)},
       0,
       {{3}},
       {false}},
      {"complete, a cover image in the directory",
       {Track("01.mp3", 1, 2), Track("02.mp3", 2, 2)},
       1,
       {},
       {}},
      {"complete, a picture in a tag", {withPicture, Track("02.mp3", 2, 2)}, 0, {}, {}},
      {"complete, no cover", {Track("01.mp3", 1, 2), Track("02.mp3", 2, 2)}, 0, {{}}, {false}},
      {"discs counted apart", {Track("1-01.mp3", 1), discTwo}, 1, {{1}}, {true}},
      {"the album artist before the artist", {Track("y.mp3", 1), byAlbumArtist}, 1, {}, {}},
      {"a track number past the most counted",
       {Track("01.mp3", 1), Track("big.mp3", 5000)},
       1,
       {},
       {}},
  };
  for (const AlbumRow& row : rows) {
    SCOPED_TRACE(row.why);
    CheckSummary summary;
    DirectoryTotals totals;
    totals.imageFiles = row.imageFiles;
    std::vector<std::string> duplicates;
    summary.TakeDirectory("music/", row.rows, totals, NameOf, duplicates);
    ASSERT_EQ(summary.Albums().size(), row.missing.size());
    for (std::size_t i = 0; i < row.missing.size(); ++i) {
      EXPECT_EQ(summary.Albums()[i].missing, row.missing[i]);
      EXPECT_EQ(summary.Albums()[i].hasCover, row.covers[i]);
      EXPECT_EQ(summary.Albums()[i].directory, "music/");
      EXPECT_EQ(summary.Albums()[i].artist, "Band");
      EXPECT_EQ(summary.Albums()[i].album, "Album");
    }
  }
}

TEST(CheckSummary, DuplicatesNameTheFirstFileOfTheRunWithTheirHash) {
  CheckSummary summary;
  std::vector<std::string> duplicates;
  const std::vector<FileEntry> first = {Track("a.mp3", 1, 0, 7), Track("b.mp3", 2)};
  summary.TakeDirectory("one/", first, DirectoryTotals{}, NameOf, duplicates);
  EXPECT_EQ(duplicates, (std::vector<std::string>{"", ""}));
  // Same hash as a.mp3 (hash bytes 0-2: 7, track 1, name length 5).
  const std::vector<FileEntry> second = {Track("c.mp3", 1, 0, 7), Track("d.mp3", 1, 0, 7),
                                         Track("e.mp3", 3)};
  summary.TakeDirectory("two/", second, DirectoryTotals{}, NameOf, duplicates);
  EXPECT_EQ(duplicates, (std::vector<std::string>{"one/a.mp3", "one/a.mp3", ""}));
  ASSERT_EQ(summary.Duplicates().size(), 2u);
  EXPECT_EQ(summary.Duplicates()[0].path, "two/c.mp3");
  EXPECT_EQ(summary.Duplicates()[0].firstPath, "one/a.mp3");
  EXPECT_EQ(summary.Counts().duplicates, 2u);
  EXPECT_EQ(summary.Counts().checked, 5u);
}

TEST(CheckSummary, CountsByVerdictAndFilesWithoutAudioLeftOut) {
  FileEntry damaged = Track("d.mp3", 1);
  damaged.check.verdict = CheckVerdict::kDamaged;
  damaged.check.crcErrors = 2;
  FileEntry truncated = Track("t.mp3", 2);
  truncated.check.verdict = CheckVerdict::kTruncated;
  truncated.check.musicCrc = MusicCrcResult::kBad;
  FileEntry noAudio = Track("n.mp3", 3);
  noAudio.check.verdict = CheckVerdict::kNoAudio;
  FileEntry unchecked = Track("u.mp3", 4);
  unchecked.checked = 0;
  CheckSummary summary;
  std::vector<std::string> duplicates;
  const std::vector<FileEntry> rows = {Track("o.mp3", 5), damaged, truncated, noAudio, unchecked};
  summary.TakeDirectory("", rows, DirectoryTotals{}, NameOf, duplicates);
  const CheckCounts& c = summary.Counts();
  EXPECT_EQ(c.checked, 3u);
  EXPECT_EQ(c.ok, 1u);
  EXPECT_EQ(c.damaged, 1u);
  EXPECT_EQ(c.truncated, 1u);
  EXPECT_EQ(c.crcErrors, 1u);
  EXPECT_EQ(c.musicCrcBad, 1u);
  ASSERT_EQ(summary.Faulty().size(), 2u);
  EXPECT_EQ(summary.Faulty()[0].path, "d.mp3");
  EXPECT_EQ(summary.Faulty()[1].path, "t.mp3");
}

TEST(CheckSummary, WordsOfTheRecords) {
  EXPECT_EQ(CheckVerdictWord(CheckVerdict::kOk), "ok");
  EXPECT_EQ(CheckVerdictWord(CheckVerdict::kDamaged), "damaged");
  EXPECT_EQ(CheckVerdictWord(CheckVerdict::kTruncated), "truncated");
  EXPECT_EQ(CheckVerdictWord(CheckVerdict::kNoAudio), "");
  EXPECT_EQ(MusicCrcWord(MusicCrcResult::kOk), "ok");
  EXPECT_EQ(MusicCrcWord(MusicCrcResult::kBad), "bad");
  EXPECT_EQ(MusicCrcWord(MusicCrcResult::kNone), "");
}

}  // namespace
