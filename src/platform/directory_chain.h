#pragma once
// The directories from a walk's base down to the one the walk is in, each opened relative to
// the one above it, so that a walk opens only what differs from one directory to the next
// and no path length limits how deep it goes.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// Descriptors held at most by one chain; a level beyond them is opened again, relative to
// the nearest held level above it, when the walk comes back to it.
inline constexpr std::size_t kHeldChainDirectories = 128;

struct DirectoryChainLevel {
  std::string nativeName;  // one component of the path
  DirectoryHandle handle;  // descriptor -1 when given back; path only on the last level
};

struct DirectoryChain {
  bool isAbsolute = false;
  DirectoryHandle base;  // "/" or the current directory, opened on first use
  std::vector<DirectoryChainLevel> levels;
  std::size_t heldCount = 0;  // levels whose descriptor is open

  DirectoryChain() = default;
  ~DirectoryChain();  // closes what is still open (every way out of a walk)
  DirectoryChain(const DirectoryChain&) = delete;
  DirectoryChain& operator=(const DirectoryChain&) = delete;
};

// Moves the chain's end to nativeDirectory (a native path; "" is the current directory):
// the levels it shares with the path stay, the rest is opened name by name, links followed.
// On success directory points at the end's handle (its path is nativeDirectory), valid
// until the chain moves or closes; on failure the chain ends above the name that failed.
FileStatus MoveChainTo(DirectoryChain& chain, const std::string& nativeDirectory,
                       const DirectoryHandle*& directory);
// Closes every directory of the chain.
void CloseChain(DirectoryChain& chain);

}  // namespace platform
