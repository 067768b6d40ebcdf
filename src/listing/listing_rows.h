#pragma once
// The composed lines of a directory block of the listing: one row per listed file, and the
// path line, in CP437 and (-UTF8) in UTF-8 with the same columns, counted in characters.
//
// Row columns, 1-based: name 1-50, type 52-54, KBytes 56-61, Bit 63-65, C 67, SA 69-70,
// time 72-80, as the column header names them.

#include <cstddef>
#include <string>
#include <string_view>

#include "listing/listing_records.h"

// What widths and cuts count: bytes of CP437 text, or characters of UTF-8 text.
enum class TextMeasure { kBytes, kUtf8Characters };

// The 80-character listing line of one row (79 from ten hours on, one more for each digit of
// the hours beyond two from 100 hours on).
std::string ListingRowText(const FileEntry& entry);
// ListingRowText appended to line (whose room a caller can keep from row to row).
void AppendListingRowText(std::string& line, const FileEntry& entry);
// The UTF-8 form of a listing row: the name field from entry.utf8Name (displayName when it is
// empty) cut at 50 characters as the CP437 row is, the other fields converted.
std::string Utf8ListingRowText(const FileEntry& entry);

// The path a directory block shows for path (a directory's long path in CP437, or the UTF-8
// display form of its native path): without its first typedCharacters characters (the start
// path as typed) unless fullPath, "Root" when nothing is left, its last "/" removed, and "..."
// with its last 67 characters when it is longer than 70.
std::string ShownPath(std::string_view path, std::size_t typedCharacters, bool fullPath,
                      TextMeasure measure);
// The path line of a directory block: "Path: " and shown, blanks up to 80 columns.
std::string PathLineText(const std::string& shown, TextMeasure measure);
