#pragma once
// The progress lines of the LIST scan on the console: the directory and the file being
// scanned (rows 3 and 4) and the running totals (row 17).

#include <cstdint>
#include <string>

// Row 3 (the directory) changes once per directory and nothing else draws there, so it is
// drawn (drawPath) with the directory's first file; row 4 (the file) for every file. Long
// paths and names keep their ends, where the names of one directory differ.
void ShowScanLines(const std::string& longPath, const std::string& longName, bool drawPath);
// Row 17: files, kilobytes and playing time so far.
void ShowTotalsLine(std::uint64_t files, std::uint64_t bytes, double seconds);
