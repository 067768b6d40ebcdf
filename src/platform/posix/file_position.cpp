// The current position of an open file (PositionOf of platform/files.h).
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

FileStatus PositionOf(FileHandle& file, std::uint64_t& offset) {
  if (file.ahead != nullptr) {
    offset = file.position;
    return FileStatus{};
  }
  const off_t position = ::lseek(file.descriptor, 0, SEEK_CUR);
  if (position < 0) {
    return FileStatus{errno, "seek"};
  }
  offset = static_cast<std::uint64_t>(position);
  return FileStatus{};
}

}  // namespace platform
