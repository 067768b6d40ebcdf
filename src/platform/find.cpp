// The pure parts of the long-file-name operations: masks, attribute admission, display
// names, the text helpers, and the operations built on the search and the two path forms.
#include "platform/find.h"

#include <cerrno>

#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/files.h"

namespace platform {

namespace {

// The longest name RenameFile passes on; a longer one is refused as the host did.
constexpr std::size_t kLongestRenameName = 499;

constexpr std::uint32_t kSpecialAttributes =
    kAttributeHidden | kAttributeSystem | kAttributeVolumeLabel | kAttributeDirectory;

bool IsPrintableAscii(std::string_view text) {
  for (char ch : text) {
    if (ch < 0x20 || ch > 0x7E) {
      return false;
    }
  }
  return true;
}

}  // namespace

FindRecordData FindRecord;

bool MatchesMask(std::string_view mask, std::string_view name) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t m = 0;
  std::size_t n = 0;
  std::size_t starInMask = kNone;  // the last "*" met, for backtracking
  std::size_t starInName = 0;      // where that "*" began to consume
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starInMask = m++;
      starInName = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (starInMask != kNone) {
      m = starInMask + 1;
      n = ++starInName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') {
    ++m;
  }
  return m == mask.size();
}

bool AdmitsAttributes(std::uint32_t entryAttributes, std::uint32_t allowedAttributes) {
  return (entryAttributes & kSpecialAttributes & ~allowedAttributes) == 0;
}

std::string DisplayNameOf(std::string_view nativeName) {
  if (IsPrintableAscii(nativeName)) {
    return std::string(nativeName);
  }
  return Cp437FromUtf8(nativeName);
}

bool FileExists(const std::string& pattern, std::uint32_t attributes) {
  if (pattern.empty()) {
    CloseFind();
    return false;
  }
  bool found = false;
  std::string name = FindMatch(pattern, attributes);
  while (!name.empty()) {
    if (attributes == 0 || (FindRecord.attributes & attributes) != 0) {
      found = true;
      break;
    }
    name = FindMatch("", attributes);
  }
  CloseFind();
  return found;
}

void RemoveFile(const std::string& longPath) {
  const std::string nativePath = ShortPathOf(longPath);
  if (nativePath.empty()) {
    FatalError("delete", longPath, ENOENT);
  }
  RequireOk(DeleteFile(nativePath), nativePath);
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
  if (oldName.size() > kLongestRenameName || newName.size() > kLongestRenameName) {
    return false;
  }
  const std::string nativeFrom = ShortPathOf(oldName);
  const std::string nativeTo = ShortPathOf(newName);
  if (nativeFrom.empty() || nativeTo.empty()) {
    return false;
  }
  // A FIFO, socket or device under the new name is refused rather than replaced: on the
  // old host the rename failed on any existing entry, and such an entry is never ours.
  std::uint32_t attributes = 0;
  int errorNumber = 0;
  if (AttributesOf(nativeTo, attributes, errorNumber) && (attributes & kAttributeSystem) != 0) {
    return false;
  }
  return ReplaceFile(nativeFrom, nativeTo).ok();
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return "";
  }
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string CutAtNul(std::string_view field) {
  const std::size_t nul = field.find('\0');
  if (nul == std::string_view::npos) {
    return "";
  }
  return std::string(field.substr(0, nul));
}

}  // namespace platform
