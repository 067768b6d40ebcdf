// The read-ahead's file jobs over POSIX: a file the plan wants opened ahead (openat, fstat), the
// plan's ranges read into its slot or streamed through the plan, and the walk's reads served
// from the slot.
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
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/exit.h"
#include "platform/posix/search_entries.h"
#include "platform/posix/walk_ahead_state_posix.h"
#include "platform/walk_ahead.h"

namespace platform::walk_posix {

// Reads size bytes at offset of descriptor into bytes, over short counts and EINTR; got is what
// was read (fewer only at the file's end). False when a read fails (errno tells why).
bool PreadAll(int descriptor, std::uint8_t* bytes, std::size_t size, std::uint64_t offset,
              std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t count =
        ::pread(descriptor, bytes + got, size - got, static_cast<off_t>(offset + got));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  return true;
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
  if (!PreadAll(ahead.descriptor, ahead.bytes.data() + at, length, offset, got)) {
    return;
  }
  ahead.ranges[ahead.rangeCount++] = FileBytesAhead::Range{offset, got, at};
}

// Reads the streamed range through, a piece at a time, into the plan's takePiece.
void StreamRange(const ReadPlan& plan, FileBytesAhead& ahead, const PlannedRange& range) {
  thread_local std::vector<std::uint8_t> piece;  // one piece's room per thread, kept
  piece.resize(kStreamPieceBytes);
  const std::uint64_t end = std::min(ahead.size, range.offset + range.length);
  if (end > range.offset) {
    ahead.streamBytes.fetch_add(end - range.offset, std::memory_order_relaxed);
  }
  for (std::uint64_t offset = range.offset; offset < end && ahead.streamError == 0;) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kStreamPieceBytes, end - offset));
    std::size_t got = 0;
    if (!ReadFromAhead(ahead, offset, piece.data(), length, got) &&
        !PreadAll(ahead.descriptor, piece.data(), length, offset, got)) {
      ahead.streamError = errno;
      break;
    }
    if (got == 0) {
      break;  // the file ends before its size said
    }
    plan.takePiece(ahead, offset, std::span(piece.data(), got), ahead.streamResult);
    ahead.streamedBytes.fetch_add(got, std::memory_order_relaxed);
    offset += got;
  }
}

// The reads of an open file ahead, as the walk's plan asks for them.
void ReadFileAhead(const ReadPlan& plan, FileBytesAhead& ahead, std::string_view name) {
  PlannedRange range;
  for (int asked = 0; asked < kMostRangesAhead && plan.nextRange(name, ahead, range); ++asked) {
    if (range.streamed) {
      if (plan.takePiece != nullptr) {
        StreamRange(plan, ahead, range);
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
void OpenAhead(const Walk& walk, DirectoryWork& directory, EntryWork& entry, FileBytesAhead& ahead,
               bool withStatus) {
  const char* name = directory.names.data() + entry.nameAt;
  CloseDescriptor(ahead.descriptor);  // the slot's entry before, which the walk has passed
  ahead.descriptor = -1;
  ahead.openError = 0;
  ahead.size = 0;
  ahead.rangeCount = 0;
  ahead.streamedBytes.store(0, std::memory_order_relaxed);
  ahead.streamBytes.store(0, std::memory_order_relaxed);
  ahead.streamError = 0;
  ahead.jobDone = false;
  RunBeforeOpenHook(directory, name);
  struct stat info {};
  const int descriptor = OpenEntryFile(directory.descriptor, name, entry.type, info);
  if (descriptor < 0) {
    ahead.openError = -descriptor;
    // No longer the file its directory listed (gone, or now a link, FIFO, socket, device or
    // directory): the walk is given the entry all the same, and its opening (OpenEntry)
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
  try {
    ReadFileAhead(*walk.settings.plan, ahead, std::string_view(name, entry.nameLength));
    if (walk.threaded && walk.settings.fileJob != nullptr) {
      walk.settings.fileJob(ahead, std::string_view(name, entry.nameLength), ahead.jobResult);
      ahead.jobDone = true;
    }
  } catch (const std::bad_alloc&) {
    // A reader that cannot have the memory of a file's jobs gives them back: the walk finds no
    // result and does them itself, as with one reader (and, short of memory too, reports it).
    ahead.jobResult.reset();
    ahead.streamResult.reset();
    ahead.jobDone = false;
  }
}

}  // namespace platform::walk_posix

namespace platform {

using namespace walk_posix;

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

bool ViewAhead(const FileBytesAhead& ahead, std::uint64_t offset, std::size_t size,
               std::span<const std::uint8_t>& bytes) {
  if (offset >= ahead.size) {
    bytes = {};
    return true;
  }
  const std::uint64_t end = std::min<std::uint64_t>(offset + size, ahead.size);
  const FileBytesAhead::Range* range = RangeHolding(ahead, offset, end);
  if (range == nullptr) {
    return false;
  }
  bytes = std::span(ahead.bytes.data() + range->at + (offset - range->offset),
                    static_cast<std::size_t>(end - offset));
  return true;
}

bool ReadFromAhead(const FileBytesAhead& ahead, std::uint64_t offset, void* buffer,
                   std::size_t size, std::size_t& bytesRead) {
  std::span<const std::uint8_t> bytes;
  if (!ViewAhead(ahead, offset, size, bytes)) {
    return false;
  }
  bytesRead = bytes.size();
  if (bytesRead != 0) {  // an empty read may come with no buffer at all
    std::memcpy(buffer, bytes.data(), bytesRead);
  }
  return true;
}

FileHandle HandleOnBytesAhead(const FileBytesAhead& ahead) {
  FileHandle file;
  file.descriptor = ahead.descriptor;
  file.ahead = &ahead;
  return file;
}

void ReleaseWalkFile(FileHandle& file) {
  // The slot's descriptor is closed when its slot is taken again, or when the walk stops.
  file.ahead = nullptr;
  file.descriptor = -1;
}

void SetBeforeWalkOpenHookForTest(void (*hook)(const std::string& nativePath)) {
  gBeforeOpenHook = hook;
}

}  // namespace platform
