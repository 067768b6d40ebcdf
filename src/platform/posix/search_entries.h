#pragma once
// The rules of a directory search that the walk's read-ahead shares with find_posix.cpp:
// which entries a search passes over unasked, how an entry's status becomes its attributes
// and its FindRecord fields.

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/find.h"

namespace platform {

struct SearchEntry {
  std::string nativeName;
  unsigned char type = DT_UNKNOWN;  // d_type as readdir gave it
};

bool IsDotName(std::string_view name);
// True when a search allowing allowed (and, with directoriesOnly, for directories only) passes
// over the entry by its name and directory type alone, without asking for its status.
bool IsPassedOverUnasked(std::string_view nativeName, unsigned char type, std::uint32_t allowed,
                         bool directoriesOnly);
// Status of name in directory, links followed; a link that leads nowhere (its target missing, a
// loop, out of reach) gives its own status and followed false. 0 when the status was read, else
// the errno: ENOENT or ENOTDIR when the entry is gone (IsGoneError), any other a status that
// could not be read (an I/O error of the file system), which is never taken for a gone entry.
int StatusOf(int directory, const char* name, struct stat& info, bool& followed);
// True for the errors of StatusOf that say the entry is no longer there.
inline bool IsGoneError(int error) { return error == ENOENT || error == ENOTDIR; }
// Whether the entry is a symbolic link, into linked; asked only where the directory type does
// not tell. 0, or the errno of a status that could not be read (as StatusOf).
int LinkStateOf(int directory, const char* nativeName, unsigned char type, bool& linked);
std::uint32_t AttributesFromStatus(const struct stat& info, bool followed, std::string_view name);
// The attribute, time, size, device and inode fields of record.
void FillStatus(FindRecordData& record, const struct stat& info, std::uint32_t attributes);

}  // namespace platform
