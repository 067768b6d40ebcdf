#pragma once
// The listing file of a LIST run: header, directory blocks, totals and statistics (or, for
// -Csv and -Json, the records), each directory scanned as its block is written.
//
// The file is CP437 text with CR LF line ends, every line written exactly as composed.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "listing/listing_records.h"
#include "listing/packed_rows.h"
#include "platform/files.h"
#include "platform/walk_ahead.h"

// The open listing: lines are collected and written in large blocks.
struct ListingFile {
  platform::FileHandle handle;    // the temporary file, owned by its OutputFile in RunList
  std::string outputPath;         // native: the listing the user asked for, named in fatal reports
  std::string pending;            // composed lines not written yet
  std::string row;                // the room of one row's line, kept from row to row
  std::int16_t utf8 = 0;          // lines go out in UTF-8 (-UTF8), composed in CP437 all the same
  bool isStandardOutput = false;  // the listing file "-"
  // The bytes written so far; the disk's writeback of them is started behind the writes, so
  // that the flush to disk before the rename waits for little more than the last of them.
  std::uint64_t written = 0;
  std::uint64_t writebackStarted = 0;
  platform::WritebackThread writeback;
};

// Writes the header, one block per table entry that has rows (or every one with
// showEmpty) and the final lines of the statistics level; for a listing of records
// (recordFormat) the records of every table entry's rows instead.
// walk: the run's platform walk (nullptr: one of its own).
void WriteListing(const ListOptions& options, ListingFile& file, const DirectoryTable& table,
                  std::int64_t count, platform::WalkAhead* walk = nullptr);
// Writes one directory's block: path line, column heads, rows and, from level 1, its total.
// A UTF-8 listing shows the path from nativePath (the directory's native form) when given.
void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         std::span<const FileEntry> rows, const DirectoryTotals& totals,
                         const std::string& nativePath = "");
// The same for a walk's packed rows, unpacked a few at a time.
void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         const PackedRows& rows, const DirectoryTotals& totals,
                         const std::string& nativePath = "");
// The same with the rows written by writeRows, between the column heads and the total.
void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         const DirectoryTotals& totals, const std::string& nativePath,
                         const std::function<void()>& writeRows);
// Writes text (CP437; in UTF-8 for a UTF-8 listing) and CR LF (kept until FlushListing or
// until enough lines are collected).
void WriteListingLine(ListingFile& file, const std::string& text);
// Writes the collected lines; a failure is the fatal error report (for standard output a
// quiet end when its reader has gone).
void FlushListing(ListingFile& file);
