#pragma once
// The read-ahead's own state, shared by its units (none of it outside src/platform/posix/):
// walk_ahead_posix.cpp (the walk's calls: queue, take, next, open; start and stop),
// walk_directories_posix.cpp (reading a directory, the status job of an entry),
// walk_file_bytes_posix.cpp (opening a file ahead, reading its ranges into its slot) and
// walk_readers_posix.cpp (the reader threads: picking jobs in the walk's order, waking, waiting;
// their descriptors within the limit).
#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/walk_ahead.h"

namespace platform::walk_posix {

// Chosen by measurement (bench/README.md): enough requests in flight for a disk's queue or a
// network file system's latency, few enough to stay small. A window of 64 entries kept a
// network file system (0.5 ms a request) at 1.7 x the time of 64 threads making the same
// calls, and a cold disk at 1.3 x, mostly within one directory at a time; 256 entries and up
// to 128 readers: 1.3 x and 1.06 x, warm the same, 3.5 MiB more at the peak.
constexpr int kDefaultReaders = 128;
constexpr int kFirstReaders = 4;
constexpr std::size_t kDefaultWindow = 256;
constexpr std::size_t kDefaultDirectoriesAhead = 8;
constexpr int kMostReaders = 256;
constexpr std::size_t kSpareDirectories = 4;
constexpr std::size_t kDirectoryReadBytes = 16 * 1024;  // one getdents64, on the stack
constexpr std::size_t kLargestSpareEntries = 1024;
// Directories are read ahead while their entries not yet started stay within this many windows.
constexpr std::uint64_t kWindowsOfEntriesRead = 4;
// Descriptors left to the program's own (the standard streams, the listing and its directory,
// a file the walk opens itself): this many, at most half the limit.
constexpr std::size_t kReservedDescriptors = 64;

enum class State : std::uint8_t { kWaiting, kRunning, kDone };

// What guards each field shared between the walk's thread and the readers, in brackets:
//   [fixed]  set by WalkAhead::Start with the lock held while no reader runs (none started yet,
//            or every one parked), then only read until the walk stops;
//   [lock]   read and changed with Walk::mutex held;
//   [walk]   the walk's thread alone (the one that calls the functions of walk_ahead.h);
//   [queue]  changed by the walk's thread with the lock held, so the walk reads it without it
//            and the readers with it;
//   [job]    written by the one thread that runs the job (a reader, or the walk) before the job's
//            state becomes kDone (a release store), read by others only after they see kDone (an
//            acquire load);
//   [atomic] a std::atomic (or std::atomic_ref), with the order each use names;
//   [slot]   a slot of the file bytes: the job's while its entry runs ([job]), then the walk's
//            until the entry window + 2 further starts on it, which the window puts behind the
//            walk's use of it (StartEntryAtCursor asserts it).
struct EntryWork {
  std::uint32_t nameAt = 0;      // [job of the directory] the native name in names, NUL-terminated
  std::uint32_t nameLength = 0;  // [job of the directory]
  // [job of the directory] the display form, likewise (the same bytes for plain ASCII)
  std::uint32_t displayAt = 0;
  std::uint32_t displayLength = 0;  // [job of the directory]
  int slot = -1;  // [lock] its FileBytesAhead, for a content file; set when the entry starts
  std::uint32_t attributes = 0;     // [job]
  unsigned char type = DT_UNKNOWN;  // [job of the directory]
  bool wantsContents = false;       // [job of the directory]
  State state = State::kWaiting;    // [atomic] kDone stored and loaded through std::atomic_ref
  // The results, [job].
  bool gone = false;    // the search would not return it
  int statusError = 0;  // a status that could not be read (errno), the fatal report's
  bool linked = false;
  std::uint64_t writeTimeSeconds = 0;
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct DirectoryWork {
  std::string nativePath;         // [queue] "" or ending in "/"
  std::uint32_t allowed = 0;      // [queue]
  bool directoriesOnly = false;   // [queue]
  State state = State::kWaiting;  // [lock]
  // The results of reading it, [job] (its state kDone under the lock).
  int descriptor = -1;  // open from its reading until the walk is done with it
  FileStatus status;
  bool vanished = false;  // removed while it was read
  std::string names;
  std::vector<EntryWork> entries;
};

// One walk's state (a WalkAhead's), none of it shared with another walk.
struct Walk {
  bool runs = false;           // [walk]
  bool threaded = false;       // [fixed]
  WalkAheadSettings settings;  // [fixed]
  std::mutex mutex;
  std::condition_variable workReady;    // readers wait for a job
  std::condition_variable resultReady;  // the walk waits for a result
  // Readers outlive a walk: parked when it stops, they take the jobs of the WalkAhead's next
  // walk, so that a run of walks (a tree's directories collected, then listed) starts its
  // threads once. They end with the WalkAhead.
  std::condition_variable unparked;       // parked readers wait for the next walk or the end
  std::condition_variable readersParked;  // Stop waits for every reader to park
  std::uint64_t walkNumber = 0;           // [lock] walks started, this one included
  int parkedReaders = 0;                  // [lock] readers waiting for a walk that wants them
  bool ending = false;                    // [lock] the WalkAhead goes: the readers end
  // [walk] The descriptor table this object's walks had grown (SizeDescriptorTable): grown
  // further only with no thread of its own alive.
  std::size_t tableGrownTo = 0;
  bool stopping = false;  // [lock]
  // [atomic] What the walk waits for, nullptr while it does not wait: the reader that finishes
  // it wakes the walk, no other.
  std::atomic<const State*> awaited{nullptr};
  std::atomic<int> idleReaders{0};  // [atomic] readers waiting for work
  // [lock] Started by the walk (reader i takes jobs of a walk of more than i readers), joined
  // when the WalkAhead goes.
  std::vector<std::thread> readers;
  int readerCount = 0;  // [lock] readers.size()
  int busyReaders = 0;  // [lock] readers running jobs they took
  // [queue] From the directory taken (when one is) on, in the walk's order; numbered from
  // firstNumber.
  std::deque<std::unique_ptr<DirectoryWork>> queue;
  std::vector<std::unique_ptr<DirectoryWork>> spare;  // [lock] done with, kept for their buffers
  std::uint64_t firstNumber = 0;                      // [queue]
  bool frontTaken = false;                            // [walk]
  std::size_t takenEntry = 0;  // [walk] the next entry of the front directory to give the walk
  // [lock] The next directory to read and the next entry job to start.
  std::uint64_t readNext = 0;
  std::uint64_t cursorDirectory = 0;
  std::size_t cursorEntry = 0;
  // Entries started and entries given to the walk, counted over the whole walk.
  std::uint64_t started = 0;            // [lock]
  std::uint64_t entriesRead = 0;        // [lock] in the directories read so far
  std::atomic<std::uint64_t> given{0};  // [atomic] moved by the walk alone (release)
  std::uint64_t givenAtLastCall = 0;    // [walk]
  // [fixed] Bytes of content files, each [slot]: one per entry of the window and two more, for
  // the entry given last and the one before it (whose file the walk may still hold).
  std::unique_ptr<FileBytesAhead[]> slots;
  std::size_t slotCount = 0;                // [fixed]
  std::atomic<std::size_t> closingNext{0};  // [atomic] the next slot to close when the walk stops
};

// What is the process's, not a walk's:
// Whether a walk runs (one at a time, for the search's one record and the long paths' one
// record of find.h); set and cleared by the walk's thread, which is the program's main thread.
extern std::atomic<bool> gWalkRuns;
// Whether the threads share one heap is fixed for the process by the first walk with threads
// (the C library counts its heaps once), or before it by GiveReadersHeapsOfTheirOwn.
extern bool gHeapChosen;
// The test seam of SetBeforeWalkOpenHookForTest, set while no walk runs.
extern void (*gBeforeOpenHook)(const std::string&);

struct Job {
  DirectoryWork* directory = nullptr;
  EntryWork* entry = nullptr;  // nullptr: read the directory
  FileBytesAhead* ahead = nullptr;
};

constexpr int kMostJobsTaken = 8;  // entry jobs one reader starts at once

inline DirectoryWork& Directory(Walk& walk, std::uint64_t number) {
  assert(number >= walk.firstNumber && number - walk.firstNumber < walk.queue.size());
  return *walk.queue[static_cast<std::size_t>(number - walk.firstNumber)];
}

inline bool WantsContents(const Walk& walk, std::string_view name) {
  const ReadPlan* plan = walk.settings.plan;
  return plan != nullptr && plan->wantsContents != nullptr && plan->wantsContents(name);
}

inline bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
}

inline void CloseDescriptor(int descriptor) {
  if (descriptor >= 0) {
    ::close(descriptor);
  }
}

// walk_directories_posix.cpp
void ReadDirectory(const Walk& walk, DirectoryWork& directory);
void NameEntry(const Walk& walk, DirectoryWork& directory, EntryWork& entry);
void TakeStatus(EntryWork& entry, const struct stat& info, std::uint32_t attributes);
void CountChangedEntry();
bool TypeChanged(unsigned char type, const struct stat& info);
bool IsChangedEntryError(int error);
void RunEntryJob(const Walk& walk, DirectoryWork& directory, EntryWork& entry,
                 FileBytesAhead* ahead);

// walk_file_bytes_posix.cpp
int OpenEntryFile(int directoryDescriptor, const char* name, unsigned char type, struct stat& info);
void RunBeforeOpenHook(const DirectoryWork& directory, const char* name);
void OpenAhead(const Walk& walk, DirectoryWork& directory, EntryWork& entry, FileBytesAhead& ahead,
               bool withStatus);

// walk_readers_posix.cpp
State StateOf(State& state);
bool IsDone(State& state);
void MarkDone(Walk& walk, State& state);
void AdvanceCursor(Walk& walk);
Job StartEntryAtCursor(Walk& walk);
std::uint64_t HeldDirectoriesMost(const WalkAheadSettings& settings);
bool DirectoryMayBeRead(const Walk& walk);
void RunJob(const Walk& walk, const Job& job);
void RunJobWithinMemory(const Walk& walk, const Job& job);
void FinishDirectory(Walk& walk, DirectoryWork& directory);
void ReaderLoop(Walk& walk, int index);
void WakeReadersForWindow(Walk& walk);
bool StartReader(Walk& walk);
void AwaitDone(Walk& walk, std::unique_lock<std::mutex>& lock, const State* state,
               const std::function<bool()>& done, const FileBytesAhead* streaming = nullptr);
void WaitUntilDone(Walk& walk, EntryWork& entry);
std::size_t DescriptorsHeldMost(const WalkAheadSettings& settings);
bool FitDescriptorLimit(WalkAheadSettings& settings);
std::size_t DescriptorTableWanted(const WalkAheadSettings& settings);
void SizeDescriptorTable(std::size_t highest);

// walk_ahead_posix.cpp
void Recycle(Walk& walk, std::unique_ptr<DirectoryWork> directory);

}  // namespace platform::walk_posix

namespace platform {

// A WalkAhead's state is the host's walk.
struct WalkAhead::HostState : walk_posix::Walk {};

}  // namespace platform
