#pragma once
// Binary and text file services over native paths (the "short form" of a path).
//
// Every procedure returns a FileStatus; the caller decides whether a failure is fatal
// (FatalFileError) as the command's rules say. Nothing here prints.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FileStatus {
  int error = 0;               // errno of the failed call, 0 on success
  const char* operation = "";  // what was being done, for the fatal error report
  bool ok() const { return error == 0; }
};

// Bytes of a file read ahead of a walk (platform/walk_ahead.h): the one place a file's bytes
// are held in memory.
struct FileBytesAhead;

struct FileHandle {
  int descriptor = -1;
  std::string path;  // native path, kept for reports
  // A file taken from a walk's read-ahead (WalkAhead::OpenEntry): reads are served from the bytes
  // read ahead where they cover them, and by pread at position elsewhere; nothing ever moves
  // the descriptor's own offset. nullptr for every other file.
  const FileBytesAhead* ahead = nullptr;
  std::uint64_t position = 0;
};

// A directory held open: its files and subdirectories are opened relative to it, so no path
// length limits what a walk reaches, and an output's directory is locked through it.
struct DirectoryHandle {
  int descriptor = -1;
  std::string path;  // native path, kept for reports ("" for the current directory)
};

// Opens a regular file for reading without blocking; a FIFO, device or directory is
// refused with EINVAL after the open (checked on the descriptor), so nothing can hang.
FileStatus OpenForReading(const std::string& nativePath, FileHandle& file);
// Opens for reading and writing, creating the file when missing and never truncating
// it; refuses to follow a symbolic link in the last component (for the temporary names).
FileStatus OpenForUpdate(const std::string& nativePath, FileHandle& file);
// As OpenForUpdate, but an existing file is emptied.
FileStatus CreateEmpty(const std::string& nativePath, FileHandle& file);

// A handle on standard output (not to be closed), for data written there in place of a
// file; its path is the name reports give it.
void UseStandardOutput(FileHandle& file);

// Reads up to size bytes at offset; bytesRead < size only at the end of the file.
FileStatus ReadAt(FileHandle& file, std::uint64_t offset, void* buffer, std::size_t size,
                  std::size_t& bytesRead);
// True when ReadAt would serve size bytes at offset from the bytes read ahead, without a
// system call.
bool HoldsBytes(const FileHandle& file, std::uint64_t offset, std::size_t size);
// When the bytes read ahead hold size bytes at offset (HoldsBytes), bytes is set to them in place
// (fewer only at the file's end) and true is returned: valid until the file is closed. False,
// bytes left alone, otherwise.
bool ViewHeldBytes(const FileHandle& file, std::uint64_t offset, std::size_t size,
                   std::span<const std::uint8_t>& bytes);
// Reads up to size bytes at the current position.
FileStatus ReadNext(FileHandle& file, void* buffer, std::size_t size, std::size_t& bytesRead);
// Writes all size bytes at the current position (short writes are retried).
FileStatus WriteAll(FileHandle& file, const void* buffer, std::size_t size);
FileStatus WriteAllAt(FileHandle& file, std::uint64_t offset, const void* buffer, std::size_t size);
FileStatus SeekTo(FileHandle& file, std::uint64_t offset);
// The current byte position (0-based), where ReadNext and WriteAll act.
FileStatus PositionOf(FileHandle& file, std::uint64_t& offset);
FileStatus LengthOf(FileHandle& file, std::uint64_t& length);
// Cuts (or extends) the file to length bytes.
FileStatus CutAt(FileHandle& file, std::uint64_t length);
// Flushes the file's data to the disk.
FileStatus SyncToDisk(FileHandle& file);

// Hints for a long copy. A file system may not take them, so they report nothing; a write that
// did not reach the disk is still reported by SyncToDisk.
// The file is read once from its start to its end.
void AdviseSequentialRead(FileHandle& file);
// Starts writing length bytes at offset to the disk and returns without waiting.
void StartWriteback(FileHandle& file, std::uint64_t offset, std::uint64_t length);

// StartWriteback on a thread of its own, for a file being written from its start: the writer
// hands on how far the file is written and goes on at once, even while the file system takes
// its time to start the disk writes. The thread has its own descriptor of the file, so a file
// closed before Stop is harmless; no thread is made until the first StartUpTo.
class WritebackThread {
 public:
  WritebackThread();
  ~WritebackThread();  // Stop
  WritebackThread(const WritebackThread&) = delete;
  WritebackThread& operator=(const WritebackThread&) = delete;
  // Starts the writeback of file's bytes up to end that were not handed on before.
  void StartUpTo(const FileHandle& file, std::uint64_t end);
  // Waits until the writebacks handed on are started, and ends the thread.
  void Stop();

 private:
  struct State;
  State* state_ = nullptr;
};
// Closes the file (also when the close reports an error); harmless when not open.
FileStatus CloseFile(FileHandle& file);

// Opens the directory at nativePath ("" is the current directory), links followed. A path
// longer than the host's path limit is opened a stretch of components at a time, each
// relative to the one before.
FileStatus OpenDirectory(const std::string& nativePath, DirectoryHandle& directory);
// Opens the directory at nativeRelativePath (one name or several, any length, links
// followed) below parent; directory.path is parent's path joined with it.
FileStatus OpenDirectoryAt(const DirectoryHandle& parent, const std::string& nativeRelativePath,
                           DirectoryHandle& directory);
// The descriptor of the directory that holds nativePath (a path of any length, opened a stretch
// at a time beyond the host's limit) and, into name, its last component; -1 with errno set when
// the directory cannot be opened. The caller closes the descriptor.
int OpenParentDirectory(const std::string& nativePath, std::string& name);
// Closes the descriptors of the directories kept from opens of long paths (OpenDirectory keeps a
// few, so that a deeper path is opened from the nearest of them); called when a walk stops.
void ForgetLongPathDirectories();
// Closes the directory, which also gives up its lock; harmless when not open.
void CloseDirectory(DirectoryHandle& directory);
// Takes the exclusive lock of directory (flock on its own descriptor: no lock file is made or
// left). With wait false a lock that another process holds gives EWOULDBLOCK at once; with
// wait true the call waits for it. Held until CloseDirectory or the end of the process.
FileStatus LockDirectory(DirectoryHandle& directory, bool wait);
// Makes nativeName in directory a fresh, empty file open for reading and writing: whatever
// entry has that name (a leftover, a planted hard or symbolic link) is removed first, then the
// file is created with O_CREAT | O_EXCL | O_NOFOLLOW, so no other inode is ever written.
FileStatus CreateFreshAt(const DirectoryHandle& directory, const std::string& nativeName,
                         FileHandle& file);
// Renames fromName to toName inside directory in one step, replacing an existing file.
FileStatus ReplaceFileAt(const DirectoryHandle& directory, const std::string& fromName,
                         const std::string& toName);
FileStatus DeleteFileAt(const DirectoryHandle& directory, const std::string& nativeName);
// Flushes the directory itself, so a rename in it is durable.
FileStatus SyncDirectory(const DirectoryHandle& directory);
// directory's path joined with a name below it ("" stays "", a "/" is put between).
std::string PathInDirectory(const DirectoryHandle& directory, const std::string& nativeName);

// Renames nativeFrom to nativeTo in one step, replacing an existing file (also a
// read-only one) without a moment in which nativeTo is missing.
FileStatus ReplaceFile(const std::string& nativeFrom, const std::string& nativeTo);
// Deletes a file (also a read-only one).
FileStatus DeleteFile(const std::string& nativePath);
// True when the last component of nativePath is within the name length its directory
// allows (the file system's limit, usually 255 bytes); also true when the host cannot tell.
bool NameFitsDirectory(const std::string& nativePath);

// The fatal error report for a failed file operation on nativePath; never returns.
[[noreturn]] void FatalFileError(const FileStatus& status, const std::string& nativePath);
// The one check of a file operation whose failure is fatal: returns when status is ok, else
// the fatal error report about nativePath.
void RequireOk(const FileStatus& status, const std::string& nativePath);
// The fatal error report for a temporary file written for nativeOutput (the output the user
// asked for): the report names both; never returns.
[[noreturn]] void FatalTemporaryFileError(const FileStatus& status,
                                          const std::string& nativeTemporary,
                                          const std::string& nativeOutput);
// RequireOk of an operation on a temporary file written for nativeOutput: the report names
// both, or the temporary file alone when nativeOutput is "" or the file itself.
void RequireOk(const FileStatus& status, const std::string& nativeTemporary,
               const std::string& nativeOutput);
// Device and inode of an open file.
FileStatus IdentityOfFile(const FileHandle& file, std::uint64_t& device, std::uint64_t& inode);

// Test seam: once bytesBeforeFailure more bytes have been written, every write fails with
// errorNumber (a write across the point writes its first part); errorNumber 0 disables it.
void InjectWriteFaultForTest(int errorNumber, std::uint64_t bytesBeforeFailure);
// Test seam: once bytesBeforeFailure more bytes have been read by ReadNext (reads at an
// offset are not counted), every ReadNext fails with errorNumber after reading up to that
// point; errorNumber 0 disables it.
void InjectReadFaultForTest(int errorNumber, std::uint64_t bytesBeforeFailure);

}  // namespace platform
