#pragma once
// The LIST scan of one directory: its plain files classified, analysed and counted (the
// progress shown on the console), its rows sorted; and the run's totals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listing/directory_table.h"
#include "listing/listing_records.h"

// The run's totals: every directory's totals are added after its scan.
extern DirectoryTotals ListTotals;

// The rows of one directory: the first count of entries; the entries behind them are kept for
// the room of their texts, so that listing a directory allocates nothing per file.
struct DirectoryRows {
  std::vector<FileEntry> entries;
  std::size_t count = 0;
};

// Scans the plain files of one directory: classifies them, analyses MPEG audio and WAV
// Layer III files (their panel shown), fills rows with the listed ones in sorted order and
// totals with the counts, and adds totals to ListTotals. A file that vanished before it
// could be opened is skipped; any other failure to open or read one is fatal. The file
// passedOver (the listing being written) is not one of the directory's files. A directory
// that is unreadable or gone gives no rows; one that cannot be opened for any other reason,
// or whose reading fails, is fatal. One directory by itself is read without reader threads.
void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals, const FileIdentity& passedOver = {});

// The listing of the table's directories 1..count, in table order: while a TableWalk lives,
// reader threads read those directories and the files of the analyses ahead of the walk
// (platform/walk_ahead.h); each ListNextDirectory lists the next one as ListDirectory does,
// with exactly the screens, rows, totals and failures of a walk that reads for itself. The
// readers stop when the TableWalk goes, on every way out (withReaders false: none are started).
// fileJob: run by the readers on each file they read ahead (platform::WalkAheadSettings).
struct TableWalk {
  TableWalk(const DirectoryTable& table, std::int64_t count, bool withReaders = true,
            platform::FileJob fileJob = nullptr);
  const WalkAhead walk;
};
void ListNextDirectory(const ListOptions& options, const std::string& longPath,
                       const std::string& shortPath, DirectoryRows& rows, DirectoryTotals& totals,
                       const FileIdentity& passedOver = {});
