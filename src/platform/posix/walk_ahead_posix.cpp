// The read-ahead of platform/walk_ahead.h over POSIX.
//
// The walk's directories wait in a queue in the walk's order; each is read (open, getdents,
// sort) into entries, and each entry has one job: the status of its name (fstatat), or, for a
// file the read plan wants, its opening and the reads of the ranges the plan asks for (openat,
// fstat, a pread or a few per range). Jobs are started strictly in the walk's order, a few
// at a time by the reader that asks first, never more than the window ahead of the entry the
// walk takes; the walk does a job itself when it reaches one that no reader has started, and
// waits for one that a reader is doing. The queue and the starting of jobs are guarded by one
// mutex; a job's results are written by the one thread that runs it, which then marks it done
// with a release store that the walk reads with an acquire load, so the walk takes finished
// entries without the lock. Entry n of the walk reads into slot n modulo the slot count; a
// slot's descriptor is closed by whoever starts the next entry on it, which the window puts
// behind the walk's use of the slot.
//
// This unit holds the walk's own calls (WalkAhead: start, stop, queue, take, next, open); the
// directory jobs are in walk_directories_posix.cpp, the file jobs in walk_file_bytes_posix.cpp, the
// reader threads in walk_readers_posix.cpp, and the state they share, with what guards each
// field, in walk_ahead_state_posix.h.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/exit.h"
#include "platform/posix/search_entries.h"
#include "platform/posix/walk_ahead_state_posix.h"
#include "platform/walk_ahead.h"

namespace platform::walk_posix {

std::atomic<bool> gWalkRuns{false};
bool gHeapChosen = false;
void (*gBeforeOpenHook)(const std::string&) = nullptr;

void Recycle(Walk& walk, std::unique_ptr<DirectoryWork> directory) {
  CloseDescriptor(directory->descriptor);
  directory->descriptor = -1;
  directory->state = State::kWaiting;
  directory->status = FileStatus{};
  directory->vanished = false;
  directory->names.clear();
  directory->entries.clear();
  // A few are kept for their buffers (not those of a large directory); the rest go, so memory
  // follows the window, not the tree.
  if (walk.spare.size() < kSpareDirectories &&
      directory->entries.capacity() <= kLargestSpareEntries) {
    walk.spare.push_back(std::move(directory));
  }
}

// A finished entry as the search's record gives it: FindRecord, its long name returned.
const std::string& IntoFindRecord(const DirectoryWork& directory, const EntryWork& entry) {
  const char* names = directory.names.data();
  FindRecordData& record = FindRecord;
  record.attributes = entry.attributes;
  record.writeTimeSeconds = entry.writeTimeSeconds;
  record.size = entry.size;
  record.device = entry.device;
  record.inode = entry.inode;
  record.linked = entry.linked;
  record.longName.assign(names + entry.displayAt, entry.displayLength);
  if (entry.displayAt == entry.nameAt) {
    record.shortName.clear();
  } else {
    record.shortName.assign(names + entry.nameAt, entry.nameLength);
  }
  return record.longName;
}

// The queue's numbers, the cursor, the counters and the slots of a walk about to start (its
// settings fixed), no reader running a job.
void ResetCounters(Walk& walk) {
  walk.firstNumber = 0;
  walk.frontTaken = false;
  walk.takenEntry = 0;
  walk.readNext = 0;
  walk.cursorDirectory = 0;
  walk.cursorEntry = 0;
  walk.started = 0;
  walk.entriesRead = 0;
  walk.given.store(0);
  walk.givenAtLastCall = 0;
  walk.closingNext.store(0);
  // The count after the slots: a start without the memory for them (std::bad_alloc) leaves
  // none for Stop to close.
  walk.slots.reset();
  walk.slotCount = 0;
  walk.slots = std::make_unique_for_overwrite<FileBytesAhead[]>(walk.settings.window + 2);
  walk.slotCount = walk.settings.window + 2;
  walk.busyReaders = 0;
}

// Ends the readers of the WalkAhead (every one parked, or none started).
void EndReaders(Walk& walk) {
  {
    const std::lock_guard<std::mutex> lock(walk.mutex);
    walk.ending = true;
  }
  walk.unparked.notify_all();
  for (std::thread& reader : walk.readers) {
    reader.join();
  }
  walk.readers.clear();
  walk.readerCount = 0;
  walk.parkedReaders = 0;
  walk.ending = false;
}

int ReadersFromEnvironment() {
  const char* text = std::getenv("SORBATIX_READERS");
  if (text == nullptr || *text == '\0') {
    return 0;
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > kMostReaders) {
    return 0;
  }
  return static_cast<int>(value);
}

}  // namespace platform::walk_posix

namespace platform {

using namespace walk_posix;

WalkAheadSettings DefaultWalkAheadSettings() {
  WalkAheadSettings settings;
  const int readers = ReadersFromEnvironment();
  settings.readers = readers > 0 ? readers : kDefaultReaders;
  settings.firstReaders = readers > 0 ? readers : kFirstReaders;
  settings.window = kDefaultWindow;
  settings.directoriesAhead = kDefaultDirectoriesAhead;
  return settings;
}

WalkAhead::WalkAhead() : state_(std::make_unique<HostState>()) {}

WalkAhead::~WalkAhead() {
  Stop();
  EndReaders(*state_);
}

void WalkAhead::Start(const WalkAheadSettings& settings) {
  Walk& walk = *state_;
  if (gWalkRuns.load()) {
    // One walk at a time: the search's one record and the long paths' record are shared.
    InternalError("a walk started while another one runs");
  }
  WalkAheadSettings fitted = settings;
  fitted.readers = std::clamp(settings.readers, 1, kMostReaders);
  fitted.window = std::max<std::size_t>(1, settings.window);
  fitted.directoriesAhead = std::min(fitted.directoriesAhead, fitted.window);
  // The files and directories held open ahead stay within the descriptor limit; where not even
  // the smallest read-ahead fits, the walk reads for itself (one directory and the files of
  // its last entries open at a time).
  const bool threaded = fitted.readers > 1 && FitDescriptorLimit(fitted);
  if (!threaded) {
    fitted.window = 1;  // the walk starts each job as it takes the entry
  }
  if (threaded) {
    // One heap for every thread: what a reader frees (the entries of a large directory) is
    // used again by the others, where a heap of its own would keep it from them. The C library
    // fixes the number of heaps when the first thread takes one, so only the first walk decides.
    if (!gHeapChosen) {
      ::mallopt(M_ARENA_MAX, 1);
      gHeapChosen = true;
    }
    const std::size_t wanted = DescriptorTableWanted(fitted);
    if (wanted > walk.tableGrownTo) {
      // Grown while the process has no thread of this walk's: readers parked from a walk
      // before end first (a table grown under threads waits for the kernel, see above).
      EndReaders(walk);
      SizeDescriptorTable(wanted);
      walk.tableGrownTo = wanted;
    }
  }
  walk.runs = true;
  gWalkRuns.store(true);
  const std::lock_guard<std::mutex> lock(walk.mutex);
  // Every reader is parked (or none started): what the readers read is set under the lock.
  walk.settings = fitted;
  walk.threaded = threaded;
  ResetCounters(walk);
  walk.stopping = false;
  walk.walkNumber += 1;
  if (walk.threaded) {
    // The readers parked from a walk before take this one's jobs, as many as it wants; more
    // start up to its first readers.
    walk.unparked.notify_all();
    const int first = std::clamp(settings.firstReaders, 1, walk.settings.readers);
    while (walk.readerCount < first && StartReader(walk)) {
    }
    if (walk.readerCount == 0) {
      // Not one reader: the one-thread walk, which does every job as it takes the entry.
      walk.threaded = false;
      walk.settings.window = 1;
    }
  }
}

void WalkAhead::Stop() {
  Walk& walk = *state_;
  if (!walk.runs) {
    return;
  }
  {
    std::unique_lock<std::mutex> lock(walk.mutex);
    walk.stopping = true;
    walk.workReady.notify_all();
    // Every reader done with its jobs and the slots it closes, and parked for the next walk.
    walk.readersParked.wait(lock, [&walk] { return walk.parkedReaders == walk.readerCount; });
  }
  while (!walk.queue.empty()) {
    Recycle(walk, std::move(walk.queue.front()));
    walk.queue.pop_front();
  }
  walk.spare.clear();
  for (std::size_t i = 0; i < walk.slotCount; ++i) {
    CloseDescriptor(walk.slots[i].descriptor);  // those no reader closed
  }
  walk.slots.reset();
  walk.slotCount = 0;
  walk.runs = false;
  ForgetLongPathDirectories();
  gWalkRuns.store(false);
}

void GiveReadersHeapsOfTheirOwn() { gHeapChosen = true; }

void WalkAhead::QueueDirectory(const std::string& nativeDirectory, std::uint32_t allowedAttributes,
                               bool directoriesOnly) {
  Walk& walk = *state_;
  assert(walk.runs);
  bool readable = false;
  {
    std::lock_guard<std::mutex> lock(walk.mutex);
    std::unique_ptr<DirectoryWork> directory;
    if (walk.spare.empty()) {
      directory = std::make_unique<DirectoryWork>();
    } else {
      directory = std::move(walk.spare.back());
      walk.spare.pop_back();
    }
    directory->nativePath = nativeDirectory;
    directory->allowed = allowedAttributes;
    directory->directoriesOnly = directoriesOnly;
    walk.queue.push_back(std::move(directory));
    AdvanceCursor(walk);
    readable = DirectoryMayBeRead(walk);
  }
  // A reader wakes only for a directory it may read now (a listing queues all of them first).
  if (readable && walk.idleReaders.load() > 0) {
    walk.workReady.notify_one();
  }
}

void WalkAhead::TakeDirectory(FileStatus& status, const std::string* nativeDirectory) {
  Walk& walk = *state_;
  assert(walk.runs);
  if (walk.frontTaken) {
    // Entries the walk did not ask for are passed now, their jobs done first.
    while (!NextEntry().empty()) {
    }
  }
  std::unique_lock<std::mutex> lock(walk.mutex);
  if (walk.frontTaken) {
    // Every entry is done: no job of the directory runs any more.
    Recycle(walk, std::move(walk.queue.front()));
    walk.queue.pop_front();
    ++walk.firstNumber;
    walk.frontTaken = false;
    AdvanceCursor(walk);
    if (walk.threaded && walk.idleReaders.load() > 0 && DirectoryMayBeRead(walk)) {
      walk.workReady.notify_one();  // one more directory may be held open
    }
  }
  if (walk.queue.empty()) {
    status = FileStatus{ENOENT, "open"};
    return;
  }
  DirectoryWork& directory = *walk.queue.front();
  if (nativeDirectory != nullptr && *nativeDirectory != directory.nativePath) {
    // The order contract: the walk takes its directories in the order it queued them.
    lock.unlock();
    InternalError("the walk took directory '" + *nativeDirectory + "' where '" +
                  directory.nativePath + "' was queued next");
  }
  walk.frontTaken = true;
  walk.takenEntry = 0;
  if (directory.state == State::kWaiting) {
    // No reader has started it: it is the next to read, so the walk reads it itself.
    walk.readNext = walk.firstNumber + 1;
    directory.state = State::kRunning;
    lock.unlock();
    RunJobWithinMemory(walk, Job{&directory, nullptr, nullptr});
    FinishDirectory(walk, directory);
    lock.lock();
  }
  if (directory.state != State::kDone) {
    AwaitDone(walk, lock, &directory.state,
              [&directory] { return directory.state == State::kDone; });
  }
  status = directory.status;
  if (!directory.directoriesOnly &&
      (directory.vanished ||
       (std::string_view(status.operation) == "open" && IsGoneError(status.error)))) {
    // Gone, or no directory any more, since it was queued. Counted by the walk of files
    // only: a walk that collects directories queues each again for one.
    CountChangedEntry();
  }
}

bool WalkAhead::IdentityOfDirectory(std::uint64_t& device, std::uint64_t& inode) const {
  const Walk& walk = *state_;
  if (!walk.frontTaken) {
    return false;
  }
  struct stat info {};
  if (walk.queue.front()->descriptor < 0 || ::fstat(walk.queue.front()->descriptor, &info) != 0) {
    return false;
  }
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

const std::string& WalkAhead::NextEntry() {
  static const std::string kNone;
  Walk& walk = *state_;
  if (!walk.frontTaken) {
    return kNone;
  }
  DirectoryWork& directory = *walk.queue.front();
  while (walk.takenEntry < directory.entries.size()) {
    EntryWork& entry = directory.entries[walk.takenEntry];
    if (!IsDone(entry.state)) {
      std::unique_lock<std::mutex> lock(walk.mutex);
      if (StateOf(entry.state) == State::kWaiting) {
        // Not started: the cursor stands at it (every entry before it has been started).
        AdvanceCursor(walk);
        const Job job = StartEntryAtCursor(walk);
        lock.unlock();
        RunJobWithinMemory(walk, job);
        MarkDone(walk, entry.state);
      }
    }
    WaitUntilDone(walk, entry);
    ++walk.takenEntry;
    walk.given.fetch_add(1, std::memory_order_release);
    WakeReadersForWindow(walk);
    if (entry.statusError != 0) {
      FatalFileError(FileStatus{entry.statusError, "stat"},
                     directory.nativePath + (directory.names.data() + entry.nameAt));
    }
    if (entry.gone) {
      continue;
    }
    return IntoFindRecord(directory, entry);
  }
  return kNone;
}

FileStatus WalkAhead::OpenEntry(FileHandle& file) {
  Walk& walk = *state_;
  assert(walk.frontTaken && walk.takenEntry > 0);  // NextEntry gave an entry to open
  DirectoryWork& directory = *walk.queue.front();
  const EntryWork& entry = directory.entries[walk.takenEntry - 1];
  const char* name = directory.names.data() + entry.nameAt;
  file.path.assign(directory.nativePath);
  file.path.append(name, entry.nameLength);
  file.position = 0;
  file.ahead = nullptr;
  if (entry.slot >= 0) {
    FileBytesAhead& ahead = walk.slots[static_cast<std::size_t>(entry.slot)];
    if (ahead.openError == 0 && ahead.descriptor >= 0) {
      // Opened ahead: the slot's descriptor serves until the walk is done with the file.
      file.descriptor = ahead.descriptor;
      file.ahead = &ahead;
      return FileStatus{};
    }
    if (IsChangedEntryError(ahead.openError)) {
      // Found changed ahead: not opened again, so whatever took its place is never read.
      CountChangedEntry();
      return FileStatus{ENOENT, "open"};
    }
  }
  // Not opened ahead (or the open failed there): opened now, with the same checks, so that a
  // failure is met here, where the walk stands.
  RunBeforeOpenHook(directory, name);
  struct stat info {};
  const int descriptor = OpenEntryFile(directory.descriptor, name, entry.type, info);
  if (descriptor < 0) {
    if (IsChangedEntryError(-descriptor)) {
      // No longer the file its directory listed: passed over as a file that is gone.
      CountChangedEntry();
      return FileStatus{ENOENT, "open"};
    }
    return FileStatus{-descriptor, "open"};
  }
  file.descriptor = descriptor;
  return FileStatus{};
}

}  // namespace platform
