#pragma once
// The -UTF8 listing: the CP437 listing's lines as UTF-8, names in their full native form.
//
// Every line keeps its characters and their columns; only names and paths that CP437 shows
// with "_" show their own characters. Widths and cuts count characters, not bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "listing/directory_walk.h"

// Characters (code points) of UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// The first count characters of UTF-8 text (all of it when shorter).
std::string Utf8Prefix(std::string_view text, std::size_t count);
// UTF-8 text without its first count characters.
std::string Utf8DropPrefix(std::string_view text, std::size_t count);

// The UTF-8 display form of a native name less its last cutCharacters characters (the
// extension the CP437 display name lost), aligned character by character with that name.
std::string Utf8DisplayName(const std::string& nativeName, std::size_t cutCharacters);
// The UTF-8 form of a listing row: the name field from entry.utf8Name (displayName when it is
// empty) cut at 50 characters as the CP437 row is, the other fields converted.
std::string Utf8ListingRowText(const FileEntry& entry);
// The path shown in a directory block, in UTF-8 from the directory's native path: its first
// typedCharacters characters dropped unless fullPath, "Root" when nothing is left, the last
// "/" removed, "..." and the last 67 characters beyond 70.
std::string Utf8ShownPath(const std::string& nativePath, std::size_t typedCharacters,
                          bool fullPath);
