// The read-ahead's reader threads over POSIX: the jobs started strictly in the walk's order
// within the window, a few at a time by the reader that asks first; the waking of readers and
// of the walk; the walk's wait for a job a reader is doing.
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
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/exit.h"
#include "platform/posix/search_entries.h"
#include "platform/posix/walk_ahead_state_posix.h"
#include "platform/walk_ahead.h"

namespace platform::walk_posix {

// A reader whose entry jobs have taken less than this on average (kept over about the last
// eight) finds the files in memory, the page cache, not on a disk or a network. A job that waits
// for a disk takes 50 microseconds or more here, one served from memory a few.
constexpr std::chrono::nanoseconds kFastJob{25'000};
constexpr std::chrono::nanoseconds kFirstJobTimeGuess{1'000'000};
// A wait of the walk longer than this starts one more reader (AwaitDone): twice a fast job, since
// the walk waits for what a reader has begun, and a directory's reading takes a few fast jobs.
constexpr std::chrono::nanoseconds kWaitForAnotherReader{2 * kFastJob};
// A wait longer than this besides starts half as many readers again: a request to a disk or
// network that takes this long keeps the readers there, where a busy machine's scheduler
// delays a reader for less.
constexpr std::chrono::nanoseconds kWaitForManyReaders{3'000'000};

// An entry's state, read and written atomically everywhere (the walk reads it without the lock).
State StateOf(State& state) {
  return std::atomic_ref<State>(state).load(std::memory_order_acquire);
}

bool IsDone(State& state) { return StateOf(state) == State::kDone; }

void MarkDone(Walk& walk, State& state) {
  std::atomic_ref<State>(state).store(State::kDone, std::memory_order_seq_cst);
  if (walk.awaited.load(std::memory_order_seq_cst) == &state) {
    // Taken and given back, so the walk is either before its check or waiting.
    { std::lock_guard<std::mutex> lock(walk.mutex); }
    walk.resultReady.notify_one();
  }
}

// Moves the cursor over directories whose entries have all been started (the lock held).
void AdvanceCursor(Walk& walk) {
  if (walk.cursorDirectory < walk.firstNumber) {
    walk.cursorDirectory = walk.firstNumber;
    walk.cursorEntry = 0;
  }
  const std::uint64_t end = walk.firstNumber + walk.queue.size();
  while (walk.cursorDirectory < end) {
    DirectoryWork& directory = Directory(walk, walk.cursorDirectory);
    if (directory.state != State::kDone || walk.cursorEntry < directory.entries.size()) {
      return;
    }
    ++walk.cursorDirectory;
    walk.cursorEntry = 0;
  }
}

// Starts the entry at the cursor (the lock held); a content file gets the slot of its number.
Job StartEntryAtCursor(Walk& walk) {
  DirectoryWork& directory = Directory(walk, walk.cursorDirectory);
  EntryWork& entry = directory.entries[walk.cursorEntry];
  Job job{&directory, &entry, nullptr};
  // The slot rule: the entry slotCount before this one, whose slot this is, was given to the
  // walk at least two entries ago, so the walk holds its file no more.
  assert(walk.started < walk.given.load(std::memory_order_acquire) + walk.settings.window);
  if (entry.wantsContents) {
    entry.slot = static_cast<int>(walk.started % walk.slotCount);
    job.ahead = &walk.slots[static_cast<std::size_t>(entry.slot)];
    // What a wait for this entry shows starts from nothing, not from the slot's file before.
    job.ahead->streamedBytes.store(0, std::memory_order_relaxed);
    job.ahead->streamBytes.store(0, std::memory_order_relaxed);
  }
  std::atomic_ref<State>(entry.state).store(State::kRunning, std::memory_order_relaxed);
  ++walk.cursorEntry;
  ++walk.started;
  return job;
}

// True when the entry at the cursor may start: its directory read, within the window.
bool EntryMayStart(Walk& walk) {
  AdvanceCursor(walk);
  return walk.cursorDirectory < walk.firstNumber + walk.queue.size() &&
         Directory(walk, walk.cursorDirectory).state == State::kDone &&
         walk.started < walk.given.load(std::memory_order_acquire) + walk.settings.window;
}

// The most directories held open at once, from the one the walk takes on: twice those read
// ahead of the entries being started, so that directories without entries to start, which
// the start of entries passes at once, do not each hold a descriptor without bound.
std::uint64_t HeldDirectoriesMost(const WalkAheadSettings& settings) {
  return 2 * static_cast<std::uint64_t>(settings.directoriesAhead) + 1;
}

// True when the next queued directory may be read (the lock held): up to directoriesAhead
// beyond the one whose entries are being started, within the directories held open.
bool DirectoryMayBeRead(const Walk& walk) {
  return walk.readNext < walk.firstNumber + walk.queue.size() &&
         walk.readNext <= walk.cursorDirectory + walk.settings.directoriesAhead &&
         walk.readNext < walk.firstNumber + HeldDirectoriesMost(walk.settings);
}

// The earliest jobs that may start (the lock held): a directory to read (DirectoryMayBeRead);
// else a few entries: a run of kMostJobsTaken where the reader's jobs have been fast, else more
// when more of the window is free, so that readers take the lock less often on a fast disk
// and all take a share on a slow one. Their number, 0 when none may start.
int PickJobs(Walk& walk, std::array<Job, kMostJobsTaken>& jobs, bool fastJobs) {
  AdvanceCursor(walk);
  // Entries read ahead wait in memory: a few windows' worth at most, whatever their directories.
  const bool roomForEntries =
      walk.entriesRead < walk.started + kWindowsOfEntriesRead * walk.settings.window;
  if (roomForEntries && DirectoryMayBeRead(walk)) {
    DirectoryWork& directory = Directory(walk, walk.readNext++);
    directory.state = State::kRunning;
    jobs[0] = Job{&directory, nullptr, nullptr};
    return 1;
  }
  const std::uint64_t room =
      walk.given.load(std::memory_order_acquire) + walk.settings.window - walk.started;
  // Jobs that take a few microseconds (a warm cache) go in runs: one taking of the lock per
  // run, where 32 readers sharing out the window took it for each job. Slow ones (a disk's or
  // a network's) are shared out among the readers, so that all of them keep requests in flight.
  const auto wanted = fastJobs ? kMostJobsTaken
                               : static_cast<int>(std::clamp<std::uint64_t>(
                                     room / static_cast<std::uint64_t>(
                                                std::min(walk.readerCount, walk.settings.readers)),
                                     1, kMostJobsTaken));
  int count = 0;
  while (count < wanted && EntryMayStart(walk)) {
    jobs[static_cast<std::size_t>(count++)] = StartEntryAtCursor(walk);
  }
  return count;
}

void RunJob(const Walk& walk, const Job& job) {
  if (job.entry == nullptr) {
    ReadDirectory(walk, *job.directory);
  } else {
    RunEntryJob(walk, *job.directory, *job.entry, job.ahead);
  }
}

// RunJob, by a reader or by the walk: a job that cannot have the memory it needs (std::bad_alloc)
// fails where the walk meets it in its order, whichever thread ran it: a directory as one whose
// reading failed, an entry as one whose status could not be read, each the fatal error report
// with its path. (A file's own jobs on a reader give the file back to the walk instead:
// OpenAhead.)
void RunJobWithinMemory(const Walk& walk, const Job& job) {
  try {
    RunJob(walk, job);
  } catch (const std::bad_alloc&) {
    if (job.entry == nullptr) {
      job.directory->status = FileStatus{ENOMEM, "read"};
    } else {
      job.entry->gone = true;
      job.entry->statusError = ENOMEM;
    }
  }
}

void FinishDirectory(Walk& walk, DirectoryWork& directory) {
  {
    std::lock_guard<std::mutex> lock(walk.mutex);
    directory.state = State::kDone;
    walk.entriesRead += directory.entries.size();
  }
  if (walk.idleReaders.load() > 0) {
    walk.workReady.notify_one();  // its entries can start
  }
  if (walk.awaited.load() == &directory.state) {
    walk.resultReady.notify_one();
  }
}

// Whether reader index takes the jobs of the walk running now (the lock held).
bool TakesJobs(const Walk& walk, int index) {
  return !walk.stopping && walk.threaded && index < walk.settings.readers;
}

void ReaderLoop(Walk& walk, int index) {
  std::array<Job, kMostJobsTaken> jobs{};
  // The time of this reader's entry jobs, averaged over about the last eight.
  std::chrono::nanoseconds jobTime = kFirstJobTimeGuess;
  std::unique_lock<std::mutex> lock(walk.mutex);
  for (;;) {
    if (!TakesJobs(walk, index)) {
      if (walk.stopping) {
        // No reader takes a job any more; the slots are closed once those running are done
        // with them.
        walk.workReady.wait(lock, [&walk] { return walk.busyReaders == 0; });
        lock.unlock();
        // The descriptors still open are closed by the readers together: on a network file
        // system each close waits for the server.
        for (std::size_t slot = walk.closingNext.fetch_add(1); slot < walk.slotCount;
             slot = walk.closingNext.fetch_add(1)) {
          CloseDescriptor(walk.slots[slot].descriptor);
          walk.slots[slot].descriptor = -1;
        }
        lock.lock();
      }
      // Parked until a later walk that wants this reader, or the WalkAhead's end.
      const std::uint64_t parkedIn = walk.walkNumber;
      ++walk.parkedReaders;
      walk.readersParked.notify_all();
      walk.unparked.wait(lock, [&walk, index, parkedIn] {
        return walk.ending || (walk.walkNumber != parkedIn && TakesJobs(walk, index));
      });
      --walk.parkedReaders;
      if (walk.ending) {
        return;
      }
      jobTime = kFirstJobTimeGuess;
      continue;
    }
    const int count = PickJobs(walk, jobs, jobTime < kFastJob);
    if (count == 0) {
      walk.idleReaders.fetch_add(1);
      walk.workReady.wait(lock);
      walk.idleReaders.fetch_sub(1);
      continue;
    }
    // More work waiting: one more reader wakes (and wakes the next in turn).
    const bool more =
        walk.idleReaders.load() > 0 && (DirectoryMayBeRead(walk) || EntryMayStart(walk));
    ++walk.busyReaders;
    lock.unlock();
    if (more) {
      walk.workReady.notify_one();
    }
    auto jobStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      const Job& job = jobs[static_cast<std::size_t>(i)];
      RunJobWithinMemory(walk, job);
      if (job.entry == nullptr) {
        FinishDirectory(walk, *job.directory);
        continue;
      }
      MarkDone(walk, job.entry->state);
      const auto jobEnd = std::chrono::steady_clock::now();
      jobTime +=
          (std::chrono::duration_cast<std::chrono::nanoseconds>(jobEnd - jobStart) - jobTime) / 8;
      jobStart = jobEnd;
    }
    lock.lock();
    if (--walk.busyReaders == 0 && walk.stopping) {
      walk.workReady.notify_all();  // the readers waiting to close the slots
    }
  }
}

// Wakes a reader when the walk has moved the window on by half of it (the reader wakes the
// next while work waits). On a warm cache the readers fill the window at once and sleep, and
// each waking costs the walk a system call and the woken processor an interrupt: waking them
// at every eighth of the window took about a tenth of a warm run (bench/README.md).
void WakeReadersForWindow(Walk& walk) {
  const std::uint64_t given = walk.given.load(std::memory_order_acquire);
  if (walk.threaded && walk.idleReaders.load() > 0 &&
      given - walk.givenAtLastCall >= std::max<std::size_t>(1, walk.settings.window / 2)) {
    walk.givenAtLastCall = given;
    { std::lock_guard<std::mutex> lock(walk.mutex); }
    walk.workReady.notify_one();
  }
}

// Starts one more reader (the lock held); false when the host gives no thread (a limit on
// tasks): the walk then goes on with the readers it has, and asks for no more.
bool StartReader(Walk& walk) {
  try {
    walk.readers.emplace_back(ReaderLoop, std::ref(walk), walk.readerCount);
  } catch (const std::system_error&) {
    walk.settings.readers = walk.readerCount;
    return false;
  } catch (const std::bad_alloc&) {
    walk.settings.readers = walk.readerCount;  // no room for one more: the same
    return false;
  }
  walk.readerCount += 1;
  return true;
}

// Waits, the lock held, until done() (state is what the walk awaits: the reader that finishes
// it wakes the walk). A wait longer than a job served from memory takes says the disk or the
// network keeps the readers waiting: one more reader then starts, and after a wait of three
// milliseconds half as many again, up to the most allowed, so that the readers become as many as
// the disk or the network keeps busy. Shorter waits (a warm page cache, where the walk is only a
// little ahead of the readers) start none: more readers than that would only take processors
// from the walk, and each start costs the walk a clone. streaming: the slot of a file awaited,
// whose streaming the settings' whileStreaming is told of while the wait lasts (the lock
// released for each call).
void AwaitDone(Walk& walk, std::unique_lock<std::mutex>& lock, const State* state,
               const std::function<bool()>& done, const FileBytesAhead* streaming) {
  walk.awaited.store(state);
  if (walk.threaded && walk.readerCount < walk.settings.readers &&
      !walk.resultReady.wait_for(lock, kWaitForAnotherReader, done)) {
    StartReader(walk);
    if (walk.readerCount < walk.settings.readers &&
        !walk.resultReady.wait_for(lock, kWaitForManyReaders, done)) {
      // Half as many again: a disk or network that keeps every reader waiting this long gets
      // the most readers after a few waits, not after a hundred.
      const int more = std::min(walk.settings.readers - walk.readerCount, walk.readerCount / 2);
      for (int i = 0; i < more && StartReader(walk); ++i) {
      }
    }
  }
  const auto told = walk.settings.whileStreaming;
  if (streaming != nullptr && told != nullptr) {
    bool shown = false;
    while (!walk.resultReady.wait_for(lock, kStreamProgressInterval, done)) {
      const std::uint64_t begun = streaming->streamBytes.load(std::memory_order_relaxed);
      if (begun == 0) {
        continue;  // not streaming (yet)
      }
      const std::uint64_t streamed = streaming->streamedBytes.load(std::memory_order_relaxed);
      lock.unlock();
      told(streamed, begun);
      shown = true;
      lock.lock();
    }
    if (shown) {
      const std::uint64_t begun = streaming->streamBytes.load(std::memory_order_relaxed);
      lock.unlock();
      told(begun, begun);
      lock.lock();
    }
  }
  walk.resultReady.wait(lock, done);
  walk.awaited.store(nullptr);
}

// Waits until the entry is kDone; the lock is not held on entry or on return. Only the reader that
// finishes this entry wakes the walk (not each that finishes one while the walk waits).
void WaitUntilDone(Walk& walk, EntryWork& entry) {
  State& state = entry.state;
  if (IsDone(state)) {
    return;
  }
  std::unique_lock<std::mutex> lock(walk.mutex);
  const FileBytesAhead* streaming =
      entry.slot >= 0 ? &walk.slots[static_cast<std::size_t>(entry.slot)] : nullptr;
  AwaitDone(
      walk, lock, &state, [&state] { return IsDone(state); }, streaming);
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

// The highest descriptor number a walk with settings may need (the program's own below the
// walk's), within the limit; 0 when the limit cannot be read.
std::size_t DescriptorTableWanted(const WalkAheadSettings& settings) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0) {
    return 0;
  }
  std::size_t highest = kReservedDescriptors + DescriptorsHeldMost(settings);
  if (limit.rlim_cur != RLIM_INFINITY) {
    highest = std::min(highest, static_cast<std::size_t>(limit.rlim_cur) - 1);
  }
  return highest;
}

// Grows the process's descriptor table, while the walk is still the only thread, to hold every
// descriptor up to highest (DescriptorTableWanted): one descriptor is duplicated to that number
// and closed again (the kernel keeps the table it grew). Grown later, with other threads alive
// (readers, even parked ones), the table would be replaced under them: the kernel then waits
// for an RCU grace period (15 to 30 ms here) while each thread that opens a file waits for it.
// A parent with only the standard descriptors open (sh -c, make, xargs, cron) leaves a table of
// 64 slots, fewer than a window of files and the directories held. Nothing happens when the
// table is large enough already, or when no descriptor can be duplicated.
void SizeDescriptorTable(std::size_t highest) {
  if (highest == 0) {
    return;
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

}  // namespace platform::walk_posix
