// The directory search, the two path forms and attributes of platform/find.h over POSIX.
//
// A search reads its directory once, sorts the native names by their bytes and then
// asks for each entry's status only when it is about to be returned; entries that the
// allowed attributes rule out by their directory type or name are skipped unasked (and, in
// a search for directories only, entries the directory lists as regular files).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/find.h"
#include "platform/posix/search_entries.h"

namespace platform {

namespace {

constexpr char kLabelDirectory[] = "/dev/disk/by-label";

struct Search {
  bool isOpen = false;
  int directory = -1;           // descriptor of the searched directory, -1 for none
  std::string nativeDirectory;  // its path, for the report of a status that cannot be read
  std::string maskName;         // the mask's last component (display form)
  std::uint32_t allowed = 0;
  bool directoriesOnly = false;  // FindInNativeDirectory's walk of subdirectories
  std::vector<SearchEntry> entries;
  std::size_t next = 0;
  std::string pendingLabel;  // the volume label not yet returned
};

Search gSearch;

// A directory's path ("", "." or ending in "/" or not) joined with a name in it.
std::string JoinedPath(const std::string& directory, std::string_view name) {
  if (directory.empty() || directory == ".") {
    return std::string(name);
  }
  std::string path = directory;
  if (path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string::npos; }

// True when no native name but text itself has text as its display form: printable
// ASCII without "_", which the conversion gives for nothing else.
bool IsOwnDisplayForm(std::string_view text) {
  for (char ch : text) {
    if (ch < 0x20 || ch > 0x7E || ch == '_') {
      return false;
    }
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat info {};
  return ::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Every name in the directory open as descriptor (without "." and ".." and, with a
// passedOver test, without the entries it gives true for), in byte order; none when it
// cannot be read.
// errorNumber tells a failed read (0 when the directory was read to its end).
std::vector<SearchEntry> ReadEntries(int descriptor,
                                     bool (*passedOver)(const SearchEntry&) = nullptr,
                                     int* errorNumber = nullptr) {
  std::vector<SearchEntry> entries;
  const auto failed = [errorNumber](int error) {
    if (errorNumber != nullptr) {
      *errorNumber = error;
    }
  };
  failed(0);
  const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    failed(errno);
    return entries;
  }
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    failed(errno);
    ::close(copy);
    return entries;
  }
  ::rewinddir(stream);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      failed(errno);
      break;
    }
    if (IsDotName(entry->d_name)) {
      continue;
    }
    SearchEntry found{entry->d_name, entry->d_type};
    if (passedOver == nullptr || !passedOver(found)) {
      entries.push_back(std::move(found));
    }
  }
  ::closedir(stream);
  std::sort(entries.begin(), entries.end(),
            [](const SearchEntry& a, const SearchEntry& b) { return a.nativeName < b.nativeName; });
  return entries;
}

std::vector<std::string> NamesIn(const std::string& nativeDirectory) {
  std::vector<std::string> names;
  const int descriptor = ::open(nativeDirectory.empty() ? "." : nativeDirectory.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return names;
  }
  for (SearchEntry& entry : ReadEntries(descriptor)) {
    names.push_back(std::move(entry.nativeName));
  }
  ::close(descriptor);
  return names;
}

// The native name in nativeDirectory ("" or ending in "/") that the component stands
// for: the same bytes first, then a name whose display form equals it (the first in
// byte order); false when there is none.
bool FindNativeComponent(const std::string& nativeDirectory, const std::string& component,
                         std::string& nativeName) {
  if (EntryExists(nativeDirectory + component)) {
    nativeName = component;
    return true;
  }
  if (IsOwnDisplayForm(component)) {
    return false;
  }
  const std::string candidate = NativeFromCp437(component);
  if (candidate != component && EntryExists(nativeDirectory + candidate) &&
      DisplayNameOf(candidate) == component) {
    nativeName = candidate;
    return true;
  }
  for (const std::string& name : NamesIn(nativeDirectory)) {
    if (DisplayNameOf(name) == component) {
      nativeName = name;
      return true;
    }
  }
  return false;
}

// The path with each existing component resolved: to its native name (toLong false) or
// to that name's display form (toLong true). Missing components stay as written (native:
// converted). ShortPathOf's "" for a wildcard in a directory component is the caller's.
std::string ResolvePath(const std::string& path, bool toLong) {
  std::string native;  // the resolved native path so far, for the lookups
  std::string result;
  bool parentExists = true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    const bool isLast = slash == std::string::npos;
    if (isLast) {
      slash = path.size();
    }
    const std::string component = path.substr(start, slash - start);
    std::string nativeName;
    if (component.empty() || IsDotName(component)) {
      nativeName = component;
      result += component;
    } else if (parentExists && !HasWildcard(component) &&
               FindNativeComponent(native, component, nativeName)) {
      result += toLong ? DisplayNameOf(nativeName) : nativeName;
    } else {
      parentExists = false;
      nativeName = NativeFromCp437(component);
      result += toLong ? component : nativeName;
    }
    native += nativeName;
    if (isLast) {
      break;
    }
    native += '/';
    result += '/';
    start = slash + 1;
  }
  return result;
}

bool HasWildcardDirectory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash != std::string::npos && HasWildcard(std::string_view(path).substr(0, slash));
}

std::string LastComponent(std::string_view path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') {
    --end;
  }
  const std::size_t slash = path.substr(0, end).rfind('/');
  return std::string(path.substr(slash == std::string_view::npos ? 0 : slash + 1,
                                 end - (slash == std::string_view::npos ? 0 : slash + 1)));
}

// Undoes the escaping of udev's by-label names ("\x20" for a blank).
std::string UnescapeLabel(std::string_view name) {
  std::string label;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const std::string hex(name.substr(i + 2, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        label += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    label += name[i];
  }
  return label;
}

// The label of the file system that holds nativeDirectory, as udev names its device in
// /dev/disk/by-label; "" when the host does not tell it.
std::string VolumeLabelOf(const std::string& nativeDirectory) {
  struct stat directoryInfo {};
  if (::stat(nativeDirectory.c_str(), &directoryInfo) != 0) {
    return "";
  }
  for (const std::string& name : NamesIn(kLabelDirectory)) {
    struct stat deviceInfo {};
    const std::string path = std::string(kLabelDirectory) + "/" + name;
    if (::stat(path.c_str(), &deviceInfo) == 0 && S_ISBLK(deviceInfo.st_mode) &&
        deviceInfo.st_rdev == directoryInfo.st_dev) {
      return Cp437FromUtf8(UnescapeLabel(name));
    }
  }
  return "";
}

// True when the search passes over an entry by its name and directory type alone.
bool IsPassedOver(const SearchEntry& entry) {
  return IsPassedOverUnasked(entry.nativeName, entry.type, gSearch.allowed,
                             gSearch.directoriesOnly);
}

// Fills the open search's entries from its directory (gSearch.directory, open); the errno
// of a failed read, else 0.
int ReadSearchEntries() {
  if (gSearch.maskName.empty()) {
    return 0;
  }
  if (!HasWildcard(gSearch.maskName) && IsOwnDisplayForm(gSearch.maskName)) {
    // One name that only itself displays as: ask for it alone instead of reading all.
    if (!IsDotName(gSearch.maskName)) {
      gSearch.entries.push_back(SearchEntry{gSearch.maskName, DT_UNKNOWN});
    }
    return 0;
  }
  // What NextMatch would pass over unasked is neither kept nor sorted.
  int errorNumber = 0;
  gSearch.entries = ReadEntries(gSearch.directory, IsPassedOver, &errorNumber);
  return errorNumber;
}

// Opens the search of maskName's matches in the directory at the native path given.
void StartSearchIn(const std::string& nativeDirectory, const std::string& maskName,
                   std::uint32_t allowed) {
  gSearch.isOpen = true;
  gSearch.maskName = maskName;
  gSearch.allowed = allowed;
  gSearch.nativeDirectory = nativeDirectory;
  if (allowed == kAttributeVolumeLabel) {
    const std::string label = VolumeLabelOf(nativeDirectory);
    if (!label.empty() && MatchesMask(gSearch.maskName, label)) {
      gSearch.pendingLabel = label;
    }
    return;
  }
  gSearch.directory = ::open(nativeDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gSearch.directory < 0) {
    return;
  }
  ReadSearchEntries();
}

void StartSearch(const std::string& mask, std::uint32_t allowed) {
  const std::size_t slash = mask.rfind('/');
  const std::string directoryPart = slash == std::string::npos ? "" : mask.substr(0, slash + 1);
  const std::string maskName = slash == std::string::npos ? mask : mask.substr(slash + 1);
  std::string nativeDirectory = ".";
  if (!directoryPart.empty()) {
    if (HasWildcard(directoryPart)) {
      gSearch.isOpen = true;  // a search that finds nothing
      return;
    }
    nativeDirectory = ResolvePath(directoryPart, false);
  }
  StartSearchIn(nativeDirectory, maskName, allowed);
}

std::string NextMatch() {
  if (!gSearch.pendingLabel.empty()) {
    FindRecord = FindRecordData{};
    FindRecord.attributes = kAttributeVolumeLabel;
    FindRecord.longName = std::move(gSearch.pendingLabel);
    gSearch.pendingLabel.clear();
    return FindRecord.longName;
  }
  while (gSearch.next < gSearch.entries.size()) {
    const SearchEntry& entry = gSearch.entries[gSearch.next++];
    const std::string& native = entry.nativeName;
    if (IsPassedOver(entry)) {
      continue;
    }
    std::string display = DisplayNameOf(native);
    if (!MatchesMask(gSearch.maskName, display)) {
      continue;
    }
    struct stat info {};
    bool followed = false;
    if (const int error = StatusOf(gSearch.directory, native.c_str(), info, followed); error != 0) {
      if (IsGoneError(error)) {
        continue;  // gone since the directory was read
      }
      FatalFileError(FileStatus{error, "stat"}, JoinedPath(gSearch.nativeDirectory, native));
    }
    const std::uint32_t attributes = AttributesFromStatus(info, followed, native);
    if (!AdmitsAttributes(attributes, gSearch.allowed) ||
        (gSearch.directoriesOnly && (attributes & kAttributeDirectory) == 0)) {
      continue;
    }
    FillStatus(FindRecord, info, attributes);
    bool linked = false;
    if (const int error = LinkStateOf(gSearch.directory, native.c_str(), entry.type, linked);
        error != 0) {
      if (IsGoneError(error)) {
        continue;
      }
      FatalFileError(FileStatus{error, "stat"}, JoinedPath(gSearch.nativeDirectory, native));
    }
    FindRecord.linked = linked;
    FindRecord.shortName = display == native ? "" : native;
    FindRecord.longName = std::move(display);
    return FindRecord.longName;
  }
  return "";
}

}  // namespace

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

bool MeansNoSuchEntry(int errorNumber) {
  return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == EACCES ||
         errorNumber == ELOOP || errorNumber == ENAMETOOLONG;
}

std::uint32_t AttributesFromStatus(const struct stat& info, bool followed, std::string_view name) {
  std::uint32_t attributes = 0;
  if (!followed) {
    attributes |= kAttributeSystem;  // a link that leads nowhere
  } else if (S_ISDIR(info.st_mode)) {
    attributes |= kAttributeDirectory;
  } else if (!S_ISREG(info.st_mode)) {
    attributes |= kAttributeSystem;
  }
  if (!name.empty() && name.front() == '.' && !IsDotName(name)) {
    attributes |= kAttributeHidden;
  }
  if ((info.st_mode & S_IWUSR) == 0) {
    attributes |= kAttributeReadOnly;
  }
  return attributes;
}

namespace {

// fstatat, asked again when a signal interrupted it; 0 or the errno.
int StatAt(int directory, const char* name, struct stat& info, int flags) {
  for (;;) {
    if (::fstatat(directory, name, &info, flags) == 0) {
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

// True for the errors of following a link that belong to the link itself: it leads nowhere.
bool LeadsNowhere(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EACCES ||
         error == ENAMETOOLONG;
}

}  // namespace

int StatusOf(int directory, const char* name, struct stat& info, bool& followed) {
  followed = true;
  const int followError = StatAt(directory, name, info, 0);
  if (followError == 0) {
    return 0;
  }
  // The entry's own status: gone, or a link (whose target may be the fault), or what else it is.
  if (const int ownError = StatAt(directory, name, info, AT_SYMLINK_NOFOLLOW); ownError != 0) {
    return ownError;
  }
  if (!S_ISLNK(info.st_mode)) {
    return 0;  // no link: its own status is the whole of it (the first call's fault passed)
  }
  followed = false;
  return LeadsNowhere(followError) ? 0 : followError;
}

int LinkStateOf(int directory, const char* nativeName, unsigned char type, bool& linked) {
  if (type != DT_UNKNOWN) {
    linked = type == DT_LNK;
    return 0;
  }
  struct stat info {};
  const int error = StatAt(directory, nativeName, info, AT_SYMLINK_NOFOLLOW);
  linked = error == 0 && S_ISLNK(info.st_mode);
  return error;
}

namespace {

// True when the directory type alone shows that the allowed attributes rule it out.
bool RuledOutByType(unsigned char type, std::uint32_t allowed) {
  switch (type) {
    case DT_DIR:
      return (allowed & kAttributeDirectory) == 0;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return (allowed & kAttributeSystem) == 0;
    default:
      return false;
  }
}

}  // namespace

bool IsPassedOverUnasked(std::string_view nativeName, unsigned char type, std::uint32_t allowed,
                         bool directoriesOnly) {
  const bool hidden = !nativeName.empty() && nativeName.front() == '.';
  return (hidden && (allowed & kAttributeHidden) == 0) || RuledOutByType(type, allowed) ||
         (directoriesOnly && type == DT_REG);
}

void FillStatus(FindRecordData& record, const struct stat& info, std::uint32_t attributes) {
  record.attributes = attributes;
  record.writeTimeSeconds = info.st_mtime < 0 ? 0 : static_cast<std::uint64_t>(info.st_mtime);
  record.size = static_cast<std::uint64_t>(info.st_size);
  record.device = static_cast<std::uint64_t>(info.st_dev);
  record.inode = static_cast<std::uint64_t>(info.st_ino);
}

std::string FindMatch(const std::string& mask, std::uint32_t allowedAttributes) {
  if (!mask.empty()) {
    CloseFind();
    StartSearch(mask, allowedAttributes);
  }
  if (!gSearch.isOpen) {
    return "";
  }
  return NextMatch();
}

std::string FindInNativeDirectory(const std::string& nativeDirectory, const std::string& maskName,
                                  std::uint32_t allowedAttributes, bool directoriesOnly) {
  CloseFind();
  gSearch.directoriesOnly = directoriesOnly;
  StartSearchIn(nativeDirectory.empty() ? "." : nativeDirectory, maskName, allowedAttributes);
  return NextMatch();
}

bool IdentityOf(const DirectoryHandle& directory, std::uint64_t& device, std::uint64_t& inode) {
  struct stat info {};
  if (::fstat(directory.descriptor, &info) != 0) {
    return false;
  }
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

bool IdentityOf(const std::string& nativePath, std::uint64_t& device, std::uint64_t& inode) {
  struct stat info {};
  if (::stat(nativePath.empty() ? "." : nativePath.c_str(), &info) != 0) {
    return false;
  }
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

void CloseFind() {
  if (gSearch.directory >= 0) {
    ::close(gSearch.directory);
  }
  gSearch = Search{};
}

std::string ShortPathOf(const std::string& longPath) {
  if (longPath.empty() || HasWildcardDirectory(longPath)) {
    return "";
  }
  return ResolvePath(longPath, false);
}

std::string LongPathOf(const std::string& path) {
  if (path.empty()) {
    return "";
  }
  return ResolvePath(path, true);
}

bool AttributesOf(const std::string& nativePath, std::uint32_t& attributes, int& errorNumber) {
  struct stat info {};
  bool followed = false;
  errorNumber = StatusOf(AT_FDCWD, nativePath.c_str(), info, followed);
  if (errorNumber == ENAMETOOLONG) {
    // Longer than the host's limit: asked in its directory, opened a stretch at a time.
    std::string name;
    const int directory = OpenParentDirectory(nativePath, name);
    if (directory < 0) {
      errorNumber = errno;
    } else {
      errorNumber = StatusOf(directory, name.empty() ? "." : name.c_str(), info, followed);
      ::close(directory);
    }
  }
  if (errorNumber != 0) {
    if (!MeansNoSuchEntry(errorNumber)) {
      FatalFileError(FileStatus{errorNumber, "stat"}, nativePath);
    }
    return false;
  }
  attributes = AttributesFromStatus(info, followed, LastComponent(nativePath));
  errorNumber = 0;
  return true;
}

bool AttributesAt(const DirectoryHandle& directory, const std::string& nativeName,
                  std::uint32_t& attributes, int& errorNumber) {
  struct stat info {};
  bool followed = false;
  const int base = directory.descriptor >= 0 ? directory.descriptor : AT_FDCWD;
  errorNumber = StatusOf(base, nativeName.c_str(), info, followed);
  if (errorNumber != 0) {
    if (!MeansNoSuchEntry(errorNumber)) {
      FatalFileError(FileStatus{errorNumber, "stat"}, PathInDirectory(directory, nativeName));
    }
    return false;
  }
  attributes = AttributesFromStatus(info, followed, nativeName);
  errorNumber = 0;
  return true;
}

}  // namespace platform
