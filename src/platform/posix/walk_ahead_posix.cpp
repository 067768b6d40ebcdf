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
// This unit holds the walk's own calls (start, stop, queue, take, next, open); the directory
// jobs are in walk_directories_posix.cpp, the file jobs in walk_file_bytes_posix.cpp, the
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

Walk gWalk;
bool gHeapChosen = false;
void (*gBeforeOpenHook)(const std::string&) = nullptr;

void Recycle(std::unique_ptr<DirectoryWork> directory) {
  CloseDescriptor(directory->descriptor);
  directory->descriptor = -1;
  directory->state = State::kWaiting;
  directory->status = FileStatus{};
  directory->vanished = false;
  directory->names.clear();
  directory->entries.clear();
  // A few are kept for their buffers (not those of a large directory); the rest go, so memory
  // follows the window, not the tree.
  if (gWalk.spare.size() < kSpareDirectories &&
      directory->entries.capacity() <= kLargestSpareEntries) {
    gWalk.spare.push_back(std::move(directory));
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
// settings fixed), no reader running yet.
void ResetCounters() {
  gWalk.stopping = false;
  gWalk.firstNumber = 0;
  gWalk.frontTaken = false;
  gWalk.takenEntry = 0;
  gWalk.readNext = 0;
  gWalk.cursorDirectory = 0;
  gWalk.cursorEntry = 0;
  gWalk.started = 0;
  gWalk.entriesRead = 0;
  gWalk.given.store(0);
  gWalk.givenAtLastCall = 0;
  gWalk.slotCount = gWalk.settings.window + 2;
  gWalk.closingNext.store(0);
  gWalk.slots = std::make_unique_for_overwrite<FileBytesAhead[]>(gWalk.slotCount);
  gWalk.readerCount = 0;
  gWalk.busyReaders = 0;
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

void StartWalkAhead(const WalkAheadSettings& settings) {
  if (gWalk.runs) {
    // One walk at a time: a second one would take the first one's queue and slots.
    InternalError("a walk started while another one runs");
  }
  gWalk.settings = settings;
  gWalk.settings.readers = std::clamp(settings.readers, 1, kMostReaders);
  gWalk.settings.window = std::max<std::size_t>(1, settings.window);
  gWalk.settings.directoriesAhead =
      std::min(gWalk.settings.directoriesAhead, gWalk.settings.window);
  // The files and directories held open ahead stay within the descriptor limit; where not even
  // the smallest read-ahead fits, the walk reads for itself (one directory and the files of
  // its last entries open at a time).
  gWalk.threaded = gWalk.settings.readers > 1 && FitDescriptorLimit(gWalk.settings);
  if (!gWalk.threaded) {
    gWalk.settings.window = 1;  // the walk starts each job as it takes the entry
  }
  gWalk.runs = true;
  ResetCounters();
  if (gWalk.threaded) {
    // One heap for every thread: what a reader frees (the entries of a large directory) is
    // used again by the others, where a heap of its own would keep it from them. The C library
    // fixes the number of heaps when the first thread takes one, so only the first walk decides.
    if (!gHeapChosen) {
      ::mallopt(M_ARENA_MAX, 1);
      gHeapChosen = true;
    }
    SizeDescriptorTable(gWalk.settings);
    const std::lock_guard<std::mutex> lock(gWalk.mutex);
    const int first = std::clamp(settings.firstReaders, 1, gWalk.settings.readers);
    for (int i = 0; i < first && StartReader(); ++i) {
    }
    if (gWalk.readerCount == 0) {
      // Not one reader: the one-thread walk, which does every job as it takes the entry.
      gWalk.threaded = false;
      gWalk.settings.window = 1;
    }
  }
}

void StopWalkAhead() {
  if (!gWalk.runs) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(gWalk.mutex);
    gWalk.stopping = true;
  }
  gWalk.workReady.notify_all();
  for (std::thread& reader : gWalk.readers) {
    reader.join();
  }
  gWalk.readers.clear();
  while (!gWalk.queue.empty()) {
    Recycle(std::move(gWalk.queue.front()));
    gWalk.queue.pop_front();
  }
  gWalk.spare.clear();
  for (std::size_t i = 0; i < gWalk.slotCount; ++i) {
    CloseDescriptor(gWalk.slots[i].descriptor);  // those no reader closed
  }
  gWalk.slots.reset();
  gWalk.slotCount = 0;
  gWalk.runs = false;
  ForgetLongPathDirectories();
}

void GiveReadersHeapsOfTheirOwn() { gHeapChosen = true; }

void QueueWalkDirectory(const std::string& nativeDirectory, std::uint32_t allowedAttributes,
                        bool directoriesOnly) {
  bool readable = false;
  {
    std::lock_guard<std::mutex> lock(gWalk.mutex);
    std::unique_ptr<DirectoryWork> directory;
    if (gWalk.spare.empty()) {
      directory = std::make_unique<DirectoryWork>();
    } else {
      directory = std::move(gWalk.spare.back());
      gWalk.spare.pop_back();
    }
    directory->nativePath = nativeDirectory;
    directory->allowed = allowedAttributes;
    directory->directoriesOnly = directoriesOnly;
    gWalk.queue.push_back(std::move(directory));
    AdvanceCursor();
    readable = DirectoryMayBeRead();
  }
  // A reader wakes only for a directory it may read now (a listing queues all of them first).
  if (readable && gWalk.idleReaders.load() > 0) {
    gWalk.workReady.notify_one();
  }
}

void TakeWalkDirectory(FileStatus& status, const std::string* nativeDirectory) {
  if (gWalk.frontTaken) {
    // Entries the walk did not ask for are passed now, their jobs done first.
    while (!NextWalkEntry().empty()) {
    }
  }
  std::unique_lock<std::mutex> lock(gWalk.mutex);
  if (gWalk.frontTaken) {
    // Every entry is done: no job of the directory runs any more.
    Recycle(std::move(gWalk.queue.front()));
    gWalk.queue.pop_front();
    ++gWalk.firstNumber;
    gWalk.frontTaken = false;
    AdvanceCursor();
    if (gWalk.threaded && gWalk.idleReaders.load() > 0 && DirectoryMayBeRead()) {
      gWalk.workReady.notify_one();  // one more directory may be held open
    }
  }
  if (gWalk.queue.empty()) {
    status = FileStatus{ENOENT, "open"};
    return;
  }
  DirectoryWork& directory = *gWalk.queue.front();
  if (nativeDirectory != nullptr && *nativeDirectory != directory.nativePath) {
    // The order contract: the walk takes its directories in the order it queued them.
    lock.unlock();
    InternalError("the walk took directory '" + *nativeDirectory + "' where '" +
                  directory.nativePath + "' was queued next");
  }
  gWalk.frontTaken = true;
  gWalk.takenEntry = 0;
  if (directory.state == State::kWaiting) {
    // No reader has started it: it is the next to read, so the walk reads it itself.
    gWalk.readNext = gWalk.firstNumber + 1;
    directory.state = State::kRunning;
    lock.unlock();
    ReadDirectory(directory);
    FinishDirectory(directory);
    lock.lock();
  }
  if (directory.state != State::kDone) {
    AddReaderForWaiting();
    gWalk.awaited.store(&directory.state);
    gWalk.resultReady.wait(lock, [&directory] { return directory.state == State::kDone; });
    gWalk.awaited.store(nullptr);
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

bool IdentityOfWalkDirectory(std::uint64_t& device, std::uint64_t& inode) {
  if (!gWalk.frontTaken) {
    return false;
  }
  struct stat info {};
  if (gWalk.queue.front()->descriptor < 0 || ::fstat(gWalk.queue.front()->descriptor, &info) != 0) {
    return false;
  }
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

const std::string& NextWalkEntry() {
  static const std::string kNone;
  if (!gWalk.frontTaken) {
    return kNone;
  }
  DirectoryWork& directory = *gWalk.queue.front();
  while (gWalk.takenEntry < directory.entries.size()) {
    EntryWork& entry = directory.entries[gWalk.takenEntry];
    if (!IsDone(entry.state)) {
      std::unique_lock<std::mutex> lock(gWalk.mutex);
      if (StateOf(entry.state) == State::kWaiting) {
        // Not started: the cursor stands at it (every entry before it has been started).
        AdvanceCursor();
        const Job job = StartEntryAtCursor();
        lock.unlock();
        RunJob(job);
        MarkDone(entry.state);
      }
    }
    WaitUntilDone(entry.state);
    ++gWalk.takenEntry;
    gWalk.given.fetch_add(1, std::memory_order_release);
    WakeReadersForWindow();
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

FileStatus OpenWalkEntry(FileHandle& file) {
  assert(gWalk.frontTaken && gWalk.takenEntry > 0);  // NextWalkEntry gave an entry to open
  DirectoryWork& directory = *gWalk.queue.front();
  const EntryWork& entry = directory.entries[gWalk.takenEntry - 1];
  const char* name = directory.names.data() + entry.nameAt;
  file.path.assign(directory.nativePath);
  file.path.append(name, entry.nameLength);
  file.position = 0;
  file.ahead = nullptr;
  if (entry.slot >= 0) {
    FileBytesAhead& ahead = gWalk.slots[static_cast<std::size_t>(entry.slot)];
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
