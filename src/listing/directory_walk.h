#pragma once
// The LIST scan of one directory: its plain files classified, analysed and counted (the
// progress shown on the console), its rows sorted; and the run's totals.

#include <cstdint>
#include <string>
#include <vector>

#include "listing/listing_records.h"
#include "platform/directory_chain.h"

// The run's totals: every directory's totals are added after its scan.
extern DirectoryTotals ListTotals;

// Scans the plain files of one directory: classifies them, analyses MPEG audio and WAV
// Layer III files (their panel shown), fills rows with the listed ones in sorted order and
// totals with the counts, and adds totals to ListTotals. A file that vanished before it
// could be opened is skipped; any other failure to open or read one is fatal. The file
// passedOver (the listing being written) is not one of the directory's files. A directory
// that is unreadable or gone gives no rows; one that cannot be opened for any other reason
// is fatal.
void ListDirectory(const ListOptions& options, const std::string& longPath,
                   const std::string& shortPath, std::vector<FileEntry>& rows,
                   DirectoryTotals& totals, const FileIdentity& passedOver = {});
// ListDirectory with the directory opened through chain (moved there from where it stood),
// so that a walk through the table opens each directory relative to one held above it; the
// files are opened relative to the directory.
void ListDirectoryInChain(const ListOptions& options, platform::DirectoryChain& chain,
                          const std::string& longPath, const std::string& shortPath,
                          std::vector<FileEntry>& rows, DirectoryTotals& totals,
                          const FileIdentity& passedOver = {});
// The scan of ListDirectory in a directory already open (nullptr: one that gives no entries);
// longPath is what the progress lines show.
void ListOpenDirectory(const ListOptions& options, const platform::DirectoryHandle* directory,
                       const std::string& longPath, std::vector<FileEntry>& rows,
                       DirectoryTotals& totals, const FileIdentity& passedOver = {});
