#pragma once
// The long-file-name operations: directory searches over display names, the two forms
// of a path, existence tests, delete and rename.
//
// Two forms of every path are carried side by side: the long form is the CP437 display
// form (searching, sorting, everything shown or written); the short form is the native
// byte form (opening, attributes, rename, delete). For ASCII names both are the same.
// The separator is "/" only.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;  // name begins with "."
inline constexpr std::uint32_t kAttributeSystem = 0x04;  // neither file nor directory
inline constexpr std::uint32_t kAttributeVolumeLabel = 0x08;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;

// The shared record of the last match.
struct FindRecordData {
  std::uint32_t attributes = 0;
  std::uint64_t writeTimeSeconds = 0;
  std::uint64_t size = 0;    // 64-bit size of the (followed) entry
  std::uint64_t device = 0;  // of the followed entry, so a walk can visit each
  std::uint64_t inode = 0;   // directory once
  bool linked = false;       // the entry is a symbolic link (its type, size... are followed)
  std::string longName;      // display (CP437) form of the entry's name
  std::string shortName;     // native name when it differs from longName's bytes, else ""
};

extern FindRecordData FindRecord;

// A non-empty mask (a long-form path whose last component may hold "*" and "?") closes any
// open search and starts a new one; an empty mask continues it. Returns the long name of the
// next entry whose display name matches the last component (case-sensitively) and whose
// attributes are allowed (0 admits plain files only; hidden, system and directory entries
// need their bit; 08h alone gives the volume label), "" when there is none. Entries come in
// byte order of their native names, never "." or ".."; an unreadable directory yields none.
std::string FindMatch(const std::string& mask, std::uint32_t allowedAttributes);
// Ends the open search; harmless when none is open.
void CloseFind();
// Starts a search like FindMatch's in the directory nativeDirectory ("" for the current one,
// else ending in "/"), taken as the native bytes given, so that two directories of one
// display form are never confused; continued with FindMatch(""). With directoriesOnly only
// directories are returned, and what the directory lists as a regular file is passed over
// without asking for its status.
std::string FindInNativeDirectory(const std::string& nativeDirectory, const std::string& maskName,
                                  std::uint32_t allowedAttributes, bool directoriesOnly);
// Device and inode of an open directory; false when the host cannot tell.
bool IdentityOf(const DirectoryHandle& directory, std::uint64_t& device, std::uint64_t& inode);
// Device and inode of what a native path names (links followed; "" is the current
// directory); false when the host cannot tell.
bool IdentityOf(const std::string& nativePath, std::uint64_t& device, std::uint64_t& inode);

// True when a match of the pattern exists and either attributes is 0 or the match has one
// of the given bits; closes its search.
bool FileExists(const std::string& pattern, std::uint32_t attributes);

// Each existing component replaced by the native name whose display form equals it (an
// exact native match first); missing components converted as written; "" for an empty
// path or a directory component holding "*" or "?".
std::string ShortPathOf(const std::string& longPath);
// Each existing component replaced by the display form of its native name.
std::string LongPathOf(const std::string& path);

// Attributes of a native path (links followed); false when there is no such entry
// (MeansNoSuchEntry). A status that cannot be read for another reason (an I/O error of the file
// system) is the fatal report "stat", never taken for a missing entry.
bool AttributesOf(const std::string& nativePath, std::uint32_t& attributes, int& errorNumber);
// Attributes of nativeName in directory (links followed), as AttributesOf.
bool AttributesAt(const DirectoryHandle& directory, const std::string& nativeName,
                  std::uint32_t& attributes, int& errorNumber);
// True for the errors of a status query that mean the path names nothing the user can reach:
// missing, a file where a directory was meant, out of reach, a loop, too long.
bool MeansNoSuchEntry(int errorNumber);

// Deletes a file given in long form (also when read-only); a missing file is fatal.
void RemoveFile(const std::string& longPath);
// Renames long-form oldName to newName in one step (an existing newName is replaced);
// returns false when the host refused, which callers that may stay silent ignore.
bool RenameFile(const std::string& oldName, const std::string& newName);

// True when name matches mask: "*" stands for any run of characters (also none), "?" for
// exactly one; every other character stands for itself, case included.
bool MatchesMask(std::string_view mask, std::string_view name);
// True when a search allowing allowedAttributes returns an entry with entryAttributes:
// each of its hidden, system, volume-label and directory bits must be allowed.
bool AdmitsAttributes(std::uint32_t entryAttributes, std::uint32_t allowedAttributes);
// The display (CP437) form of a native name; printable ASCII stays as it is.
std::string DisplayNameOf(std::string_view nativeName);

// Removes leading and trailing blanks (character 32 only).
std::string TrimBlanks(std::string_view text);
// The text of a fixed-length field up to its first NUL, or "" when it holds none.
std::string CutAtNul(std::string_view field);

}  // namespace platform
