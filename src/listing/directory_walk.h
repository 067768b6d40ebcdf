#pragma once
// The walk of LIST: one loop over the table's directories and their plain files, each file
// classified, analysed and counted (the progress shown on the console), each directory's rows
// sorted and handed to a sink (the listing's blocks, the records); and the run's totals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "listing/directory_table.h"
#include "listing/listing_records.h"
#include "listing/packed_rows.h"
#include "platform/files.h"

// The run's totals: every directory's totals are added after its scan.
extern DirectoryTotals ListTotals;

// What a walk passes over: the files of the run's own output, by device and inode.
struct PassedOverFiles {
  std::array<FileIdentity, 2> files{};
  std::size_t count = 0;
  bool Contains(std::uint64_t device, std::uint64_t inode) const;
};

// The output of a run, from which the walk decides what it passes over: the file being
// written (the temporary file, or standard output), always; and, for a listing of records,
// also the listing's own name as it stands when the walk starts (nativeTarget, "" for standard
// output), so that an earlier listing of that name is no record of this one.
struct WalkOutput {
  const platform::FileHandle* written = nullptr;
  std::string nativeTarget;
};
PassedOverFiles PassedOverFilesOf(const ListOptions& options, const WalkOutput& output);

// Takes the rows of each directory of a walk, in table order.
class DirectorySink {
 public:
  virtual ~DirectorySink() = default;
  // rows: the directory's listed files in sorted order, packed (PackedRows::Unpacked gives
  // them a few at a time); totals: its counts (already added to ListTotals). The rows are the
  // walk's: valid until this returns.
  virtual void TakeDirectory(const std::string& longPath, const std::string& shortPath,
                             const PackedRows& rows, const DirectoryTotals& totals) = 0;
};

// Lists the table's directories 1..count in table order, each into sink: scans the plain files
// of each directory (what output makes PassedOverFilesOf pass over left out): classifies them,
// analyses MPEG audio and WAV Layer III files (their panel shown), gives the listed ones in
// sorted order with the directory's counts, and adds those to ListTotals. A file that vanished
// before it could be opened is skipped; any other failure to open or read one is fatal. A
// directory that is unreadable or gone gives no rows; one that cannot be opened for any other
// reason, or whose reading fails, is fatal. With withReaders, reader threads read the
// directories and the files of the analyses ahead of the walk (platform/walk_ahead.h), with
// exactly the screens, rows, totals and failures of a walk that reads for itself; for a listing
// of records they read the tag fields too. They stop when the walk ends, on every way out.
// walk: the run's platform walk (its readers kept from the collecting walk), nullptr: its own.
void WalkDirectories(const ListOptions& options, const DirectoryTable& table, std::int64_t count,
                     const WalkOutput& output, DirectorySink& sink, bool withReaders = true,
                     platform::WalkAhead* walk = nullptr);

// The rows of one directory as WalkDirectories gives them, read without reader threads and
// with nothing passed over.
void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals);
