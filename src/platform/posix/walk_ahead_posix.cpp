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
#include "platform/walk_ahead.h"

namespace platform {

namespace {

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
//   [fixed]  set by StartWalkAhead before the first reader starts, then only read until the
//            readers are joined;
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

struct Walk {
  bool runs = false;           // [walk]
  bool threaded = false;       // [fixed]
  WalkAheadSettings settings;  // [fixed]
  std::mutex mutex;
  std::condition_variable workReady;    // readers wait for a job
  std::condition_variable resultReady;  // the walk waits for a result
  bool stopping = false;                // [lock]
  // [atomic] What the walk waits for, nullptr while it does not wait: the reader that finishes
  // it wakes the walk, no other.
  std::atomic<const State*> awaited{nullptr};
  std::atomic<int> idleReaders{0};   // [atomic] readers waiting for work
  std::vector<std::thread> readers;  // [lock] started by the walk, joined by StopWalkAhead
  int readerCount = 0;               // [lock] readers.size()
  int busyReaders = 0;               // [lock] readers running jobs they took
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

Walk gWalk;
// Whether the threads share one heap is fixed for the process by the first walk with threads
// (the C library counts its heaps once), or before it by GiveReadersHeapsOfTheirOwn.
bool gHeapChosen = false;
void (*gBeforeOpenHook)(const std::string&) = nullptr;

DirectoryWork& Directory(std::uint64_t number) {
  assert(number >= gWalk.firstNumber && number - gWalk.firstNumber < gWalk.queue.size());
  return *gWalk.queue[static_cast<std::size_t>(number - gWalk.firstNumber)];
}

bool WantsContents(std::string_view name) {
  const ReadPlan* plan = gWalk.settings.plan;
  return plan != nullptr && plan->wantsContents != nullptr && plan->wantsContents(name);
}

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
}

void CloseDescriptor(int descriptor) {
  if (descriptor >= 0) {
    ::close(descriptor);
  }
}

// ---- the jobs (no lock held) ----------------------------------------------------------------

// Reads the directory into its entries, as a search keeps them: "." and ".." and what the
// search passes over unasked left out, the rest in byte order of the native names.
void ReadDirectory(DirectoryWork& directory) {
  // By its path, a stretch of components at a time where the path is longer than the host's
  // limit (OpenDirectory).
  DirectoryHandle handle;
  directory.status = OpenDirectory(directory.nativePath, handle);
  if (!directory.status.ok()) {
    return;
  }
  directory.descriptor = handle.descriptor;
  // getdents64 into a buffer of the thread's own: a DIR stream would hold 32 KiB of the heap
  // for as long as the directory waits for the walk.
  alignas(dirent64) std::array<char, kDirectoryReadBytes> buffer;
  for (;;) {
    const ssize_t got = ::getdents64(directory.descriptor, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && errno == ENOENT) {
      // Removed while it was read (a live tree): what was read so far is all, and each entry
      // of it is found gone in its turn.
      directory.vanished = true;
      break;
    }
    if (got < 0) {
      directory.status = FileStatus{errno, "read"};
      break;
    }
    if (got == 0) {
      break;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* found = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += found->d_reclen;
      const std::string_view name(found->d_name);
      if (IsDotName(name) ||
          IsPassedOverUnasked(name, found->d_type, directory.allowed, directory.directoriesOnly)) {
        continue;
      }
      EntryWork entry;
      entry.nameAt = static_cast<std::uint32_t>(directory.names.size());
      entry.nameLength = static_cast<std::uint32_t>(name.size());
      entry.type = found->d_type;
      directory.names.append(name);
      directory.names.push_back('\0');
      directory.entries.push_back(entry);
    }
  }
  const char* names = directory.names.data();
  std::sort(directory.entries.begin(), directory.entries.end(),
            [names](const EntryWork& a, const EntryWork& b) {
              return std::string_view(names + a.nameAt, a.nameLength) <
                     std::string_view(names + b.nameAt, b.nameLength);
            });
  for (EntryWork& entry : directory.entries) {
    const std::string_view native(directory.names.data() + entry.nameAt, entry.nameLength);
    entry.wantsContents =
        !directory.directoriesOnly && entry.type != DT_DIR && WantsContents(native);
    if (IsPrintableAscii(native)) {
      entry.displayAt = entry.nameAt;
      entry.displayLength = entry.nameLength;
    } else {
      const std::string display = DisplayNameOf(native);
      entry.displayAt = static_cast<std::uint32_t>(directory.names.size());
      entry.displayLength = static_cast<std::uint32_t>(display.size());
      directory.names.append(display);
      directory.names.push_back('\0');
    }
  }
}

void TakeStatus(EntryWork& entry, const struct stat& info, std::uint32_t attributes) {
  entry.attributes = attributes;
  entry.writeTimeSeconds = info.st_mtime < 0 ? 0 : static_cast<std::uint64_t>(info.st_mtime);
  entry.size = static_cast<std::uint64_t>(info.st_size);
  entry.device = static_cast<std::uint64_t>(info.st_dev);
  entry.inode = static_cast<std::uint64_t>(info.st_ino);
}

// Reads up to length bytes at offset into the next free part of ahead.bytes, as one more
// range; nothing when they do not fit or the read fails (the walk then reads for itself).
void ReadHeldRange(FileBytesAhead& ahead, std::uint64_t offset, std::size_t length) {
  if (ahead.rangeCount == kMostRangesAhead || offset >= ahead.size) {
    return;
  }
  const std::size_t at = ahead.rangeCount == 0 ? 0
                                               : ahead.ranges[ahead.rangeCount - 1].at +
                                                     ahead.ranges[ahead.rangeCount - 1].length;
  length = static_cast<std::size_t>(
      std::min<std::uint64_t>({length, ahead.size - offset, ahead.bytes.size() - at}));
  std::size_t got = 0;
  while (got < length) {
    const ssize_t count = ::pread(ahead.descriptor, ahead.bytes.data() + at + got, length - got,
                                  static_cast<off_t>(offset + got));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return;
    }
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  ahead.ranges[ahead.rangeCount++] = FileBytesAhead::Range{offset, got, at};
}

// Reads the streamed range through, a piece at a time, into the plan's takePiece.
void StreamRange(FileBytesAhead& ahead, const PlannedRange& range) {
  thread_local std::vector<std::uint8_t> piece;  // one piece's room per thread, kept
  piece.resize(kStreamPieceBytes);
  const std::uint64_t end = std::min(ahead.size, range.offset + range.length);
  for (std::uint64_t offset = range.offset; offset < end && ahead.streamError == 0;) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kStreamPieceBytes, end - offset));
    std::size_t got = 0;
    if (!ReadFileAheadAt(ahead, offset, piece.data(), length, got)) {
      ahead.streamError = errno;
      break;
    }
    if (got == 0) {
      break;  // the file ends before its size said
    }
    gWalk.settings.plan->takePiece(ahead, offset, std::span(piece.data(), got), ahead.streamResult);
    ahead.streamedBytes += got;
    offset += got;
  }
}

// The reads of an open file ahead, as the walk's plan asks for them.
void ReadFileAhead(FileBytesAhead& ahead, std::string_view name) {
  const ReadPlan& plan = *gWalk.settings.plan;
  PlannedRange range;
  for (int asked = 0; asked < kMostRangesAhead && plan.nextRange(name, ahead, range); ++asked) {
    if (range.streamed) {
      if (plan.takePiece != nullptr) {
        StreamRange(ahead, range);
      }
      continue;
    }
    const int before = ahead.rangeCount;
    ReadHeldRange(ahead, range.offset,
                  static_cast<std::size_t>(std::min<std::uint64_t>(range.length, kBytesAheadRoom)));
    if (ahead.rangeCount == before || ahead.ranges[before].length == 0) {
      break;
    }
  }
}

std::mutex gHookMutex;

// Entries passed over because they were no longer what their directory said, over the process.
std::atomic<std::uint64_t> gChangedEntries{0};

void CountChangedEntry() { gChangedEntries.fetch_add(1, std::memory_order_relaxed); }

// True when the status shows another kind of entry than the directory's type said (a type of
// DT_UNKNOWN or DT_LNK tells nothing to compare).
bool TypeChanged(unsigned char type, const struct stat& info) {
  return type != DT_UNKNOWN && type != DT_LNK && IFTODT(info.st_mode) != type;
}

// The errors of opening an entry as a file that say it is no longer the file its directory
// listed: gone, a link where the directory said file (O_NOFOLLOW), a socket or a device
// without its driver, or not a regular file once open (EINVAL, as OpenForReading says).
bool IsChangedEntryError(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO ||
         error == ENODEV || error == EINVAL;
}

// Opens the entry name of the directory open as directoryDescriptor for reading: without
// blocking (a FIFO opens at once), without following a link where its directory listed a
// plain file, and refused with EINVAL once open when it is no regular file. The descriptor,
// its status in info; or minus the errno.
int OpenEntryFile(int directoryDescriptor, const char* name, unsigned char type,
                  struct stat& info) {
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (type == DT_REG ? O_NOFOLLOW : 0);
  int descriptor = -1;
  do {
    descriptor = ::openat(directoryDescriptor, name, flags);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return -errno;
  }
  int error = 0;
  if (::fstat(descriptor, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  }
  if (error != 0) {
    ::close(descriptor);
    return -error;
  }
  return descriptor;
}

void RunBeforeOpenHook(const DirectoryWork& directory, const char* name) {
  if (gBeforeOpenHook != nullptr) {
    const std::lock_guard<std::mutex> lock(gHookMutex);
    gBeforeOpenHook(directory.nativePath + name);
  }
}

// Opens a content file and reads it ahead. withStatus: the entry's status is known already
// (a link, or a name of unknown type); else it is taken from the opened file, or, when the
// file cannot be opened, from its name, so that the walk meets the failure itself.
void OpenAhead(DirectoryWork& directory, EntryWork& entry, FileBytesAhead& ahead, bool withStatus) {
  const char* name = directory.names.data() + entry.nameAt;
  CloseDescriptor(ahead.descriptor);  // the slot's entry before, which the walk has passed
  ahead.descriptor = -1;
  ahead.openError = 0;
  ahead.size = 0;
  ahead.rangeCount = 0;
  ahead.streamedBytes = 0;
  ahead.streamError = 0;
  ahead.jobDone = false;
  RunBeforeOpenHook(directory, name);
  struct stat info {};
  const int descriptor = OpenEntryFile(directory.descriptor, name, entry.type, info);
  if (descriptor < 0) {
    ahead.openError = -descriptor;
    // No longer the file its directory listed (gone, or now a link, FIFO, socket, device or
    // directory): the walk is given the entry all the same, and its opening (OpenWalkEntry)
    // passes it over as a file that is gone; any other failure the walk meets again itself.
    if (!withStatus) {
      // The directory listed a plain file, and one it stays for the walk, which opens it
      // again and so meets the failure (or, when it passed, reads it) itself.
      bool followed = false;
      if (StatusOf(directory.descriptor, name, info, followed) == 0) {
        TakeStatus(entry, info, AttributesFromStatus(info, followed, name));
      }
      entry.attributes &= ~(kAttributeSystem | kAttributeDirectory);
    }
    return;
  }
  if (!withStatus) {
    TakeStatus(entry, info, AttributesFromStatus(info, true, name));
  }
  ahead.descriptor = descriptor;
  ahead.size = static_cast<std::uint64_t>(info.st_size);
  ReadFileAhead(ahead, std::string_view(name, entry.nameLength));
  if (gWalk.threaded && gWalk.settings.fileJob != nullptr) {
    gWalk.settings.fileJob(ahead, std::string_view(name, entry.nameLength), ahead.jobResult);
    ahead.jobDone = true;
  }
}

void RunEntryJob(DirectoryWork& directory, EntryWork& entry, FileBytesAhead* ahead) {
  const char* name = directory.names.data() + entry.nameAt;
  if (entry.wantsContents && entry.type == DT_REG) {
    OpenAhead(directory, entry, *ahead, false);
    return;
  }
  struct stat info {};
  bool followed = false;
  if (const int error = StatusOf(directory.descriptor, name, info, followed); error != 0) {
    entry.gone = true;
    if (IsGoneError(error)) {
      CountChangedEntry();  // gone since the directory was read
    } else {
      entry.statusError = error;  // the walk makes it the fatal report when it gets there
    }
    return;
  }
  const std::uint32_t attributes = AttributesFromStatus(info, followed, name);
  if (!AdmitsAttributes(attributes, directory.allowed) ||
      (directory.directoriesOnly && (attributes & kAttributeDirectory) == 0)) {
    entry.gone = true;
    if (followed && TypeChanged(entry.type, info)) {
      CountChangedEntry();
    }
    return;
  }
  TakeStatus(entry, info, attributes);
  if (const int error = LinkStateOf(directory.descriptor, name, entry.type, entry.linked);
      error != 0) {
    entry.gone = true;
    if (IsGoneError(error)) {
      CountChangedEntry();
    } else {
      entry.statusError = error;
    }
    return;
  }
  if (entry.wantsContents && S_ISREG(info.st_mode)) {
    OpenAhead(directory, entry, *ahead, true);
  }
}

// ---- scheduling ------------------------------------------------------------------------------

struct Job {
  DirectoryWork* directory = nullptr;
  EntryWork* entry = nullptr;  // nullptr: read the directory
  FileBytesAhead* ahead = nullptr;
};

constexpr int kMostJobsTaken = 8;  // entry jobs one reader starts at once
// A reader whose entry jobs have taken less than this on average (kept over about the last
// eight) finds the files in memory, the page cache, not on a disk or a network. A job that waits
// for a disk takes 50 microseconds or more here, one served from memory a few.
constexpr std::chrono::nanoseconds kFastJob{25'000};
constexpr std::chrono::nanoseconds kFirstJobTimeGuess{1'000'000};

// An entry's state, read and written atomically everywhere (the walk reads it without the lock).
State StateOf(State& state) {
  return std::atomic_ref<State>(state).load(std::memory_order_acquire);
}

bool IsDone(State& state) { return StateOf(state) == State::kDone; }

void MarkDone(State& state) {
  std::atomic_ref<State>(state).store(State::kDone, std::memory_order_seq_cst);
  if (gWalk.awaited.load(std::memory_order_seq_cst) == &state) {
    // Taken and given back, so the walk is either before its check or waiting.
    { std::lock_guard<std::mutex> lock(gWalk.mutex); }
    gWalk.resultReady.notify_one();
  }
}

// Moves the cursor over directories whose entries have all been started (the lock held).
void AdvanceCursor() {
  if (gWalk.cursorDirectory < gWalk.firstNumber) {
    gWalk.cursorDirectory = gWalk.firstNumber;
    gWalk.cursorEntry = 0;
  }
  const std::uint64_t end = gWalk.firstNumber + gWalk.queue.size();
  while (gWalk.cursorDirectory < end) {
    DirectoryWork& directory = Directory(gWalk.cursorDirectory);
    if (directory.state != State::kDone || gWalk.cursorEntry < directory.entries.size()) {
      return;
    }
    ++gWalk.cursorDirectory;
    gWalk.cursorEntry = 0;
  }
}

// Starts the entry at the cursor (the lock held); a content file gets the slot of its number.
Job StartEntryAtCursor() {
  DirectoryWork& directory = Directory(gWalk.cursorDirectory);
  EntryWork& entry = directory.entries[gWalk.cursorEntry];
  Job job{&directory, &entry, nullptr};
  // The slot rule: the entry slotCount before this one, whose slot this is, was given to the
  // walk at least two entries ago, so the walk holds its file no more.
  assert(gWalk.started < gWalk.given.load(std::memory_order_acquire) + gWalk.settings.window);
  if (entry.wantsContents) {
    entry.slot = static_cast<int>(gWalk.started % gWalk.slotCount);
    job.ahead = &gWalk.slots[static_cast<std::size_t>(entry.slot)];
  }
  std::atomic_ref<State>(entry.state).store(State::kRunning, std::memory_order_relaxed);
  ++gWalk.cursorEntry;
  ++gWalk.started;
  return job;
}

// True when the entry at the cursor may start: its directory read, within the window.
bool EntryMayStart() {
  AdvanceCursor();
  return gWalk.cursorDirectory < gWalk.firstNumber + gWalk.queue.size() &&
         Directory(gWalk.cursorDirectory).state == State::kDone &&
         gWalk.started < gWalk.given.load(std::memory_order_acquire) + gWalk.settings.window;
}

// The most directories held open at once, from the one the walk takes on: twice those read
// ahead of the entries being started, so that directories without entries to start, which
// the start of entries passes at once, do not each hold a descriptor without bound.
std::uint64_t HeldDirectoriesMost(const WalkAheadSettings& settings) {
  return 2 * static_cast<std::uint64_t>(settings.directoriesAhead) + 1;
}

// True when the next queued directory may be read (the lock held): up to directoriesAhead
// beyond the one whose entries are being started, within the directories held open.
bool DirectoryMayBeRead() {
  return gWalk.readNext < gWalk.firstNumber + gWalk.queue.size() &&
         gWalk.readNext <= gWalk.cursorDirectory + gWalk.settings.directoriesAhead &&
         gWalk.readNext < gWalk.firstNumber + HeldDirectoriesMost(gWalk.settings);
}

// The earliest jobs that may start (the lock held): a directory to read (DirectoryMayBeRead);
// else a few entries: a run of kMostJobsTaken where the reader's jobs have been fast, else more
// when more of the window is free, so that readers take the lock less often on a fast disk
// and all take a share on a slow one. Their number, 0 when none may start.
int PickJobs(std::array<Job, kMostJobsTaken>& jobs, bool fastJobs) {
  AdvanceCursor();
  // Entries read ahead wait in memory: a few windows' worth at most, whatever their directories.
  const bool roomForEntries =
      gWalk.entriesRead < gWalk.started + kWindowsOfEntriesRead * gWalk.settings.window;
  if (roomForEntries && DirectoryMayBeRead()) {
    DirectoryWork& directory = Directory(gWalk.readNext++);
    directory.state = State::kRunning;
    jobs[0] = Job{&directory, nullptr, nullptr};
    return 1;
  }
  const std::uint64_t room =
      gWalk.given.load(std::memory_order_acquire) + gWalk.settings.window - gWalk.started;
  // Jobs that take a few microseconds (a warm cache) go in runs: one taking of the lock per
  // run, where 32 readers sharing out the window took it for each job. Slow ones (a disk's or
  // a network's) are shared out among the readers, so that all of them keep requests in flight.
  const auto wanted =
      fastJobs ? kMostJobsTaken
               : static_cast<int>(std::clamp<std::uint64_t>(
                     room / static_cast<std::uint64_t>(gWalk.readerCount), 1, kMostJobsTaken));
  int count = 0;
  while (count < wanted && EntryMayStart()) {
    jobs[static_cast<std::size_t>(count++)] = StartEntryAtCursor();
  }
  return count;
}

void RunJob(const Job& job) {
  if (job.entry == nullptr) {
    ReadDirectory(*job.directory);
  } else {
    RunEntryJob(*job.directory, *job.entry, job.ahead);
  }
}

void FinishDirectory(DirectoryWork& directory) {
  {
    std::lock_guard<std::mutex> lock(gWalk.mutex);
    directory.state = State::kDone;
    gWalk.entriesRead += directory.entries.size();
  }
  if (gWalk.idleReaders.load() > 0) {
    gWalk.workReady.notify_one();  // its entries can start
  }
  if (gWalk.awaited.load() == &directory.state) {
    gWalk.resultReady.notify_one();
  }
}

void ReaderLoop() {
  std::array<Job, kMostJobsTaken> jobs{};
  // The time of this reader's entry jobs, averaged over about the last eight.
  std::chrono::nanoseconds jobTime = kFirstJobTimeGuess;
  std::unique_lock<std::mutex> lock(gWalk.mutex);
  for (;;) {
    if (gWalk.stopping) {
      // No reader takes a job any more; the slots are closed once those running are done
      // with them.
      gWalk.workReady.wait(lock, [] { return gWalk.busyReaders == 0; });
      lock.unlock();
      // The descriptors still open are closed by the readers together: on a network file
      // system each close waits for the server.
      for (std::size_t slot = gWalk.closingNext.fetch_add(1); slot < gWalk.slotCount;
           slot = gWalk.closingNext.fetch_add(1)) {
        CloseDescriptor(gWalk.slots[slot].descriptor);
        gWalk.slots[slot].descriptor = -1;
      }
      return;
    }
    const int count = PickJobs(jobs, jobTime < kFastJob);
    if (count == 0) {
      gWalk.idleReaders.fetch_add(1);
      gWalk.workReady.wait(lock);
      gWalk.idleReaders.fetch_sub(1);
      continue;
    }
    // More work waiting: one more reader wakes (and wakes the next in turn).
    const bool more = gWalk.idleReaders.load() > 0 && (DirectoryMayBeRead() || EntryMayStart());
    ++gWalk.busyReaders;
    lock.unlock();
    if (more) {
      gWalk.workReady.notify_one();
    }
    auto jobStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      const Job& job = jobs[static_cast<std::size_t>(i)];
      RunJob(job);
      if (job.entry == nullptr) {
        FinishDirectory(*job.directory);
        continue;
      }
      MarkDone(job.entry->state);
      const auto jobEnd = std::chrono::steady_clock::now();
      jobTime +=
          (std::chrono::duration_cast<std::chrono::nanoseconds>(jobEnd - jobStart) - jobTime) / 8;
      jobStart = jobEnd;
    }
    lock.lock();
    if (--gWalk.busyReaders == 0 && gWalk.stopping) {
      gWalk.workReady.notify_all();  // the readers waiting to close the slots
    }
  }
}

// Wakes a reader when the walk has moved the window on by half of it (the reader wakes the
// next while work waits). On a warm cache the readers fill the window at once and sleep, and
// each waking costs the walk a system call and the woken processor an interrupt: waking them
// at every eighth of the window took about a tenth of a warm run (bench/README.md).
void WakeReadersForWindow() {
  const std::uint64_t given = gWalk.given.load(std::memory_order_acquire);
  if (gWalk.threaded && gWalk.idleReaders.load() > 0 &&
      given - gWalk.givenAtLastCall >= std::max<std::size_t>(1, gWalk.settings.window / 2)) {
    gWalk.givenAtLastCall = given;
    { std::lock_guard<std::mutex> lock(gWalk.mutex); }
    gWalk.workReady.notify_one();
  }
}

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

// Starts one more reader (the lock held); false when the host gives no thread (a limit on
// tasks): the walk then goes on with the readers it has, and asks for no more.
bool StartReader() {
  try {
    gWalk.readers.emplace_back(ReaderLoop);
  } catch (const std::system_error&) {
    gWalk.settings.readers = gWalk.readerCount;
    return false;
  }
  gWalk.readerCount += 1;
  return true;
}

// The walk is about to wait for a reader: one more reader starts, up to the most allowed, so
// that the readers become as many as the disk or the network keeps busy (the lock held).
void AddReaderForWaiting() {
  if (gWalk.threaded && gWalk.readerCount < gWalk.settings.readers) {
    StartReader();
  }
}

// Waits until state is kDone; the lock is not held on entry or on return. Only the reader that
// finishes this entry wakes the walk (not each that finishes one while the walk waits).
void WaitUntilDone(State& state) {
  if (IsDone(state)) {
    return;
  }
  std::unique_lock<std::mutex> lock(gWalk.mutex);
  if (!IsDone(state)) {
    AddReaderForWaiting();
  }
  gWalk.awaited.store(&state);
  while (!IsDone(state)) {
    gWalk.resultReady.wait(lock);
  }
  gWalk.awaited.store(nullptr);
}

// Descriptors a walk with readers may hold at once: a file's in each slot (when files are read
// ahead), a directory's for each directory held open, and one more for each of those while
// its path is opened a stretch at a time.
std::size_t DescriptorsHeldMost(const WalkAheadSettings& settings) {
  const std::size_t files = settings.plan == nullptr ? 0 : settings.window + 2;
  return files + 2 * static_cast<std::size_t>(HeldDirectoriesMost(settings));
}

// Makes the window and the directories read ahead small enough for what the descriptor limit
// leaves the walk, halving the larger of them (a directory held weighs about four entries);
// false when not even a window of one entry fits.
bool FitDescriptorLimit(WalkAheadSettings& settings) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return true;
  }
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t room = most - std::min(kReservedDescriptors, most / 2);
  while (DescriptorsHeldMost(settings) > room) {
    if (settings.directoriesAhead > 0 &&
        (4 * settings.directoriesAhead >= settings.window || settings.window == 1)) {
      settings.directoriesAhead /= 2;
    } else if (settings.window > 1) {
      settings.window /= 2;
    } else {
      return false;
    }
  }
  return true;
}

// Grows the process's descriptor table, while the walk is still the only thread, to hold every
// descriptor the walk may hold besides the program's own: one descriptor is duplicated to the
// highest number needed and closed again (the kernel keeps the table it grew). Grown later,
// with readers running, the table would be replaced under them: the kernel then waits for an
// RCU grace period (15 to 30 ms here) while each thread that opens a file waits for it. A
// parent with only the standard descriptors open (sh -c, make, xargs, cron) leaves a table of
// 64 slots, fewer than a window of files and the directories held. Nothing happens when the
// table is large enough already, or when no descriptor can be duplicated.
void SizeDescriptorTable(const WalkAheadSettings& settings) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0) {
    return;
  }
  std::size_t highest = kReservedDescriptors + DescriptorsHeldMost(settings);
  if (limit.rlim_cur != RLIM_INFINITY) {
    highest = std::min(highest, static_cast<std::size_t>(limit.rlim_cur) - 1);
  }
  for (int from = 0; from <= 2; ++from) {
    const int copy = ::fcntl(from, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (copy >= 0) {
      ::close(copy);
      return;
    }
    if (errno != EBADF) {
      return;  // EMFILE: the limit is lower than it said; EINVAL: above the most allowed
    }
  }
  // None of the standard descriptors is open.
  const int probe = ::open("/", O_PATH | O_CLOEXEC);
  if (probe >= 0) {
    const int copy = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (copy >= 0) {
      ::close(copy);
    }
    ::close(probe);
  }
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

}  // namespace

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

namespace {

// The range that holds the bytes from offset to end (not past the file's size); nullptr for none.
const FileBytesAhead::Range* RangeHolding(const FileBytesAhead& ahead, std::uint64_t offset,
                                          std::uint64_t end) {
  for (int i = 0; i < ahead.rangeCount; ++i) {
    const FileBytesAhead::Range& range = ahead.ranges[i];
    if (offset >= range.offset && end <= range.offset + range.length) {
      return &range;
    }
  }
  return nullptr;
}

}  // namespace

bool HoldsAhead(const FileBytesAhead& ahead, std::uint64_t offset, std::size_t size) {
  return offset >= ahead.size ||
         RangeHolding(ahead, offset, std::min<std::uint64_t>(offset + size, ahead.size)) != nullptr;
}

bool ReadFromAhead(const FileBytesAhead& ahead, std::uint64_t offset, void* buffer,
                   std::size_t size, std::size_t& bytesRead) {
  if (offset >= ahead.size) {
    bytesRead = 0;
    return true;
  }
  const std::uint64_t end = std::min<std::uint64_t>(offset + size, ahead.size);
  const FileBytesAhead::Range* range = RangeHolding(ahead, offset, end);
  if (range == nullptr) {
    return false;
  }
  bytesRead = static_cast<std::size_t>(end - offset);
  if (bytesRead != 0) {  // an empty read may come with no buffer at all
    std::memcpy(buffer, ahead.bytes.data() + range->at + (offset - range->offset), bytesRead);
  }
  return true;
}

bool ReadFileAheadAt(const FileBytesAhead& ahead, std::uint64_t offset, void* buffer,
                     std::size_t size, std::size_t& bytesRead) {
  if (ReadFromAhead(ahead, offset, buffer, size, bytesRead)) {
    return true;
  }
  bytesRead = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (bytesRead < size) {
    const ssize_t count = ::pread(ahead.descriptor, bytes + bytesRead, size - bytesRead,
                                  static_cast<off_t>(offset + bytesRead));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    bytesRead += static_cast<std::size_t>(count);
  }
  return true;
}

void ReleaseWalkFile(FileHandle& file) {
  // The slot's descriptor is closed when its slot is taken again, or when the walk stops.
  file.ahead = nullptr;
  file.descriptor = -1;
}

std::uint64_t ChangedWalkEntries() { return gChangedEntries.load(std::memory_order_relaxed); }

void SetBeforeWalkOpenHookForTest(void (*hook)(const std::string& nativePath)) {
  gBeforeOpenHook = hook;
}

}  // namespace platform
