#pragma once
// The classification of the files of a LIST scan: by extension from one table, for .MP3 and
// .WAV files by their contents too (their header panel shown), and the counting of each kind.

#include <string>

#include "listing/listing_records.h"
#include "platform/directory_chain.h"

// Classifies, analyses and counts one file found by the search (entry.nativeName and
// entry.sizeBytes set) in directory; true when the show filter lists it: entry then holds its
// row and totals count it. False also for a file that vanished before its opening; any other
// failure to open or read it is the fatal error report.
bool ScanFile(const ListOptions& options, const platform::DirectoryHandle& directory,
              const std::string& longName, FileEntry& entry, DirectoryTotals& totals);

// Test seam: hook runs right before a found file is opened (nullptr removes it), so a test
// can make a file vanish between the search and its opening.
void SetBeforeOpenHookForTest(void (*hook)(const std::string& nativePath));
