// The read-ahead's directory jobs over POSIX: a directory read (open, getdents64, sorted by
// native bytes) into its entries, and the status job of an entry (fstatat), with the rules of an
// entry no longer what its directory said.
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

// Gives a sorted entry its display form (behind the native names, unless the same bytes) and
// tells whether the plan wants its contents.
void NameEntry(const Walk& walk, DirectoryWork& directory, EntryWork& entry) {
  const std::string_view native(directory.names.data() + entry.nameAt, entry.nameLength);
  entry.wantsContents =
      !directory.directoriesOnly && entry.type != DT_DIR && WantsContents(walk, native);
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

// Reads the directory into its entries, as a search keeps them: "." and ".." and what the
// search passes over unasked left out, the rest in byte order of the native names.
void ReadDirectory(const Walk& walk, DirectoryWork& directory) {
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
    NameEntry(walk, directory, entry);
  }
}

void TakeStatus(EntryWork& entry, const struct stat& info, std::uint32_t attributes) {
  entry.attributes = attributes;
  entry.writeTimeSeconds = info.st_mtime < 0 ? 0 : static_cast<std::uint64_t>(info.st_mtime);
  entry.size = static_cast<std::uint64_t>(info.st_size);
  entry.device = static_cast<std::uint64_t>(info.st_dev);
  entry.inode = static_cast<std::uint64_t>(info.st_ino);
}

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

void RunEntryJob(const Walk& walk, DirectoryWork& directory, EntryWork& entry,
                 FileBytesAhead* ahead) {
  const char* name = directory.names.data() + entry.nameAt;
  if (entry.wantsContents && entry.type == DT_REG) {
    OpenAhead(walk, directory, entry, *ahead, false);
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
    OpenAhead(walk, directory, entry, *ahead, true);
  }
}

}  // namespace platform::walk_posix

namespace platform {

using namespace walk_posix;

std::uint64_t ChangedWalkEntries() { return gChangedEntries.load(std::memory_order_relaxed); }

}  // namespace platform
