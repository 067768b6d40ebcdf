#pragma once
// The table of directories LIST lists: collected from the start directory (the whole tree
// with -R), sorted by the collating weights; and the opening of a directory of the walk.

#include <array>
#include <cstdint>
#include <string>

#include "listing/listing_records.h"
#include "platform/files.h"
#include "platform/walk_ahead.h"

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

// The weight of each byte in the sort order: the collating sequence with countrySeparators,
// else a-z as A-Z and every other byte its own value.
using SortWeights = std::array<std::uint8_t, 256>;
SortWeights CollatingWeights(std::int16_t countrySeparators);
// Character by character by weight, a prefix first; texts that weigh the same are put in
// the byte order of their native forms, so that every run gives the same order.
bool SortsBefore(const SortWeights& weights, const std::string& a, const std::string& b,
                 const std::string& nativeA, const std::string& nativeB);

// The walk's reading ahead (platform/walk_ahead.h) while a WalkAhead lives: reader threads
// read the directories the walk has queued and, unless directoriesOnly, the MP3 and WAV files
// of the analyses in them (AnalysedFilesReadPlan), ahead of the walk; they stop when it goes, on
// every way out. withReaders false: the walk reads everything itself, no thread started.
// fileJob: run by the readers on each file they read (platform::WalkAheadSettings); the readers
// that grow with the walk's waits then stop at one fewer than the processors, 2 to 8.
// takePiece: each analysed file also streamed whole through it (platform::ReadPlan).
class WalkAhead {
 public:
  explicit WalkAhead(bool directoriesOnly, bool withReaders = true,
                     platform::FileJob fileJob = nullptr,
                     decltype(platform::ReadPlan::takePiece) takePiece = nullptr);
  ~WalkAhead();
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // The running walk, to queue and take its directories and entries.
  platform::WalkAhead& Walk() { return walk_; }

 private:
  platform::ReadPlan plan_;  // the read-ahead's, while the walk runs
  platform::WalkAhead walk_;
};
// Takes the walk's next directory (shortPath): true when it was read. False for one that gives
// no entries: an unreadable directory (as the search has it), or one gone since it was found
// (as a file that vanished is passed over); any other failure to open it, and a failure to
// read it, is the fatal error report, so that nothing below it goes missing without a word.
bool IsWalkDirectoryRead(platform::WalkAhead& walk, const std::string& shortPath);
