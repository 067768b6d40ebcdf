#pragma once
// What -Check found over a whole run, collected from the rows of each directory as the walk
// hands them on: counts by verdict, the damaged and truncated files, the duplicates (a file
// whose audio hash an earlier file of the run has), the files whose windows heard damaged
// frames and those heard as transcodes, and per directory its albums with the track numbers
// missing and whether it has a cover.
//
// An album is the files of one directory with the same album artist (else artist), album
// and disc; its tracks run from 1 to the highest of its track total and its highest track
// number (at most kMostAlbumTracks). A directory has a cover when it holds an image file
// (listed or not) or one of its files has a picture in a tag.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "listing/listing_records.h"

inline constexpr std::uint32_t kMostAlbumTracks = 999;

// One finding of a file: where it is and what was found (kept for the listing's block, so
// only the counts it shows).
struct CheckedFile {
  std::string path;  // as the summary's owner names files (native or display form)
  CheckVerdict verdict = CheckVerdict::kNoAudio;
  std::uint32_t damagedSpots = 0;
  std::uint32_t crcErrors = 0;
  std::uint64_t missingBytes = 0;
  std::string firstPath;  // a duplicate: the file it repeats
  AudioProbeFindings heard;
};

// An album of one directory that lacks tracks, or whose directory has no cover.
struct AlbumFinding {
  std::string directory;   // as the summary's owner names directories
  std::string artist;      // the album artist, else the artist; "" when no file has either
  std::string album;       // "" for the files of a directory without album tags
  std::uint32_t disc = 0;  // 0 when the files name none
  std::vector<std::uint32_t> missing;
  bool hasCover = false;
};

struct CheckCounts {
  std::uint64_t checked = 0;  // files with MPEG audio checked
  std::uint64_t ok = 0;
  std::uint64_t damaged = 0;
  std::uint64_t truncated = 0;
  std::uint64_t crcErrors = 0;  // files with at least one frame (or tag) whose CRC fails
  std::uint64_t musicCrcBad = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t decodeErrors = 0;  // files whose windows heard damaged frames
  std::uint64_t transcodes = 0;    // files heard as transcodes
};

class CheckSummary {
 public:
  // Takes one directory's rows (in listing order), directory and each row's path being
  // directory + name in the owner's form (name from nameOf). duplicates gets, for each row,
  // the path of the first file of the run with the same audio hash, or "".
  void TakeDirectory(const std::string& directory, std::span<const FileEntry> rows,
                     const DirectoryTotals& totals, std::string (*nameOf)(const FileEntry&),
                     std::vector<std::string>& duplicates);

  const CheckCounts& Counts() const { return counts_; }
  // Damaged and truncated files, in listing order.
  const std::vector<CheckedFile>& Faulty() const { return faulty_; }
  // Duplicates, in listing order, each with the file it repeats.
  const std::vector<CheckedFile>& Duplicates() const { return duplicates_; }
  // Files whose windows heard damaged frames, in listing order.
  const std::vector<CheckedFile>& DecodeErrors() const { return decodeErrors_; }
  // Files heard as transcodes, in listing order.
  const std::vector<CheckedFile>& Transcodes() const { return transcodes_; }
  // Albums that lack tracks or have no cover, in listing order.
  const std::vector<AlbumFinding>& Albums() const { return albums_; }

 private:
  struct HashKey {
    std::array<std::uint8_t, kAudioHashBytes> bytes;
    bool operator==(const HashKey&) const = default;
  };
  struct HashOfKey {
    std::size_t operator()(const HashKey& key) const;
  };
  CheckCounts counts_;
  std::vector<CheckedFile> faulty_;
  std::vector<CheckedFile> duplicates_;
  std::vector<CheckedFile> decodeErrors_;
  std::vector<CheckedFile> transcodes_;
  std::vector<AlbumFinding> albums_;
  // The first file of each audio hash: its path's place in paths_ (each path ends in a NUL),
  // so that a run of many files keeps little more than their paths' bytes.
  std::unordered_map<HashKey, std::uint32_t, HashOfKey> firstOfHash_;
  std::string paths_;
};

// The check's word for a verdict in the records: ok, damaged, truncated; "" for no audio.
std::string_view CheckVerdictWord(CheckVerdict verdict);
// ok, bad; "" for none.
std::string_view MusicCrcWord(MusicCrcResult result);
