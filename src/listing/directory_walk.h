#pragma once
// The LIST walk: the table of directories to list, and the scan that classifies, analyses
// and counts the files of one directory while showing its progress on the console.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "listing/list_command.h"
#include "listing/tag_fields.h"
#include "platform/directory_chain.h"

// Device and inode of a file; both 0 for none.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Directories to list, both forms of each path ending in "/"; entry k (1-based) is at
// index k - 1, entry 1 is the start directory. There is no limit on the number of entries.
struct DirectoryTable {
  std::vector<std::string> longPaths;   // display form, the sort key
  std::vector<std::string> shortPaths;  // native form, for opening
  // Device and inode of every directory taken, so that links cannot make a directory
  // appear twice or a cycle loop.
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
};

// The kind of a listed file as the records of -Csv and -Json name it; the statistics' other
// category is kPlaylist (M3U) and kOther (invalid MP3, every other extension) there.
enum class FileCategory : std::uint8_t { kMpeg, kWa3, kAudio, kGraphics, kPlaylist, kOther };

// The MPEG data of an analysed file, for the records; filled only for a listing of records.
struct StreamFacts {
  std::int16_t analysed = 0;       // 1 when the frame header analysis ran on the file
  std::int16_t valid = 0;          // the analysis's verdict
  std::int16_t versionTenths = 0;  // MPEG version times ten: 10, 20 or 25; 0 for the reserved code
  std::int16_t layer = 0;          // 1 to 3; 0 for the reserved code
  std::int32_t sampleRateHz = 0;   // as the header names it, MPEG 2.5 included
  std::int32_t frames = 0;
  std::int16_t vbr = -1;  // -Exact: 1 with a Xing or VBRI header, 0 without; -1 not known
};

// One listed file. Fields a file without MPEG data does not set stay empty or zero.
struct FileEntry {
  std::string displayName;  // long (display) name without its extension
  std::string typeText;     // "WA3", "WAC", "WAV" or the extension's last three characters
  std::string nativeName;   // the name on disk, the order of rows whose names weigh the same
  std::string utf8Name;     // -UTF8 only: displayName from the native name, in UTF-8
  std::uint64_t sizeBytes = 0;
  float duration = 0;           // seconds
  std::int16_t bitRate = 0;     // kbit/s
  std::uint8_t channels = 0;    // 1 or 2
  std::uint8_t sampleRate = 0;  // whole kHz: 44, 48, 32, 22, 24, 16, 11
  FileCategory category = FileCategory::kOther;
  StreamFacts stream;  // for a listing of records only
  TagFields tags;      // for a listing of records only, MPEG audio and WAV Layer III files
};

struct CategoryTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// Counters of one directory's scan (and, as ListTotals, of the whole run).
struct DirectoryTotals {
  std::uint64_t listedFiles = 0;
  std::uint64_t listedBytes = 0;
  double playingTime = 0;     // seconds
  CategoryTotals mpeg;        // valid .MP3 files
  CategoryTotals wa3;         // WAV Layer III files with a valid header
  CategoryTotals otherAudio;  // WAC, WAV, AIF
  CategoryTotals graphics;    // JPG, GIF, BMP, PNG
  CategoryTotals other;       // invalid MP3, M3U and every other extension
};

// The run's totals: every directory's totals are added after its scan.
extern DirectoryTotals ListTotals;

// Adds every directory below (longPath, shortPath) to the table, the whole tree at any depth,
// each directory (by device and inode) at most once; with count 0 the pair becomes entry 1.
// A directory reached by its real path and through a symbolic link is taken by its real
// path: directories behind links are taken only once no real one is left to walk.
// Hidden directories are not walked; an unreadable directory, or one gone since it was
// found, has no subdirectories; any other failure to open or read one is fatal.
void CollectDirectories(std::int64_t& count, DirectoryTable& table, const std::string& longPath,
                        const std::string& shortPath);
// Sorts entries 1..count by long path with the collating weights (or, without
// countrySeparators, a-z as A-Z and every other byte its own value); equal keys by native
// path bytes.
void SortDirectoryTable(DirectoryTable& table, std::int64_t count, std::int16_t countrySeparators);
// Scans the plain files of one directory: classifies them, analyses MPEG audio and WAV
// Layer III files (their panel shown), fills rows with the listed ones in sorted order and
// totals with the counts, and adds totals to ListTotals. A file that vanished before it
// could be opened is skipped; any other failure to open or read one is fatal. The file
// passedOver (the listing being written) is not one of the directory's files. A directory
// that is unreadable or gone gives no rows; one that cannot be opened for any other reason
// is fatal.
void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals, const FileIdentity& passedOver = {});
// ListDirectory with the directory opened through chain (moved there from where it stood),
// so that a walk through the table opens each directory relative to one held above it; the
// files are opened relative to the directory.
void ListDirectoryInChain(const ListOptions& options, platform::DirectoryChain& chain,
                          const std::string& longPath, const std::string& shortPath,
                          std::vector<FileEntry>& rows, DirectoryTotals& totals,
                          const FileIdentity& passedOver = {});
// The scan of ListDirectory in a directory already open (nullptr: one that gives no entries);
// longPath is what the progress lines show.
void ListOpenDirectory(const ListOptions& options, const platform::DirectoryHandle* directory,
                       const std::string& longPath, std::vector<FileEntry>& rows,
                       DirectoryTotals& totals, const FileIdentity& passedOver = {});

// Test seam: hook runs right before a found file is opened (nullptr removes it), so a test
// can make a file vanish between the search and its opening.
void SetBeforeOpenHookForTest(void (*hook)(const std::string& nativePath));
