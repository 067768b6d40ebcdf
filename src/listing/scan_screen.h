#pragma once
// The progress lines of the LIST scan on the console: the directory and the file being
// scanned (rows 3 and 4) and the running totals (row 17).
//
// The labels of those rows stand until something else draws there, which nothing but the
// start of a walk does: they are drawn with the first lines after ForgetDrawnLabels, later
// lines draw their values only, and a totals line whose values did not change draws nothing.

#include <cstdint>
#include <string>

// Row 3 (the directory) changes once per directory and nothing else draws there, so it is
// drawn (drawPath) with the directory's first file; row 4 (the file) for every file. Long
// paths and names keep their ends, where the names of one directory differ.
void ShowScanLines(const std::string& longPath, const std::string& longName, bool drawPath);
// Row 17: files, kilobytes and playing time so far. A value that would run into the next
// label draws the line in full, each label behind the value before it.
void ShowTotalsLine(std::uint64_t files, std::uint64_t bytes, double seconds);
// Row 19, at the end of a run whose walk passed over entries of a live tree (gone, or no longer
// a file or directory when their turn came): "Passed over 3 entries changed during the scan".
// Nothing at all for 0, so a run over a tree that stood still shows the screen it always did.
void ShowPassedOverLine(std::uint64_t entries);
// -Check, row 18 (below the totals): the damaged and truncated files found so far; drawn when
// the count changes (and at a walk's first file).
void ShowCheckLine(std::uint64_t damagedFiles);
// -Check, row 18 from column 40: how far the check of a large file has come, in percent of its
// bytes (the walk's own check); 100 clears it.
void ShowCheckProgress(std::uint64_t doneBytes, std::uint64_t totalBytes);
// The next lines draw their labels again (a walk's start, a screen drawn anew).
void ForgetDrawnLabels();
