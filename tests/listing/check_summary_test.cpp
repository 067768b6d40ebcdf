// The check summary over rows built by hand: counts, duplicates (the first file with the same
// audio hash), albums with their missing track numbers per disc, covers.
#include "listing/check_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The callback passed to TakeDirectory for a row's name. Expected paths are the directory text
// followed by this name, so "one/" and "a.mp3" give "one/a.mp3".
std::string NameOf(const FileEntry& entry) { return entry.nativeName; }

// Copies the findings out in the order ForEach visits them, so that the tests can check their
// number and index them.
std::vector<CheckedFile> Files(const CheckSummary& summary, CheckList list) {
  std::vector<CheckedFile> files;
  summary.ForEach(list, [&](const CheckedFile& file) { files.push_back(file); });
  return files;
}

std::vector<AlbumFinding> Albums(const CheckSummary& summary) {
  std::vector<AlbumFinding> albums;
  summary.ForEachAlbum([&](const AlbumFinding& album) { albums.push_back(album); });
  return albums;
}

// Two rows from here have the same audio hash when hashByte, the low byte of track and the length
// of name all agree. "01.mp3" and "02.mp3" with tracks 1 and 2 differ in hash byte 1, so the album
// tests can leave hashByte at 0 without making them duplicates.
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
  // An empty outer list expects no finding at all. {{}} expects one finding with no track missing,
  // which is how an album that lacks just its cover is reported.
  std::vector<std::vector<std::uint32_t>> missing;  // per album found, in order
  // Runs parallel to missing and is read with the same index, so it needs an entry for each album
  // listed there.
  std::vector<bool> covers;
};

TEST(CheckSummary, AlbumsLackingTracksOrACover) {
  // One track with a picture is enough for the whole album: the other track has none and the row
  // that uses this gives no image files.
  FileEntry withPicture = Track("01.mp3", 1, 2);
  withPicture.tags.coverArt = 1;
  // Track 2 on disc 2, next to track 1 on the other disc. Pooled together the two would look
  // complete; counted per disc, disc 2 lacks track 1, hence {{1}}.
  FileEntry discTwo = Track("2-01.mp3", 2, 0);
  discTwo.tags.disc = 2;
  // Track 2 by "Guest" with the album artist "Band". Grouped by artist it would form an album of
  // its own lacking track 1; grouped by album artist it completes the album of "y.mp3", and
  // nothing is found.
  FileEntry byAlbumArtist = Track("x.mp3", 2);
  byAlbumArtist.tags.artist = "Guest";
  byAlbumArtist.tags.albumArtist = "Band";
  // Without a total the highest track sets the range, so 1, 2 and 4 lack 3 but not 5. Track 5000
  // is past the limit: it must not turn 2 to 4999 into missing tracks.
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
    // A new summary for each row, since hashes carry over from one TakeDirectory call to the next
    // and the rows reuse the same tracks.
    CheckSummary summary;
    DirectoryTotals totals;
    totals.imageFiles = row.imageFiles;
    std::vector<std::string> duplicates;
    summary.TakeDirectory("music/", row.rows, totals, NameOf, duplicates);
    const std::vector<AlbumFinding> albums = Albums(summary);
    // Stops here on a different count, because the loop below indexes albums by the size of
    // row.missing.
    ASSERT_EQ(albums.size(), row.missing.size());
    for (std::size_t i = 0; i < row.missing.size(); ++i) {
      EXPECT_EQ(albums[i].missing, row.missing[i]);
      EXPECT_EQ(albums[i].hasCover, row.covers[i]);
      EXPECT_EQ(albums[i].directory, "music/");
      EXPECT_EQ(albums[i].artist, "Band");
      EXPECT_EQ(albums[i].album, "Album");
    }
  }
}

TEST(CheckSummary, UntaggedFilesWithoutACoverAreTheDirectoryAlone) {
  FileEntry plain = Track("plain.mp3", 0);
  // Drops the artist and album that Track fills in, which leaves the file belonging to no album.
  // The hash stays, and as both names are nine bytes long the two files hash alike; the album
  // findings must not depend on that.
  plain.tags = TagFields{};
  FileEntry other = Track("other.mp3", 0);
  other.tags = TagFields{};
  struct Row {
    const char* why;
    std::vector<FileEntry> rows;
    std::uint64_t imageFiles;
    // An empty string stands for the finding about the directory itself, which has no album name.
    std::vector<std::string> albums;  // the album of each finding, in order
  };
  const Row rows[] = {
      {"untagged files alone, no cover: the directory", {plain, other}, 0, {""}},
      {"untagged files alone with a cover image", {plain, other}, 1, {}},
      {"beside an album without a cover: the album's finding says it",
       {plain, Track("01.mp3", 1, 1)},
       0,
       {"Album"}},
      {"beside a complete album with a cover", {Track("01.mp3", 1, 1), plain}, 1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    CheckSummary summary;
    DirectoryTotals totals;
    totals.imageFiles = row.imageFiles;
    std::vector<std::string> duplicates;
    summary.TakeDirectory("dir/", row.rows, totals, NameOf, duplicates);
    const std::vector<AlbumFinding> albums = Albums(summary);
    ASSERT_EQ(albums.size(), row.albums.size());
    for (std::size_t i = 0; i < albums.size(); ++i) {
      EXPECT_EQ(albums[i].album, row.albums[i]);
      // Holds for all rows of this table: both findings expected here come from rows with no image
      // file and no picture in a tag.
      EXPECT_FALSE(albums[i].hasCover);
      EXPECT_EQ(albums[i].directory, "dir/");
    }
  }
}

TEST(CheckSummary, DuplicatesNameTheFirstFileOfTheRunWithTheirHash) {
  CheckSummary summary;
  std::vector<std::string> duplicates;
  const std::vector<FileEntry> first = {Track("a.mp3", 1, 0, 7), Track("b.mp3", 2)};
  summary.TakeDirectory("one/", first, DirectoryTotals{}, NameOf, duplicates);
  // The call gives one entry per row, empty for a file whose hash was not seen before.
  EXPECT_EQ(duplicates, (std::vector<std::string>{"", ""}));
  // Same hash as a.mp3 (hash bytes 0-2: 7, track 1, name length 5).
  const std::vector<FileEntry> second = {Track("c.mp3", 1, 0, 7), Track("d.mp3", 1, 0, 7),
                                         Track("e.mp3", 3)};
  // The same vector goes in again and comes back with three entries, not five: a call replaces
  // what the previous directory left. "d.mp3" names "one/a.mp3" and not "two/c.mp3", as the first
  // file with a hash stays the one referred to.
  summary.TakeDirectory("two/", second, DirectoryTotals{}, NameOf, duplicates);
  EXPECT_EQ(duplicates, (std::vector<std::string>{"one/a.mp3", "one/a.mp3", ""}));
  const std::vector<CheckedFile> found = Files(summary, CheckList::kDuplicates);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, "two/c.mp3");
  EXPECT_EQ(found[0].firstPath, "one/a.mp3");
  EXPECT_EQ(summary.Counts().duplicates, 2u);
  // Duplicates count as checked too: two files from the first directory and three from the second.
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
  // With an empty directory text the reported paths are the bare names.
  summary.TakeDirectory("", rows, DirectoryTotals{}, NameOf, duplicates);
  const CheckCounts& c = summary.Counts();
  // Five rows less two: "n.mp3" has no audio and "u.mp3" was not checked, so neither enters the
  // counts.
  EXPECT_EQ(c.checked, 3u);
  EXPECT_EQ(c.ok, 1u);
  EXPECT_EQ(c.damaged, 1u);
  EXPECT_EQ(c.truncated, 1u);
  // Counts files with CRC errors, not the errors: "d.mp3" has two and adds one. Its own record
  // below keeps the 2.
  EXPECT_EQ(c.crcErrors, 1u);
  EXPECT_EQ(c.musicCrcBad, 1u);
  const std::vector<CheckedFile> faulty = Files(summary, CheckList::kFaulty);
  ASSERT_EQ(faulty.size(), 2u);
  EXPECT_EQ(faulty[0].path, "d.mp3");
  EXPECT_EQ(faulty[0].crcErrors, 2u);
  EXPECT_EQ(faulty[1].path, "t.mp3");
}

// The verdict for no audio and the absent music CRC result have an empty word, unlike the others.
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

namespace {

// The hash depends on n and lastHashByte alone. The same n with another verdict or name is
// therefore a duplicate, and different n never are.
FileEntry Numbered(std::uint32_t n, CheckVerdict verdict, std::uint8_t lastHashByte = 0) {
  FileEntry entry;
  entry.nativeName = "a file with a long name of its own, number " + std::to_string(n) + ".mp3";
  entry.checked = 1;
  entry.check.verdict = verdict;
  // Carries n into the record of a damaged file, so that a record read back can be matched to its
  // number.
  entry.check.damagedSpots = verdict == CheckVerdict::kDamaged ? n : 0;
  entry.check.missingBytes = verdict == CheckVerdict::kTruncated ? n : 0;
  entry.check.hashedBytes = 1000;
  // Stores n lowest byte first: 19900 (4DBCh) gives BCh, 4Dh, 0, 0.
  for (std::size_t b = 0; b < 4; ++b) {
    entry.check.audioHash[b] = static_cast<std::uint8_t>(n >> (8 * b));
  }
  entry.check.audioHash[15] = lastHashByte;
  return entry;
}

TEST(CheckSummary, ManyFindingsGoToATemporaryFileAndComeBackInOrder) {
  // 20,000 damaged files of distinct hashes (far past what a list holds in memory), in 200
  // directories; then each directory's first file again under another name: a duplicate of a
  // file whose path went to the temporary file long before.
  CheckSummary summary;
  std::vector<std::string> duplicates;
  for (std::uint32_t d = 0; d < 200; ++d) {
    std::vector<FileEntry> rows;
    for (std::uint32_t i = 0; i < 100; ++i) {
      // Directory d holds the numbers d * 100 to d * 100 + 99, so n / 100 leads back to the
      // directory in the checks below.
      rows.push_back(Numbered(d * 100 + i, CheckVerdict::kDamaged));
    }
    summary.TakeDirectory("directory " + std::to_string(d) + "/", rows, DirectoryTotals{}, NameOf,
                          duplicates);
  }
  // Makes sure the temporary file is in use; otherwise the checks below would cover lists in
  // memory alone.
  EXPECT_TRUE(summary.Spilled());
  std::vector<FileEntry> again;
  for (std::uint32_t d = 0; d < 200; ++d) {
    // The copies are kOk, so they join the duplicates but leave the faulty list at 20,000.
    again.push_back(Numbered(d * 100, CheckVerdict::kOk));
    again.back().nativeName = "copy " + std::to_string(d) + ".mp3";
  }
  summary.TakeDirectory("copies/", again, DirectoryTotals{}, NameOf, duplicates);
  ASSERT_EQ(duplicates.size(), 200u);
  EXPECT_EQ(duplicates[0], "directory 0/" + Numbered(0, CheckVerdict::kOk).nativeName);
  EXPECT_EQ(duplicates[199], "directory 199/" + Numbered(19900, CheckVerdict::kOk).nativeName);
  EXPECT_EQ(summary.Counts().duplicates, 200u);

  const std::vector<CheckedFile> faulty = Files(summary, CheckList::kFaulty);
  ASSERT_EQ(faulty.size(), 20000u);
  // Both ends of the list, the entry after the first and one from the middle: 9999 belongs to
  // "directory 99/", 19999 to "directory 199/".
  for (const std::uint32_t n : {0u, 1u, 9999u, 19999u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(faulty[n].path, "directory " + std::to_string(n / 100) + "/" +
                                  Numbered(n, CheckVerdict::kOk).nativeName);
    EXPECT_EQ(faulty[n].verdict, CheckVerdict::kDamaged);
    EXPECT_EQ(faulty[n].damagedSpots, n);
  }
  const std::vector<CheckedFile> copies = Files(summary, CheckList::kDuplicates);
  ASSERT_EQ(copies.size(), 200u);
  EXPECT_EQ(copies[7].path, "copies/copy 7.mp3");
  EXPECT_EQ(copies[7].firstPath, "directory 7/" + Numbered(700, CheckVerdict::kOk).nativeName);
}

TEST(CheckSummary, HashesAlikeInTheirFirstBytesAreNoDuplicates) {
  CheckSummary summary;
  std::vector<std::string> duplicates;
  // The three hashes agree in bytes 0 to 14 and end in 1, 2 and 1. Comparing just a leading part
  // would make the second row a duplicate as well.
  const std::vector<FileEntry> rows = {Numbered(5, CheckVerdict::kOk, 1),
                                       Numbered(5, CheckVerdict::kOk, 2),
                                       Numbered(5, CheckVerdict::kOk, 1)};
  summary.TakeDirectory("", rows, DirectoryTotals{}, NameOf, duplicates);
  EXPECT_EQ(duplicates, (std::vector<std::string>{"", "", rows[0].nativeName}));
  EXPECT_EQ(summary.Counts().duplicates, 1u);
}

TEST(CheckSummary, WithoutKeptFilesOnlyCountsAlbumsAndDuplicates) {
  // With false the summary still counts, compares hashes and finds albums, but its lists of files
  // stay empty, as the Any checks show.
  CheckSummary summary(false);
  std::vector<std::string> duplicates;
  std::vector<FileEntry> rows = {Track("01.mp3", 1, 3, 9), Track("01.mp3", 1, 3, 9)};
  // A damaged file still serves as the first file of its hash: the second row names it.
  rows[0].check.verdict = CheckVerdict::kDamaged;
  summary.TakeDirectory("x/", rows, DirectoryTotals{}, NameOf, duplicates);
  EXPECT_EQ(duplicates, (std::vector<std::string>{"", "x/01.mp3"}));
  EXPECT_EQ(summary.Counts().damaged, 1u);
  EXPECT_FALSE(summary.Any(CheckList::kFaulty));
  EXPECT_FALSE(summary.Any(CheckList::kDuplicates));
  const std::vector<AlbumFinding> albums = Albums(summary);
  ASSERT_EQ(albums.size(), 1u);
  // Both rows are track 1 of 3, so the repeated number fills one place and 2 and 3 remain missing.
  EXPECT_EQ(albums[0].missing, (std::vector<std::uint32_t>{2, 3}));
}

}  // namespace
