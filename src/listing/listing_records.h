#pragma once
// The plain records of LIST: its options, the table of directories, one listed file and the
// counters. Every listing unit includes this header; it includes none of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audiocheck/audio_probe.h"
#include "listing/tag_fields.h"
#include "mpeg/frame_check.h"

// Show filters: which kinds of files a listing shows.
inline constexpr std::uint16_t FilterMpeg = 0x0001;
inline constexpr std::uint16_t FilterAudio = 0x0002;
inline constexpr std::uint16_t FilterGraphics = 0x0004;
inline constexpr std::uint16_t FilterPlaylist = 0x0008;
inline constexpr std::uint16_t FilterOther = 0x8000;
inline constexpr std::uint16_t FilterAll = 0xFFFF;  // no SHOW= switch given

// The switches and names of one LIST command line; flags are 1 on, 0 off.
struct ListOptions {
  std::int16_t recursive = 0;            // "R": every directory below the start directory too
  std::int16_t fullPath = 0;             // "F": path lines show the whole path, not the part below
  std::uint16_t showFilter = FilterAll;  // "SHOW=": the Filter* bits of the kinds listed
  // "STAT=": 0 no totals, 1 each directory's, 2 those and the run's, 3 each directory's and
  // the final statistics by category.
  std::int16_t statLevel = 2;
  std::int16_t showEmpty = 0;  // "EMPTY": a block also for a directory that lists nothing
  // 0 with "USA": neither the host's number symbols nor its collating sequence are used.
  std::int16_t countrySeparators = 1;
  std::int16_t volumeLabel = 0;  // "VL": the volume label in the listing's header
  std::string path;              // as typed, double quotes removed, never cut
  std::string fileName;          // as typed, double quotes removed, never cut
  std::string pathNative;        // the path's bytes as typed, "" when not known
  std::string fileNameNative;    // the listing file name's bytes as typed, "" when not known

  std::int16_t exactAnalysis = 0;  // "EXACT": AnalyzeFrameHeaderExact for every analysis
  std::int16_t utf8Listing = 0;    // "UTF8": the listing file in UTF-8, names in full
  // "CSV" or "JSON": one record per listed file with its tag fields in place of the listing's
  // lines (kRecordsCsv, kRecordsJson; 0 for the listing itself).
  std::int16_t recordFormat = 0;
  // "CHECK": every MP3 and WAV Layer III file read to its end, its frames checked and its
  // audio hashed (FileEntry::check); the findings after the listing or in the records.
  std::int16_t check = 0;
};

inline constexpr std::int16_t kRecordsCsv = 1;   // ListOptions::recordFormat of "CSV"
inline constexpr std::int16_t kRecordsJson = 2;  // and of "JSON"

// The listing file name that means standard output.
inline constexpr const char* kStandardOutputFileName = "-";

// Device and inode of a file; both 0 for none.
struct FileIdentity {
  std::uint64_t device = 0;  // st_dev
  std::uint64_t inode = 0;   // st_ino
};

// Directories to list; entry k (1-based) is at index k - 1, entry 1 is the start directory.
// An entry keeps its parent's index and its own name, in its long (display) and its native
// form, the names of all entries in one block of text; its paths ("" or ending in "/") are
// built when asked for, so the table grows with the names, not with the depth of the tree.
// A parent is always before its subdirectories. There is no limit on the number of entries.
class DirectoryTable {
 public:
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

  // Makes the table the start directory alone: its long path (the display form) and its short
  // path (the native form, for opening).
  void Start(std::string_view longPath, std::string_view shortPath) {
    entries_.clear();
    names_.clear();
    Append(kNoParent, longPath, shortPath);
  }
  // Adds a subdirectory named (longName, nativeName) of the entry at index parent (already in
  // the table); returns its index.
  std::size_t Add(std::size_t parent, std::string_view longName, std::string_view nativeName) {
    return Append(parent, longName, nativeName);
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // kNoParent for the start directory.
  std::size_t ParentOf(std::size_t index) const { return entries_[index].parent; }
  // The entry's own name in each form; the start directory's is its whole path.
  std::string_view LongNameOf(std::size_t index) const {
    const Entry& entry = entries_[index];
    return std::string_view(names_).substr(entry.nameAt, entry.longLength);
  }
  std::string_view NativeNameOf(std::size_t index) const {
    const Entry& entry = entries_[index];
    if (entry.nativeLength == kSameAsLong) {
      return LongNameOf(index);
    }
    return std::string_view(names_).substr(entry.nameAt + entry.longLength, entry.nativeLength);
  }
  // The entry's long and short paths, built into the strings given (their room reused): each
  // its parent's path, the name and "/".
  void PathsOf(std::size_t index, std::string& longPath, std::string& shortPath) const {
    BuildPath(index, longPath, false);
    BuildPath(index, shortPath, true);
  }
  std::string LongPathOf(std::size_t index) const {
    std::string path;
    BuildPath(index, path, false);
    return path;
  }
  std::string ShortPathOf(std::size_t index) const {
    std::string path;
    BuildPath(index, path, true);
    return path;
  }
  // Puts entry order[k] at index k for every k below order.size(), the entries behind those
  // staying where they are; order is a permutation of those indices with every parent before
  // its subdirectories.
  void Reorder(const std::vector<std::size_t>& order) {
    std::vector<std::size_t> moved(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
      moved[order[k]] = k;
    }
    std::vector<Entry> entries;
    entries.reserve(entries_.size());
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      Entry entry = entries_[k < order.size() ? order[k] : k];
      if (entry.parent != kNoParent && entry.parent < order.size()) {
        entry.parent = moved[entry.parent];
      }
      entries.push_back(entry);
    }
    entries_ = std::move(entries);
  }

  // Device and inode of every directory taken, so that links cannot make a directory
  // appear twice or a cycle loop; kept while the table is collected (CollectDirectories).
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;

 private:
  static constexpr std::uint32_t kSameAsLong = static_cast<std::uint32_t>(-1);
  struct Entry {
    std::size_t parent = kNoParent;
    std::size_t nameAt = 0;  // in names_: the long name, then the native one unless the same
    std::uint32_t longLength = 0;
    std::uint32_t nativeLength = kSameAsLong;
  };

  std::size_t Append(std::size_t parent, std::string_view longName, std::string_view nativeName) {
    Entry entry;
    entry.parent = parent;
    entry.nameAt = names_.size();
    entry.longLength = static_cast<std::uint32_t>(longName.size());
    names_.append(longName);
    if (nativeName != longName) {
      entry.nativeLength = static_cast<std::uint32_t>(nativeName.size());
      names_.append(nativeName);
    }
    entries_.push_back(entry);
    return entries_.size() - 1;
  }
  // The path of the entry at index into path: its length found first, then filled from its end.
  void BuildPath(std::size_t index, std::string& path, bool native) const {
    const auto nameOf = [&](std::size_t at) { return native ? NativeNameOf(at) : LongNameOf(at); };
    std::size_t length = 0;
    for (std::size_t at = index; at != kNoParent; at = entries_[at].parent) {
      length += nameOf(at).size() + (entries_[at].parent != kNoParent ? 1 : 0);
    }
    path.resize(length);
    std::size_t end = length;
    for (std::size_t at = index; at != kNoParent; at = entries_[at].parent) {
      if (entries_[at].parent != kNoParent) {
        path[--end] = '/';
      }
      const std::string_view name = nameOf(at);
      end -= name.size();
      name.copy(path.data() + end, name.size());
    }
  }

  std::vector<Entry> entries_;
  std::string names_;
};

// The kind of a listed file, as the records of -Csv and -Json name it and the totals count it;
// the statistics' "other" line adds kPlaylist (M3U) and kOther (invalid MP3, every other
// extension). kCount is no kind: the number of them, which every array by kind is sized by.
enum class FileCategory : std::uint8_t {
  kMpeg,
  kWa3,
  kAudio,
  kGraphics,
  kPlaylist,
  kOther,
  kCount
};
inline constexpr std::size_t kFileCategoryCount = static_cast<std::size_t>(FileCategory::kCount);

// The files of one kind and their bytes.
struct CategoryTotals {
  std::uint64_t files = 0;  // counts the files
  std::uint64_t bytes = 0;  // adds up their sizes
};

// The MPEG data of an analysed file, for the records; filled only for a listing of records.
struct StreamFacts {
  std::int16_t analysed = 0;       // 1 when the frame header analysis ran on the file
  std::int16_t valid = 0;          // the analysis's verdict
  std::int16_t versionTenths = 0;  // MPEG version times ten: 10, 20 or 25; 0 for the reserved code
  std::int16_t layer = 0;          // 1 to 3; 0 for the reserved code
  std::int32_t sampleRateHz = 0;   // as the header names it, MPEG 2.5 included
  std::int32_t frames = 0;
  // 1 with a Xing or VBRI header (-Exact: or frames of more than one rate), 0 with an Info
  // header (-Exact: or without either), -1 not known
  std::int16_t vbr = -1;
  // The audio's coding as the records name it (MP1, MP2, MP3, FLAC, Vorbis, Opus, AAC, ALAC,
  // WMA, PCM, APE, WavPack, Musepack, DSD); empty when not known.
  std::string_view codec;
  std::int16_t bitsPerSample = 0;  // of formats that store samples of a fixed width; 0 else
  std::int32_t durationMs = 0;     // the playing time TagLib gives an audio file (not MPEG)
};

// One listed file. Fields a file without MPEG data does not set stay empty or zero.
struct FileEntry {
  std::string displayName;      // long (display) name without its extension
  std::string typeText;         // "WA3", "WAC", "WAV" or the extension's last three characters
  std::string nativeName;       // the name on disk, the order of rows whose names weigh the same
  std::string utf8Name;         // -UTF8 only: displayName from the native name, in UTF-8
  std::uint64_t sizeBytes = 0;  // the file's size as the search found it
  float duration = 0;           // seconds
  std::int16_t bitRate = 0;     // kbit/s
  std::uint8_t channels = 0;    // 1 or 2
  std::uint8_t sampleRate = 0;  // whole kHz: 44, 48, 32, 22, 24, 16, 11, 12, 8
  FileCategory category = FileCategory::kOther;
  StreamFacts stream;  // for a listing of records only
  TagFields tags;      // for a listing of records or a check, MPEG audio and WAV Layer III files
  // -Check: what the frame check found in an analysed file (checked 1), read to its end.
  // The place for the findings of every check of a file's audio.
  std::int16_t checked = 0;
  FrameCheckFindings check;
  // -Check: what was heard of the same stream (a few windows decoded, their spectrum).
  AudioProbeFindings heard;
};

// The text fields of a row, in one list: the room ResetRow keeps and the texts a packed row
// holds (listing/packed_rows.cpp), in its order (the display and native names first).
template <typename Entry>
auto TextFieldsOf(Entry& entry) {
  return std::array{&entry.displayName,
                    &entry.nativeName,
                    &entry.typeText,
                    &entry.utf8Name,
                    &entry.tags.artist,
                    &entry.tags.title,
                    &entry.tags.album,
                    &entry.tags.genre,
                    &entry.tags.albumArtist,
                    &entry.tags.composer,
                    &entry.tags.comment,
                    &entry.tags.encoder,
                    &entry.tags.replayGainTrackDb,
                    &entry.tags.replayGainAlbumDb};
}

// Makes a row kept from an earlier file a fresh FileEntry for the next one: every field as a
// new record has it (so a field added to FileEntry or TagFields is reset without a word here),
// the texts of TextFieldsOf keeping their room, so that a walk allocates nothing per file.
inline void ResetRow(FileEntry& entry) {
  const auto texts = TextFieldsOf(entry);
  std::array<std::string, std::tuple_size_v<decltype(texts)>> kept;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    kept[i] = std::move(*texts[i]);
    kept[i].clear();
  }
  entry = FileEntry{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    *texts[i] = std::move(kept[i]);
  }
}

// Counters of one directory's scan (and, as ListTotals, of the whole run).
struct DirectoryTotals {
  std::uint64_t listedFiles = 0;
  std::uint64_t listedBytes = 0;
  double playingTime = 0;                                       // seconds
  std::array<CategoryTotals, kFileCategoryCount> categories{};  // by FileCategory
  std::uint64_t imageFiles = 0;  // graphics files met, listed or not (a directory's cover)

  CategoryTotals& Category(FileCategory category) {
    return categories[static_cast<std::size_t>(category)];
  }
  const CategoryTotals& Category(FileCategory category) const {
    return categories[static_cast<std::size_t>(category)];
  }
};
