// The file services of platform/files.h over POSIX descriptors.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "platform/walk_ahead.h"

namespace platform {

namespace {

// Paths are opened in stretches shorter than this (the host's limit counts the final NUL).
constexpr std::size_t kPathStretchBytes = PATH_MAX - 96;
// O_DIRECTORY makes the open itself fail for anything but a directory, so no CheckRegular-like
// test is needed.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The write fault of InjectWriteFaultForTest: 0 when none is set.
int gFaultError = 0;
// Bytes that may still be written, over all handles together, before WriteBytes reports
// gFaultError. It counts only while gFaultError is not 0.
std::uint64_t gFaultBytesLeft = 0;
// The read fault of InjectReadFaultForTest: 0 when none is set.
int gReadFaultError = 0;
// The same budget for reads, spent only by reads at the descriptor's own position; positioned
// reads neither use it nor fail by it.
std::uint64_t gReadFaultBytesLeft = 0;

// Opening a FIFO or device could block or act on hardware; O_NONBLOCK keeps the open
// itself harmless, and the type is checked on the descriptor before anything else.
FileStatus CheckRegular(int descriptor, const char* operation) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    return FileStatus{errno, operation};
  }
  // S_ISREG sets no errno, so a directory, FIFO, socket or device is reported as EINVAL.
  if (!S_ISREG(info.st_mode)) {
    return FileStatus{EINVAL, operation};
  }
  return FileStatus{};
}

int OpenDirectoryByPath(const std::string& nativePath);
int OpenParentOf(const std::string& nativePath, std::string& name);

FileStatus OpenChecked(const std::string& nativePath, int flags, const char* operation,
                       FileHandle& file) {
  int descriptor = -1;
  if (nativePath.size() < kPathStretchBytes || nativePath.back() == '/') {
    descriptor = ::open(nativePath.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } else {
    // Longer than the host's limit: its directory is opened a stretch at a time.
    std::string name;
    const int parent = OpenParentOf(nativePath, name);
    if (parent < 0) {
      return FileStatus{errno, operation};
    }
    descriptor = ::openat(parent, name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    const int saved = errno;
    ::close(parent);
    errno = saved;
  }
  if (descriptor < 0) {
    return FileStatus{errno, operation};
  }
  FileStatus status = CheckRegular(descriptor, operation);
  if (status.ok() && (flags & O_ACCMODE) != O_RDONLY) {
    const int current = ::fcntl(descriptor, F_GETFL);
    if (current < 0 || ::fcntl(descriptor, F_SETFL, current & ~O_NONBLOCK) < 0) {
      status = FileStatus{errno, operation};
    }
  }
  if (!status.ok()) {
    ::close(descriptor);
    return status;
  }
  file.descriptor = descriptor;
  file.path = nativePath;
  return status;
}

// Writes all bytes, at offset when positioned, else at the current position.
FileStatus WriteBytes(FileHandle& file, bool positioned, std::uint64_t offset, const void* buffer,
                      std::size_t size) {
  const char* data = static_cast<const char*>(buffer);
  while (size > 0) {
    std::size_t chunk = size;
    // The budget shortens the chunk, so the failure falls on an exact byte. With 10 bytes left, a
    // 16-byte write first puts out 10, then finds 0 left and fails, leaving those 10 in the file.
    if (gFaultError != 0) {
      if (gFaultBytesLeft == 0) {
        return FileStatus{gFaultError, "write"};
      }
      chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, gFaultBytesLeft));
    }
    // pwrite leaves the descriptor's position alone, so positioned writes can be mixed with
    // sequential ones.
    const ssize_t written = positioned
                                ? ::pwrite(file.descriptor, data, chunk, static_cast<off_t>(offset))
                                : ::write(file.descriptor, data, chunk);
    if (written < 0) {
      // The signal came before any byte was written, so the same chunk is tried again with nothing
      // advanced.
      if (errno == EINTR) {
        continue;
      }
      return FileStatus{errno, "write"};
    }
    // The chunk is never empty here, so a result of 0 means no progress and would loop forever.
    // errno is not set in that case, so EIO stands in.
    if (written == 0) {
      return FileStatus{EIO, "write"};
    }
    const auto count = static_cast<std::size_t>(written);
    // Charged with what was really written, which may be less than the chunk.
    if (gFaultError != 0) {
      gFaultBytesLeft -= count;
    }
    data += count;
    size -= count;
    offset += count;
  }
  return FileStatus{};
}

// Reads until size bytes or the end of the file, at offset when positioned.
FileStatus ReadBytes(FileHandle& file, bool positioned, std::uint64_t offset, void* buffer,
                     std::size_t size, std::size_t& bytesRead) {
  char* data = static_cast<char*>(buffer);
  // Counted as the loop goes, so after an error it tells how many bytes of the buffer were filled
  // before it.
  bytesRead = 0;
  while (bytesRead < size) {
    std::size_t chunk = size - bytesRead;
    const bool faulty = !positioned && gReadFaultError != 0;
    if (faulty) {
      if (gReadFaultBytesLeft == 0) {
        return FileStatus{gReadFaultError, "read"};
      }
      chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, gReadFaultBytesLeft));
    }
    const ssize_t got = positioned ? ::pread(file.descriptor, data + bytesRead, chunk,
                                             static_cast<off_t>(offset + bytesRead))
                                   : ::read(file.descriptor, data + bytesRead, chunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return FileStatus{errno, "read"};
    }
    // The end of the file is no error: the status is ok and the caller sees it by bytesRead being
    // less than size.
    if (got == 0) {
      break;
    }
    if (faulty) {
      gReadFaultBytesLeft -= static_cast<std::uint64_t>(got);
    }
    bytesRead += static_cast<std::size_t>(got);
  }
  return FileStatus{};
}

// Opens path (absolute, or relative to base) as a directory and returns its descriptor, or
// -1 with errno set. A path within the host's limit takes one openat; a longer one is opened
// a stretch of whole components at a time, each stretch relative to the one before.
int OpenDirectoryStretches(int base, const std::string& path) {
  if (path.size() < kPathStretchBytes) {
    return ::openat(base, path.empty() ? "." : path.c_str(), kDirectoryFlags);
  }
  // The directory reached so far. It is owned here, and must be closed, only while it differs from
  // base, which stays the caller's.
  int current = base;
  std::size_t start = 0;
  // The stretches are cut without their leading slash, so an absolute path has to start from an
  // open root instead of base.
  if (path.front() == '/') {
    current = ::open("/", kDirectoryFlags);
    if (current < 0) {
      return -1;
    }
    start = 1;
  }
  // Steps to the next directory and closes the one before, unless that is base. errno is kept
  // across the close so that a failed openat is still reported with its own error.
  const auto advance = [&current, base](int next) {
    const int saved = errno;
    if (current != base) {
      ::close(current);
    }
    errno = saved;
    current = next;
    return next >= 0;
  };
  while (start < path.size()) {
    if (path[start] == '/') {
      ++start;  // "a//b" is "a/b"
      continue;
    }
    std::size_t end = path.size();
    // With a PATH_MAX of 4096 the stretch limit is 4000: when 4000 or more bytes remain, the last
    // slash at or before start + 3999 ends the stretch, which is then at most 3999 bytes long. No
    // slash after start means that a single name fills the whole window.
    if (end - start >= kPathStretchBytes) {
      end = path.rfind('/', start + kPathStretchBytes - 1);
      if (end == std::string::npos || end <= start) {
        // Closes the directory reached so far, if it is not base.
        advance(-1);
        errno = ENAMETOOLONG;  // one name beyond any file system's limit
        return -1;
      }
    }
    const std::string stretch = path.substr(start, end - start);
    if (!advance(::openat(current, stretch.c_str(), kDirectoryFlags))) {
      return -1;
    }
    // Skips the slash that ended the stretch; after the last one start lies beyond the path's size
    // and the loop ends.
    start = end + 1;
  }
  // The caller closes what it gets, so base itself is never handed back, only a new descriptor.
  return current != base ? current : ::openat(base, ".", kDirectoryFlags);
}

// Directories opened last by a path longer than the host's limit, each with a descriptor of
// its own: a longer path below one of them is opened from there, so a walk down a deep tree
// resolves the components below the nearest of them only, not the whole path once more for
// each directory (which made the time of a tree 16,384 levels deep grow with the square of
// its depth). Shared by the walk's reader threads; emptied when a walk stops.
class LongPathDirectories {
 public:
  // Opens path (relative to the current directory, or absolute) as OpenDirectoryStretches.
  int Open(const std::string& path) {
    int base = AT_FDCWD;
    std::size_t start = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      const Entry* nearest = nullptr;
      for (const Entry& entry : entries_) {
        if (entry.descriptor >= 0 && IsBelow(path, entry.path) &&
            (nearest == nullptr || entry.path.size() > nearest->path.size())) {
          nearest = &entry;
        }
      }
      if (nearest != nullptr) {
        base = ::fcntl(nearest->descriptor, F_DUPFD_CLOEXEC, 0);
        start = nearest->path.size();
      }
    }
    int descriptor = -1;
    if (base >= 0) {
      std::size_t from = start;
      while (from < path.size() && path[from] == '/') {
        ++from;
      }
      descriptor = OpenDirectoryStretches(base, path.substr(from));
      const int saved = errno;
      ::close(base);
      errno = saved;
    } else {
      descriptor = OpenDirectoryStretches(AT_FDCWD, path);
    }
    if (descriptor >= 0) {
      Keep(path, descriptor);
    }
    return descriptor;
  }

  void Forget() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Entry& entry : entries_) {
      if (entry.descriptor >= 0) {
        ::close(entry.descriptor);
      }
      entry = Entry{};
    }
  }

 private:
  static constexpr std::size_t kKept = 8;
  struct Entry {
    std::string path;
    int descriptor = -1;
    std::uint64_t used = 0;
  };

  // True when path names a directory at or below directory (whole components).
  static bool IsBelow(const std::string& path, const std::string& directory) {
    return path.size() >= directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           (path.size() == directory.size() || directory.back() == '/' ||
            path[directory.size()] == '/');
  }

  void Keep(const std::string& path, int descriptor) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
      return;  // not kept: the next path is opened from the start
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
      if (entry.used < oldest->used) {
        oldest = &entry;
      }
    }
    if (oldest->descriptor >= 0) {
      ::close(oldest->descriptor);
    }
    *oldest = Entry{path, copy, ++clock_};
  }

  std::mutex mutex_;
  std::array<Entry, kKept> entries_{};
  std::uint64_t clock_ = 0;
};

LongPathDirectories gLongPathDirectories;

// Opens nativePath as a directory: by the path itself, or, beyond the host's limit, from the
// nearest directory opened by a long path before.
int OpenDirectoryByPath(const std::string& nativePath) {
  if (nativePath.size() < kPathStretchBytes) {
    return OpenDirectoryStretches(AT_FDCWD, nativePath);
  }
  return gLongPathDirectories.Open(nativePath);
}

// The last component of nativePath, and its directory's descriptor (opened as
// OpenDirectoryByPath opens it) into directory; -1 with errno set when that cannot be opened.
int OpenParentOf(const std::string& nativePath, std::string& name) {
  const std::size_t slash = nativePath.rfind('/');
  if (slash == std::string::npos) {
    name = nativePath;
    return ::open(".", kDirectoryFlags);
  }
  name = nativePath.substr(slash + 1);
  if (slash == 0) {
    return OpenDirectoryStretches(AT_FDCWD, "/");
  }
  return OpenDirectoryByPath(nativePath.substr(0, slash));
}

// "name" gives ".", "/name" gives "/" and "a/b/name" gives "a/b". This works on the text alone and
// asks the file system nothing.
std::string DirectoryPartOf(const std::string& nativePath) {
  const std::size_t slash = nativePath.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  if (slash == 0) {
    return "/";
  }
  return nativePath.substr(0, slash);
}

}  // namespace

// Follows a symbolic link in the last component, which OpenForUpdate and CreateEmpty refuse
// through O_NOFOLLOW.
FileStatus OpenForReading(const std::string& nativePath, FileHandle& file) {
  return OpenChecked(nativePath, O_RDONLY, "open", file);
}

// Creates a missing file but keeps the contents of an existing one. O_NOFOLLOW covers the last
// component only; links among the directories before it are still followed.
FileStatus OpenForUpdate(const std::string& nativePath, FileHandle& file) {
  return OpenChecked(nativePath, O_RDWR | O_CREAT | O_NOFOLLOW, "open", file);
}

FileStatus CreateEmpty(const std::string& nativePath, FileHandle& file) {
  // Emptied only once known to be a regular file (O_TRUNC would act before the check).
  FileStatus status = OpenChecked(nativePath, O_RDWR | O_CREAT | O_NOFOLLOW, "create", file);
  if (status.ok() && ::ftruncate(file.descriptor, 0) != 0) {
    status = FileStatus{errno, "create"};
    ::close(file.descriptor);
    // Marks the handle closed, so that a later CloseFile does not close a number that may belong
    // to another file by then.
    file.descriptor = -1;
  }
  return status;
}

// No duplicate is made: CloseFile on this handle closes the process's standard output.
void UseStandardOutput(FileHandle& file) {
  file.descriptor = STDOUT_FILENO;
  file.path = "standard output";
}

FileStatus ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size,
                  std::size_t& bytesRead) {
  if (file.ahead != nullptr && ReadFromAhead(*file.ahead, offset, buffer, size, bytesRead)) {
    return FileStatus{};
  }
  return ReadBytes(file, true, offset, buffer, size, bytesRead);
}

bool HoldsBytes(const FileHandle& file, std::uint64_t offset, std::size_t size) {
  return file.ahead != nullptr && HoldsAhead(*file.ahead, offset, size);
}

bool ViewHeldBytes(const FileHandle& file, std::uint64_t offset, std::size_t size,
                   std::span<const std::uint8_t>& bytes) {
  return file.ahead != nullptr && ViewAhead(*file.ahead, offset, size, bytes);
}

FileStatus ReadNext(FileHandle& file, void* buffer, std::size_t size, std::size_t& bytesRead) {
  if (file.ahead != nullptr) {
    // A walk's file has no offset of its own: the position moves instead.
    const FileStatus status = ReadAt(file, file.position, buffer, size, bytesRead);
    // Advances even when the read failed, by the bytes that did arrive, as a descriptor's own
    // offset would.
    file.position += bytesRead;
    return status;
  }
  return ReadBytes(file, false, 0, buffer, size, bytesRead);
}

FileStatus WriteAll(FileHandle& file, const void* buffer, std::size_t size) {
  return WriteBytes(file, false, 0, buffer, size);
}

FileStatus WriteAllAt(FileHandle& file, std::uint64_t offset, const void* buffer,
                      std::size_t size) {
  return WriteBytes(file, true, offset, buffer, size);
}

// For a walk's file only the remembered position changes, and ReadNext uses it; no system call is
// made and the offset is not checked.
FileStatus SeekTo(FileHandle& file, std::uint64_t offset) {
  if (file.ahead != nullptr) {
    file.position = offset;
    return FileStatus{};
  }
  if (::lseek(file.descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return FileStatus{errno, "seek"};
  }
  return FileStatus{};
}

FileStatus LengthOf(FileHandle& file, std::uint64_t& length) {
  if (file.ahead != nullptr) {
    length = file.ahead->size;  // as the opening's fstat gave it
    return FileStatus{};
  }
  struct stat info {};
  if (::fstat(file.descriptor, &info) != 0) {
    return FileStatus{errno, "size"};
  }
  length = static_cast<std::uint64_t>(info.st_size);
  return FileStatus{};
}

// Device and inode together name the file whatever path led to it, so equal pairs from two open
// handles mean the same file. Both outputs stay untouched on failure.
FileStatus IdentityOfFile(const FileHandle& file, std::uint64_t& device, std::uint64_t& inode) {
  struct stat info {};
  if (::fstat(file.descriptor, &info) != 0) {
    return FileStatus{errno, "size"};
  }
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return FileStatus{};
}

// A length beyond the end extends the file with zero bytes. The descriptor's position does not
// move, so a following WriteAll goes on from where it was, not from the new end.
FileStatus CutAt(FileHandle& file, std::uint64_t length) {
  if (::ftruncate(file.descriptor, static_cast<off_t>(length)) != 0) {
    return FileStatus{errno, "cut"};
  }
  return FileStatus{};
}

// Covers the file's data and its own metadata but not its name in the directory; SyncDirectoryOf
// or SyncDirectory does that part.
FileStatus SyncToDisk(FileHandle& file) {
  if (::fsync(file.descriptor) != 0) {
    return FileStatus{errno, "flush"};
  }
  return FileStatus{};
}

// Offset 0 with length 0 means the whole file. It is only a hint, so its result is ignored.
void AdviseSequentialRead(FileHandle& file) {
  ::posix_fadvise(file.descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Starts the writing of dirty pages without waiting for it to finish and without writing metadata,
// so it does not replace SyncToDisk. A length of 0 would mean up to the file's end.
void StartWriteback(FileHandle& file, std::uint64_t offset, std::uint64_t length) {
  ::sync_file_range(file.descriptor, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

// lock guards from, to and stopping. descriptor is set before the thread starts and closed after
// it is joined, so Run reads it without the lock.
struct WritebackThread::State {
  std::mutex lock;
  std::condition_variable wake;
  int descriptor = -1;     // the thread's own
  std::uint64_t from = 0;  // bytes whose writeback is started, from the file's start
  std::uint64_t to = 0;    // bytes handed on
  bool stopping = false;
  std::thread thread;

  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    while (true) {
      wake.wait(hold, [this] { return to > from || stopping; });
      // Work left over when stopping is set is still done first, since the thread leaves only when
      // from has caught up with to.
      if (to == from) {
        return;  // stopping, and everything handed on is started
      }
      // The range is copied so that the lock can be dropped during the system call, which may
      // block; StartUpTo then does not wait for it. If to grows from 1000 to 3000 while 0 to 1000
      // is being started, from becomes 1000 and the next round takes 1000 to 3000.
      const std::uint64_t start = from;
      const std::uint64_t end = to;
      hold.unlock();
      FileHandle file;
      file.descriptor = descriptor;
      StartWriteback(file, start, end - start);
      hold.lock();
      from = end;
    }
  }
};

WritebackThread::WritebackThread() = default;

// A std::thread destroyed while still joinable ends the program, and state_ is a plain pointer, so
// both have to go through Stop.
WritebackThread::~WritebackThread() { Stop(); }

void WritebackThread::StartUpTo(const FileHandle& file, std::uint64_t end) {
  if (state_ == nullptr) {
    // Without a descriptor or a thread of its own nothing is started: a hint lost, the final
    // flush writes it all.
    const int descriptor = ::fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
      return;
    }
    try {
      state_ = new State;
      state_->descriptor = descriptor;
      state_->thread = std::thread([state = state_] { state->Run(); });
    } catch (const std::exception&) {
      // No thread (std::system_error) or no memory for one (std::bad_alloc): a hint lost.
      ::close(descriptor);
      delete state_;
      state_ = nullptr;
      return;
    }
  }
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->to = std::max(state_->to, end);
  }
  state_->wake.notify_one();
}

void WritebackThread::Stop() {
  if (state_ == nullptr) {
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
  }
  state_->wake.notify_one();
  // The thread must be gone before its descriptor is closed and its State deleted, as it uses both
  // until it returns.
  state_->thread.join();
  ::close(state_->descriptor);
  delete state_;
  // Makes a second Stop do nothing, and lets a later StartUpTo begin anew with a fresh State that
  // counts from 0.
  state_ = nullptr;
}

FileStatus CloseFile(FileHandle& file) {
  if (file.ahead != nullptr) {
    ReleaseWalkFile(file);  // a reader closes the descriptor
    return FileStatus{};
  }
  if (file.descriptor < 0) {
    return FileStatus{};
  }
  const int result = ::close(file.descriptor);
  file.descriptor = -1;
  // After EINTR Linux has closed the descriptor already; retrying could close another.
  if (result != 0 && errno != EINTR) {
    return FileStatus{errno, "close"};
  }
  return FileStatus{};
}

// An existing target is replaced in one step, so other processes see either the old file or the
// new one. Both paths must lie on the same file system, else rename fails with EXDEV.
FileStatus ReplaceFile(const std::string& nativeFrom, const std::string& nativeTo) {
  if (::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) {
    return FileStatus{errno, "rename"};
  }
  return FileStatus{};
}

FileStatus DeleteFile(const std::string& nativePath) {
  if (::unlink(nativePath.c_str()) != 0) {
    return FileStatus{errno, "delete"};
  }
  return FileStatus{};
}

// "" and "a" give "a", "/" and "a" give "/a", "d" and "a" give "d/a". The ...At functions store
// this text in path but do their work through the descriptor.
std::string PathInDirectory(const DirectoryHandle& directory, const std::string& nativeName) {
  if (directory.path.empty()) {
    return nativeName;
  }
  if (directory.path.back() == '/') {
    return directory.path + nativeName;
  }
  return directory.path + "/" + nativeName;
}

FileStatus OpenDirectory(const std::string& nativePath, DirectoryHandle& directory) {
  const int descriptor = OpenDirectoryByPath(nativePath);
  if (descriptor < 0) {
    return FileStatus{errno, "open"};
  }
  directory.descriptor = descriptor;
  directory.path = nativePath;
  return FileStatus{};
}

FileStatus OpenDirectoryAt(const DirectoryHandle& parent, const std::string& nativeRelativePath,
                           DirectoryHandle& directory) {
  // A parent without a descriptor stands for the current directory.
  const int base = parent.descriptor >= 0 ? parent.descriptor : AT_FDCWD;
  const int descriptor = OpenDirectoryStretches(base, nativeRelativePath);
  if (descriptor < 0) {
    return FileStatus{errno, "open"};
  }
  directory.descriptor = descriptor;
  directory.path = PathInDirectory(parent, nativeRelativePath);
  return FileStatus{};
}

void CloseDirectory(DirectoryHandle& directory) {
  if (directory.descriptor >= 0) {
    ::close(directory.descriptor);
  }
  // The path is kept. Without a descriptor, the ...At functions that fall back to AT_FDCWD work in
  // the current directory.
  directory.descriptor = -1;
}

// The lock is advisory and belongs to the open directory, so it lasts until CloseDirectory closes
// the last descriptor sharing it. With wait false, a lock held elsewhere fails at once with
// EWOULDBLOCK. The handle must be open: there is no fallback to the current directory.
FileStatus LockDirectory(DirectoryHandle& directory, bool wait) {
  while (::flock(directory.descriptor, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno != EINTR) {
      return FileStatus{errno, "lock"};
    }
  }
  return FileStatus{};
}

FileStatus CreateFreshAt(const DirectoryHandle& directory, const std::string& nativeName,
                         FileHandle& file) {
  const int base = directory.descriptor >= 0 ? directory.descriptor : AT_FDCWD;
  // The name itself goes, never what it points to: a link planted under it is only unlinked.
  if (::unlinkat(base, nativeName.c_str(), 0) != 0 && errno != ENOENT) {
    return FileStatus{errno, "create"};
  }
  // O_EXCL makes the open fail with EEXIST if the name reappeared after the unlink. Success
  // therefore means a new regular file, and no type check is needed.
  const int descriptor =
      ::openat(base, nativeName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    return FileStatus{errno, "create"};
  }
  file.descriptor = descriptor;
  file.path = PathInDirectory(directory, nativeName);
  return FileStatus{};
}

FileStatus ReplaceFileAt(const DirectoryHandle& directory, const std::string& fromName,
                         const std::string& toName) {
  const int base = directory.descriptor >= 0 ? directory.descriptor : AT_FDCWD;
  if (::renameat(base, fromName.c_str(), base, toName.c_str()) != 0) {
    return FileStatus{errno, "rename"};
  }
  return FileStatus{};
}

// With flags 0 unlinkat removes files and links, not directories. The data stays readable through
// descriptors that are still open.
FileStatus DeleteFileAt(const DirectoryHandle& directory, const std::string& nativeName) {
  const int base = directory.descriptor >= 0 ? directory.descriptor : AT_FDCWD;
  if (::unlinkat(base, nativeName.c_str(), 0) != 0) {
    return FileStatus{errno, "delete"};
  }
  return FileStatus{};
}

FileStatus SyncDirectory(const DirectoryHandle& directory) {
  // Some file systems cannot flush a directory (EINVAL): there is nothing to wait for.
  if (::fsync(directory.descriptor) != 0 && errno != EINVAL) {
    return FileStatus{errno, "flush"};
  }
  return FileStatus{};
}

int OpenParentDirectory(const std::string& nativePath, std::string& name) {
  return OpenParentOf(nativePath, name);
}

void ForgetLongPathDirectories() { gLongPathDirectories.Forget(); }

bool NameFitsDirectory(const std::string& nativePath) {
  const std::size_t slash = nativePath.rfind('/');
  // The limit counts bytes, not characters. For "dir/name" the slash is at 3, so 8 - 3 - 1 gives
  // 4.
  const std::size_t nameBytes =
      slash == std::string::npos ? nativePath.size() : nativePath.size() - slash - 1;
  // -1 is "no limit" (errno untouched) or a directory that cannot be asked: the open or
  // rename that follows reports what is wrong then.
  const long limit = ::pathconf(DirectoryPartOf(nativePath).c_str(), _PC_NAME_MAX);
  return limit < 0 || nameBytes <= static_cast<std::size_t>(limit);
}

// The fault stays set once reached, so each later write fails too, until a call with errorNumber 0
// clears it. The state is global and has no lock.
void InjectWriteFaultForTest(int errorNumber, std::uint64_t bytesBeforeFailure) {
  gFaultError = errorNumber;
  gFaultBytesLeft = bytesBeforeFailure;
}

// Works the same way for ReadNext on a handle without read-ahead; ReadAt and HoldBytes are not
// affected.
void InjectReadFaultForTest(int errorNumber, std::uint64_t bytesBeforeFailure) {
  gReadFaultError = errorNumber;
  gReadFaultBytesLeft = bytesBeforeFailure;
}

}  // namespace platform
