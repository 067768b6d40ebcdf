#pragma once
// The classification of the files of a LIST scan: by extension from one table, for .MP3 and
// .WAV files by their contents too (their header panel shown), and the counting of each kind.

#include <string>
#include <vector>

#include "listing/listing_records.h"
#include "platform/files.h"
#include "platform/walk_ahead.h"

// Classifies, analyses and counts the file the walk has taken last (entry.nativeName and
// entry.sizeBytes set), opening it through file (walk.OpenEntry) when its contents count; true
// when the show filter lists it: entry then holds its row and totals count it. False also for
// a file that vanished before its opening; any other failure to open or read it is the fatal
// error report.
bool ScanFile(const ListOptions& options, platform::WalkAhead& walk, platform::FileHandle& file,
              const std::string& longName, FileEntry& entry, DirectoryTotals& totals);

// The extensions (lower case, dot included) of the files whose audio properties and tags a
// listing of records reads with TagLib (.flac, .ogg, ...; not .wav, which is opened anyway).
std::vector<std::string> ExtensionsReadByTagLib();

// Test seam: hook runs right before a found file is opened, by whichever thread opens it, one
// call at a time (nullptr removes it), so a test can make a file vanish between the search and
// its opening.
void SetBeforeOpenHookForTest(void (*hook)(const std::string& nativePath));
