#pragma once
// The table of directories LIST lists: collected from the start directory (the whole tree
// with -R), sorted by the collating weights; and the opening of a directory of the walk.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_records.h"
#include "platform/files.h"
#include "platform/walk_ahead.h"

// Makes the table the start directory (longPath, shortPath), entry 1, and every directory below
// it, the whole tree at any depth, each directory (by device and inode) at most once; count
// becomes the number of entries.
// A directory reached by its real path and through a symbolic link is taken by its real
// path: directories behind links are taken only once no real one is left to walk.
// Hidden directories are not walked; an unreadable directory, or one gone since it was
// found, has no subdirectories; any other failure to open or read one is fatal.
// walk: the run's, whose readers go on to the listing's walk (nullptr: one of its own).
void CollectDirectories(std::int64_t& count, DirectoryTable& table, const std::string& longPath,
                        const std::string& shortPath, platform::WalkAhead* walk = nullptr);
// Sorts entries 1..count by long path with the collating weights (or, without
// countrySeparators, a-z as A-Z and every other byte its own value); equal keys by native
// path bytes: the order SortsBefore gives the whole paths, found from the names of the entries
// (each subdirectory's name and the "/" after it weighed against its siblings'; those that weigh
// the same are sorted as one, their subdirectories together).
void SortDirectoryTable(DirectoryTable& table, std::int64_t count, std::int16_t countrySeparators);

// The weight of each byte in the sort order: the collating sequence with countrySeparators,
// else a-z as A-Z and every other byte its own value.
using SortWeights = std::array<std::uint8_t, 256>;
SortWeights CollatingWeights(std::int16_t countrySeparators);
// Character by character by weight, a prefix first; texts that weigh the same are put in
// the byte order of their native forms, so that every run gives the same order.
bool SortsBefore(const SortWeights& weights, std::string_view a, std::string_view b,
                 std::string_view nativeA, std::string_view nativeB);

// The walk's reading ahead (platform/walk_ahead.h) while a WalkAhead lives: reader threads
// read the directories the walk has queued and, unless directoriesOnly, the MP3 and WAV files
// of the analyses in them (AnalysedFilesReadPlan), ahead of the walk; they stop when it goes, on
// every way out. withReaders false: the walk reads everything itself, no thread started.
// fileJob: run by the readers on each file they read (platform::WalkAheadSettings); the readers
// that grow with the walk's waits then stop at one fewer than the processors, 2 to 8.
// takePiece: each analysed file also streamed whole through it (platform::ReadPlan).
// walk: the run's platform walk, whose readers are kept from one walk to the next (a tree's
// directories collected, then listed); nullptr: one of its own.
// whileStreaming: told how a file streamed by a reader progresses while the walk waits for it
// (platform::WalkAheadSettings).
class WalkAhead {
 public:
  explicit WalkAhead(
      bool directoriesOnly, bool withReaders = true, platform::FileJob fileJob = nullptr,
      decltype(platform::ReadPlan::takePiece) takePiece = nullptr,
      platform::WalkAhead* walk = nullptr,
      decltype(platform::WalkAheadSettings::whileStreaming) whileStreaming = nullptr);
  ~WalkAhead();
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // How many directories beyond the one it takes the walk keeps queued: as many as its readers
  // may read ahead (none without readers).
  std::size_t DirectoriesQueuedAhead() const { return directoriesQueuedAhead_; }
  // The running walk, to queue and take its directories and entries.
  platform::WalkAhead& Walk() { return *walk_; }

 private:
  platform::ReadPlan plan_;                   // the read-ahead's, while the walk runs
  std::unique_ptr<platform::WalkAhead> own_;  // when no walk was given
  platform::WalkAhead* walk_;
  std::size_t directoriesQueuedAhead_ = 0;
};

// The paths of a table's entries, built one after another: each from the one built before, so
// that a walk through the table in its order builds each path in the time of the names it does
// not share with the path before it, however deep the tree.
class DirectoryPaths {
 public:
  explicit DirectoryPaths(const DirectoryTable& table) : table_(table) {}
  // Makes LongPath() and ShortPath() the paths of the entry at index (entries added to the table
  // since the last call included).
  void Take(std::size_t index);
  const std::string& LongPath() const { return long_; }
  const std::string& ShortPath() const { return short_; }

 private:
  struct Level {
    std::size_t entry = 0;
    std::size_t longEnd = 0;  // the length of each path up to and with this entry's name
    std::size_t shortEnd = 0;
  };
  const DirectoryTable& table_;
  std::vector<Level> levels_;         // the entries of the paths, the start first
  std::vector<bool> onPath_;          // by entry: one of levels_
  std::vector<std::size_t> climbed_;  // the room of the entries between index and levels_
  std::string long_;
  std::string short_;
};

// Queues the directories of a table for a walk, in table order, a bounded number ahead of the
// one the walk takes: at most the walk's DirectoriesQueuedAhead and kMostPathBytesAhead bytes of
// their paths, so that the queue stays small whatever the number or the depth of directories.
class DirectoryQueue {
 public:
  static constexpr std::size_t kMostPathBytesAhead = 4 * 1024 * 1024;

  DirectoryQueue(const DirectoryTable& table, WalkAhead& walk, std::uint32_t allowedAttributes,
                 bool directoriesOnly);
  // Before the walk takes the entry at index next: it is queued, and those behind it below
  // end as far as the bounds go.
  void QueueFor(std::size_t next, std::size_t end);

 private:
  const DirectoryTable& table_;
  platform::WalkAhead& walk_;
  std::size_t mostAhead_;
  std::uint32_t allowed_;
  bool directoriesOnly_;
  std::size_t queued_ = 0;         // entries queued so far: 0 .. queued_ - 1
  std::deque<std::size_t> sizes_;  // path bytes of those queued and not yet taken, in order
  std::size_t bytesAhead_ = 0;     // their sum
  DirectoryPaths paths_;
};
// Takes the walk's next directory (shortPath): true when it was read. False for one that gives
// no entries: an unreadable directory (as the search has it), or one gone since it was found
// (as a file that vanished is passed over); any other failure to open it, and a failure to
// read it, is the fatal error report, so that nothing below it goes missing without a word.
bool IsWalkDirectoryRead(platform::WalkAhead& walk, const std::string& shortPath);
