#pragma once
// The LIST run and its listing file: header, directory blocks, totals and statistics,
// written under "Quirn.Lst" and given the requested name at the end.
//
// The file is CP437 text with CR LF line ends, every line written exactly as composed.

#include <cstdint>
#include <string>
#include <vector>

#include "listing/directory_walk.h"
#include "listing/list_command.h"
#include "platform/files.h"
#include "platform/output_file.h"

// The temporary name of the listing, in the target's directory.
inline constexpr const char* kTemporaryListingName = "Quirn.Lst";

// The open listing: lines are collected and written in large blocks.
struct ListingFile {
  platform::FileHandle handle;  // the temporary file, owned by its OutputFile in RunList
  std::string outputPath;       // native: the listing the user asked for, named in fatal reports
  std::string pending;          // composed lines not written yet
  std::int16_t utf8 = 0;        // lines go out in UTF-8 (-UTF8), composed in CP437 all the same
  bool isStandardOutput = false;  // the listing file "-"
};

// Runs the listing of options (complete, checked by CheckListPaths) and puts the listing
// file in place, the target's directory locked from the temporary file's creation to its
// rename. A target whose directory is missing, a target that is no plain file, any failed
// write, read or rename ends in the fatal error report, after the temporary file has been
// removed. The listing being written is never listed as a file of the tree.
void RunList(const ListOptions& options);
// Writes the header, one block per table entry that has rows (or every one with
// showEmpty) and the final lines of the statistics level; for a listing of records
// (recordFormat) the records of every table entry's rows instead.
void WriteListing(const ListOptions& options, ListingFile& file, const DirectoryTable& table,
                  std::int64_t count);
// Writes one directory's block: path line, column heads, rows and, from level 1, its total.
// A UTF-8 listing shows the path from nativePath (the directory's native form) when given.
void WriteDirectoryBlock(const ListOptions& options, ListingFile& file, const std::string& longPath,
                         const std::vector<FileEntry>& rows, const DirectoryTotals& totals,
                         const std::string& nativePath = "");
// Writes text (CP437; in UTF-8 for a UTF-8 listing) and CR LF (kept until FlushListing or
// until enough lines are collected).
void WriteListingLine(ListingFile& file, const std::string& text);
// Writes the collected lines; a failure is the fatal error report (for standard output a
// quiet end when its reader has gone).
void FlushListing(ListingFile& file);
// The 80-character listing line of one row (79 from ten hours on, one more for each digit of
// the hours beyond two from 100 hours on).
std::string ListingRowText(const FileEntry& entry);
