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
//
// Memory stays bounded however many files a run finds: what is kept for the end (the files of
// each list, the albums, the first file of each audio hash) is held as compact records, in
// memory up to kHeldSpillBytes per list and in an unnamed temporary file beyond (std::tmpfile;
// where none can be made, in memory); in memory stays only a table of 16 bytes per distinct
// audio hash (the hash's first 8 bytes and where its first file's record is).

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_records.h"

inline constexpr std::uint32_t kMostAlbumTracks = 999;
inline constexpr std::size_t kHeldSpillBytes = 64 * 1024;

// Bytes appended for the end of a run: the last up to kHeldSpillBytes in memory, those before
// in an unnamed temporary file made when first needed.
class SpilledBytes {
 public:
  SpilledBytes() = default;
  ~SpilledBytes();
  SpilledBytes(const SpilledBytes&) = delete;
  SpilledBytes& operator=(const SpilledBytes&) = delete;

  // Appends the bytes; their offset.
  std::uint64_t Append(std::string_view bytes);
  std::uint64_t Size() const { return spilled_ + held_.size(); }
  // The size bytes at offset (fewer where the temporary file cannot be read back).
  void Read(std::uint64_t offset, std::size_t size, std::string& out) const;
  bool InFile() const { return file_ != nullptr; }

 private:
  void Spill();
  std::FILE* file_ = nullptr;
  bool noFile_ = false;        // the temporary file could not be made or written: all in memory
  std::uint64_t spilled_ = 0;  // bytes in the file
  std::string held_;           // the bytes behind them
};

enum class CheckList : std::int16_t {
  kFaulty = 0,        // damaged and truncated files
  kDuplicates = 1,    // each with the file it repeats
  kDecodeErrors = 2,  // files whose windows heard damaged frames
  kTranscodes = 3,    // files heard as transcodes
};
inline constexpr std::size_t kCheckLists = 4;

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

// An album of one directory that lacks tracks, or whose directory has no cover. The files of
// a directory without album tags or track numbers make a finding of their own (artist and
// album "") only when the directory holds no album: the directory without a cover.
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
  // keepFiles: the lists of files and the albums are kept for the end (a listing's block);
  // without it only the counts, the albums and what the duplicates need (records).
  explicit CheckSummary(bool keepFiles = true) : keepFiles_(keepFiles) {}

  // Takes one directory's rows (in listing order), directory and each row's path being
  // directory + name in the owner's form (name from nameOf). duplicates gets, for each row,
  // the path of the first file of the run with the same audio hash, or "".
  void TakeDirectory(const std::string& directory, std::span<const FileEntry> rows,
                     const DirectoryTotals& totals, std::string (*nameOf)(const FileEntry&),
                     std::vector<std::string>& duplicates);

  const CheckCounts& Counts() const { return counts_; }
  // The files of a list, in listing order (nothing without keepFiles).
  bool Any(CheckList list) const { return lists_[static_cast<std::size_t>(list)].Size() > 0; }
  void ForEach(CheckList list, const std::function<void(const CheckedFile&)>& take) const;
  // Albums that lack tracks or have no cover, in listing order.
  bool AnyAlbums() const { return albums_.Size() > 0; }
  void ForEachAlbum(const std::function<void(const AlbumFinding&)>& take) const;
  // Whether any of what is kept went to a temporary file (for tests).
  bool Spilled() const;

 private:
  void Keep(CheckList list, const CheckedFile& file);
  // The first file's path of the audio hash, or "" when the hash is new (its path kept then).
  std::string FirstOfHash(const std::array<std::uint8_t, kAudioHashBytes>& hash,
                          const std::string& path);

  struct HashSlot {
    std::uint64_t prefix = 0;  // the hash's first 8 bytes
    std::uint64_t record = 0;  // 1 + the offset of the record (hash, path) in firstPaths_; 0: free
  };
  bool keepFiles_;
  CheckCounts counts_;
  std::array<SpilledBytes, kCheckLists> lists_;
  SpilledBytes albums_;
  SpilledBytes firstPaths_;
  std::vector<HashSlot> hashSlots_;  // open addressing, a power of two, at most 3/4 full
  std::size_t hashesKept_ = 0;
  mutable std::string scratch_;
};

// The check's word for a verdict in the records: ok, damaged, truncated; "" for no audio.
std::string_view CheckVerdictWord(CheckVerdict verdict);
// ok, bad; "" for none.
std::string_view MusicCrcWord(MusicCrcResult result);
