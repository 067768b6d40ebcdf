#pragma once
// The listing as records for scripts and spreadsheets (-Csv, -Json): one record per listed
// file, its MPEG facts and tag fields, over the rows the walk gives for each directory.
//
// The fields are one table of names and values (kFields in record_listing.cpp): its order is
// the CSV header's and every record's, its names the header's and the JSON keys.
//
// CSV: RFC 4180, UTF-8, LF line ends, one header row; a field holding a comma or a double
// quote is quoted, its quotes doubled; an absent value is empty.
// JSON Lines: one object per file with the same fields (numbers as numbers, true/false,
// absent values as null), then one last object {"totals": ...}.
//
// Names are written from their native bytes: valid UTF-8 as it is, each byte that is not
// valid UTF-8 as U+FFFD; control characters are JSON escapes, and U+FFFD in CSV, which has
// no escape. Where the path so written does not give back the native bytes, path_bytes holds
// them percent-escaped (every byte but the unreserved ones of RFC 3986 and "/").

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "listing/check_summary.h"
#include "listing/listing_records.h"

// Files and bytes of one kind of file.
struct RecordCount {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The totals of the records written so far, for the last JSON object.
struct RecordTotals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  double seconds = 0;
  std::array<RecordCount, kFileCategoryCount> categories{};  // by FileCategory
};

// The text that opens the records: the CSV header line; nothing for JSON Lines.
std::string RecordListingHead(std::int16_t format);
// Appends one record per row to out. nativeDirectory is the rows' directory as typed plus the
// walk, in native bytes, ending in "/". The rows are added to totals. duplicates, when not
// empty, holds each row's duplicate_of (-Check).
void AppendRecords(std::int16_t format, const std::string& nativeDirectory,
                   std::span<const FileEntry> rows, RecordTotals& totals, std::string& out,
                   std::span<const std::string> duplicates = {});
// The text that closes the records: the totals object for JSON Lines; nothing for CSV. With
// a check summary (-Check) the object also holds "check" (its counts) and "albums" (the
// incomplete albums and those in a directory without a cover).
std::string RecordListingTail(std::int16_t format, const RecordTotals& totals,
                              const CheckSummary* check = nullptr);

// The category's word in the records: mpeg, wa3, audio, graphics, playlist, other.
std::string_view CategoryWord(FileCategory category);
// The bytes percent-escaped: all but A-Z a-z 0-9 "-" "." "_" "~" and "/" as %XX.
std::string PercentEscaped(std::string_view bytes);
