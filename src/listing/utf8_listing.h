#pragma once
// UTF-8 text for the -UTF8 listing, measured and cut by characters, not bytes: the listing's
// lines keep their characters and columns, only names and paths that CP437 shows with "_"
// show their own characters.

#include <cstddef>
#include <string>
#include <string_view>

// Characters (code points) of UTF-8 text.
std::size_t Utf8Length(std::string_view text);
// The first count characters of UTF-8 text (all of it when shorter).
std::string Utf8Prefix(std::string_view text, std::size_t count);
// UTF-8 text without its first count characters.
std::string Utf8DropPrefix(std::string_view text, std::size_t count);

// The UTF-8 display form of a native name less its last cutCharacters characters (the
// extension the CP437 display name lost), aligned character by character with that name.
std::string Utf8DisplayName(const std::string& nativeName, std::size_t cutCharacters);
