#pragma once
// Reading ahead of a directory walk, so that many requests to the disk or the network are in
// flight while the walk itself goes one entry at a time.
//
// The walk queues the directories it will search, in the order it will take them, and takes
// their entries one by one; reader threads meanwhile read the directories queued next, ask
// for the status of their entries and open the files the walk's read plan (ReadPlan) wants
// and read the byte ranges it asks for, each job in the walk's own order and never more than a
// window ahead of it. The read-ahead knows ranges, descriptors and bytes only: what a file's
// bytes mean, and so which ranges are worth reading, is the plan's. What the walk is given, in
// which order, with which attributes, and which failures it meets where, is exactly what the
// searches of find.h and the opens and reads of files.h would give a walk that did everything
// itself: a failure met ahead (a file that could not be opened, a read that failed) is met again by
// the walk when it gets there, through the real call. A file's descriptor stays open from its
// opening ahead until the walk is done with it, and is closed by a reader, since on a
// network file system a close waits for the server too.
//
// A walk is an object (WalkAhead) that its caller holds: its queue, its slots and its readers
// are its own, and go with it. One walk runs at a time all the same, like the one shared search
// of find.h: the walk gives its entries in the search's one record (FindRecord). With one
// reader no thread is started and every job is done by the walk when it takes its result: the
// one-thread walk.
//
// The protocol, all on the walk's one thread:
//   WalkAhead walk;
//   walk.Start(settings);                     // no walk may run (this one or another)
//   walk.QueueDirectory(a, ...); walk.QueueDirectory(b, ...);  // any time, in the walk's order
//   walk.TakeDirectory(status, &a);           // the directories in their queued order
//   while (!walk.NextEntry().empty()) {       // its entries, in FindRecord
//     walk.OpenEntry(file); ...reads...; CloseFile(file);  // the entry given last, if wanted
//   }
//   walk.TakeDirectory(status, &b); ...       // passes what was not asked for of a
//   walk.Stop();                              // on every way out (also the destructor's)
// Breaking the rules that can be broken (a second walk started while one runs, a directory
// taken out of its queued order) is the internal error report (platform::InternalError).

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/find.h"

namespace platform {

struct FileBytesAhead;

// What a file job (below) leaves for the walk: an object of the job's own kind.
struct FileJobResult {
  virtual ~FileJobResult() = default;
};

// One range of a file for the read-ahead to read.
struct PlannedRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // bytes; past the file's end it stops there
  // false: held in the slot's bytes (kBytesAheadRoom in all), for the walk's reads to be served
  // from. true: not held but read through, in pieces in order, each handed to the plan's
  // takePiece (a checker that wants the whole file, on the reader's thread).
  bool streamed = false;
};

// What the read-ahead reads of the files of a walk: the walk's own plan.
struct ReadPlan {
  // True for a file (by its native name) to open and read ahead.
  bool (*wantsContents)(std::string_view nativeName) = nullptr;
  // The next range to read of the open file, from its native name and what ahead holds so far
  // (ahead.size, the ranges and bytes read); false when no more. Asked first with nothing
  // read, and again after each range, at most kMostRangesAhead times; a held range that adds
  // no bytes (a failed read, a range past the end or beyond the room left) ends the reading.
  bool (*nextRange)(std::string_view nativeName, const FileBytesAhead& ahead,
                    PlannedRange& range) = nullptr;
  // For a streamed range: its bytes, piece by piece in order from range.offset on (at most
  // kStreamPieceBytes each), on the thread that reads the file ahead (a reader; with one reader
  // the walk itself, when it takes the entry). result is the slot's ahead.streamResult, kept
  // as a FileJob's is (and apart from it): the walk finds it there once it has taken the entry.
  // ahead.streamedBytes counts the bytes handed on, ahead.streamError is a failed read's errno.
  void (*takePiece)(const FileBytesAhead& ahead, std::uint64_t offset,
                    std::span<const std::uint8_t> piece,
                    std::unique_ptr<FileJobResult>& result) = nullptr;
};

// A job of the walk's own for each file read ahead by a reader thread: run by that reader right
// after its reads, on the bytes read and the file's native name. It leaves what it finds in
// result, which the slot keeps (and hands to the job again for the slot's next file, so that
// its buffers are reused); the walk finds it in FileBytesAhead::jobResult once it has taken
// the entry, jobDone set. With one reader no job is run: the walk does all the work itself.
using FileJob = void (*)(const FileBytesAhead& ahead, std::string_view nativeName,
                         std::unique_ptr<FileJobResult>& result);

struct WalkAheadSettings {
  int readers = 1;          // reader threads at most; 1: none, the walk reads for itself
  int firstReaders = 1;     // started at once; one more each time the walk waits, up to readers
  std::size_t window = 64;  // entries handled ahead of the walk at most
  std::size_t directoriesAhead = 8;  // directories read ahead of the entries being handled
  // Which files are read ahead and which of their bytes; nullptr: none (directories and the
  // status of entries only). Kept by the caller while the walk runs.
  const ReadPlan* plan = nullptr;
  FileJob fileJob = nullptr;  // run on each file read ahead, by the reader that read it
  // While the walk waits for a file a reader streams through the plan's takePiece: called on
  // the walk's thread every kStreamProgressInterval of the wait with the bytes streamed so far
  // and the bytes of the streamed ranges begun, and once more when the wait ends, with both
  // the bytes begun (so that a progress shown can be ended). nullptr: the walk just waits.
  void (*whileStreaming)(std::uint64_t streamedBytes, std::uint64_t streamBytes) = nullptr;
};

// The settings a walk takes by default, chosen by measurement: a few readers at first and more,
// up to 128, while the walk finds itself waiting for them (a slow disk, a network file system);
// or exactly the number of readers the environment variable SORBATIX_READERS gives (1 to 256;
// for tests and benchmarks).
WalkAheadSettings DefaultWalkAheadSettings();

// Before the first walk of the process: every thread gets a heap of its own, as the C library
// gives by default, in place of the one heap that all of them share otherwise (which keeps the
// memory of a large walk small). For file jobs that allocate much, on every reader at once.
void GiveReadersHeapsOfTheirOwn();

// One walk of directories with its reading ahead; the caller holds it for as long as the walk
// runs. Not copied, not moved: its readers point at it.
class WalkAhead {
 public:
  WalkAhead();
  ~WalkAhead();  // Stop()
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // Starts the walk. One walk at a time: starting one while this or another walk runs is the
  // internal error report (platform::InternalError), as is taking directories out of their
  // queued order.
  void Start(const WalkAheadSettings& settings);
  // Stops the walk: the readers are joined, every descriptor it holds is closed. Harmless when
  // it does not run; called on every way out of a walk, also a fatal error report.
  void Stop();

  // Queues nativeDirectory ("" is the current directory, else ending in "/") to be searched as
  // FindInNativeDirectory(nativeDirectory, "*", allowedAttributes, directoriesOnly) searches it.
  void QueueDirectory(const std::string& nativeDirectory, std::uint32_t allowedAttributes,
                      bool directoriesOnly);
  // Takes the next queued directory (the one taken before is done with). status tells a
  // failure to open (operation "open") or read ("read") it; its entries are then those read
  // before the failure, if any. nativeDirectory, when given, is the directory the caller means
  // to take: the walk takes its directories in the order it queued them, and another is the
  // internal error report.
  void TakeDirectory(FileStatus& status, const std::string* nativeDirectory = nullptr);
  // Device and inode of the taken directory (as opened); false when the host cannot tell.
  bool IdentityOfDirectory(std::uint64_t& device, std::uint64_t& inode) const;
  // The next entry of the taken directory into FindRecord, as FindMatch("") would give it: its
  // long name, "" at the end.
  const std::string& NextEntry();
  // Opens the entry NextEntry gave last for reading, as OpenForReading would open its native
  // path: a file that could not be opened ahead is opened now, with the same checks. Reads of
  // the handle are served from the bytes read ahead where they cover them; CloseFile gives it
  // back (ReleaseWalkFile).
  FileStatus OpenEntry(FileHandle& file);

  struct HostState;  // the host's, in its own unit

 private:
  std::unique_ptr<HostState> state_;
};

// Entries passed over, over the whole process, because they were no longer what their directory
// said when the walk came to them (a live tree: gone, or now a directory, link, FIFO, socket or
// device; a queued directory gone or now a file). An entry whose status or contents could not
// be read is never passed over: that is the fatal report.
std::uint64_t ChangedWalkEntries();

// Test seam: hook runs right before a file of the walk is opened, by whichever thread opens
// it, one call at a time (nullptr removes it), so a test can make a file vanish between the
// search and its opening.
void SetBeforeWalkOpenHookForTest(void (*hook)(const std::string& nativePath));

// The bytes of one file read ahead: the room of its held ranges, their number, and the piece
// size of a streamed range.
inline constexpr std::size_t kBytesAheadRoom = 16 * 1024;
inline constexpr int kMostRangesAhead = 4;
inline constexpr std::size_t kStreamPieceBytes = 256 * 1024;
// How often the walk, waiting for a file being streamed, calls the settings' whileStreaming.
inline constexpr std::chrono::milliseconds kStreamProgressInterval{100};

struct FileBytesAhead {
  struct Range {
    std::uint64_t offset = 0;  // in the file
    std::size_t length = 0;    // bytes held (fewer than asked only at the file's end)
    std::size_t at = 0;        // where they start in bytes
  };
  int descriptor = -1;     // open from the reading ahead until the walk is done with it
  int openError = 0;       // errno of a failed open (EINVAL: not a regular file)
  std::uint64_t size = 0;  // as fstat gave it
  std::array<Range, kMostRangesAhead> ranges{};
  int rangeCount = 0;
  // Not cleared: only what the ranges hold is ever read, so untouched pages stay unused.
  std::array<std::uint8_t, kBytesAheadRoom> bytes;
  // Of the plan's streamed ranges: the bytes handed to takePiece, and the bytes of the ranges
  // begun (streamed or not yet); atomic, for the walk to show while it waits for the reader.
  std::atomic<std::uint64_t> streamedBytes{0};
  std::atomic<std::uint64_t> streamBytes{0};
  int streamError = 0;   // errno of a streamed range's failed read; 0 for none
  bool jobDone = false;  // the settings' file job ran on this file
  std::unique_ptr<FileJobResult> jobResult;
  std::unique_ptr<FileJobResult> streamResult;  // what the plan's takePiece left
};

// Copies size bytes at offset from what ahead holds into buffer (bytesRead fewer only at the
// file's end); false when the bytes read ahead do not hold all of them.
bool ReadFromAhead(const FileBytesAhead& ahead, std::uint64_t offset, void* buffer,
                   std::size_t size, std::size_t& bytesRead);
// True when ReadFromAhead would serve size bytes at offset (nothing is copied).
bool HoldsAhead(const FileBytesAhead& ahead, std::uint64_t offset, std::size_t size);
// As ReadFromAhead, but bytes is set to the bytes in place (in ahead.bytes) instead of a copy.
bool ViewAhead(const FileBytesAhead& ahead, std::uint64_t offset, std::size_t size,
               std::span<const std::uint8_t>& bytes);
// A handle on the file read ahead, for a file job on the reader's thread: its reads (ReadAt,
// HoldsBytes of files.h) are served from the bytes read ahead where they hold them, else read
// from the descriptor, just as those of the walk's own handle on the file are. The walk keeps
// the descriptor: CloseFile of this handle leaves it open.
FileHandle HandleOnBytesAhead(const FileBytesAhead& ahead);
// Gives the file's bytes and descriptor back to the walk (CloseFile of a walk's file).
void ReleaseWalkFile(FileHandle& file);

}  // namespace platform
