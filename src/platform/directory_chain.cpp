#include "platform/directory_chain.h"

#include <string_view>

namespace platform {

namespace {

// Steps through the components of a native path: no empty ones and no ".", while ".." stays
// a component (opened as a name, it means what the host makes of it).
struct ComponentReader {
  std::string_view path;
  std::size_t start = 0;

  bool Next(std::string_view& component) {
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) {
        slash = path.size();
      }
      component = path.substr(start, slash - start);
      start = slash + 1;
      if (!component.empty() && component != ".") {
        return true;
      }
    }
    return false;
  }
};

void CloseLevelsFrom(DirectoryChain& chain, std::size_t depth) {
  while (chain.levels.size() > depth) {
    DirectoryHandle& handle = chain.levels.back().handle;
    if (handle.descriptor >= 0) {
      CloseDirectory(handle);
      chain.heldCount -= 1;
    }
    chain.levels.pop_back();
  }
}

// The open handle of level index - 1 (the base for index 0), opened again from the nearest
// held level above it when it was given back.
FileStatus HandleAbove(DirectoryChain& chain, std::size_t index, const DirectoryHandle*& above) {
  if (index == 0) {
    above = &chain.base;
    return FileStatus{};
  }
  std::size_t held = index - 1;
  while (held > 0 && chain.levels[held].handle.descriptor < 0) {
    --held;
  }
  DirectoryChainLevel& wanted = chain.levels[index - 1];
  if (held == index - 1 && wanted.handle.descriptor >= 0) {
    above = &wanted.handle;
    return FileStatus{};
  }
  const bool fromBase = chain.levels[held].handle.descriptor < 0;
  std::string relative;
  for (std::size_t k = fromBase ? 0 : held + 1; k < index; ++k) {
    relative += (relative.empty() ? "" : "/") + chain.levels[k].nativeName;
  }
  const DirectoryHandle& from = fromBase ? chain.base : chain.levels[held].handle;
  DirectoryHandle reopened;
  FileStatus status = OpenDirectoryAt(DirectoryHandle{from.descriptor, ""}, relative, reopened);
  if (!status.ok()) {
    return status;
  }
  wanted.handle.descriptor = reopened.descriptor;
  chain.heldCount += 1;
  above = &wanted.handle;
  return FileStatus{};
}

// Gives back the descriptor of the highest held level (never the last one), so that the
// chain stays within its budget.
void GiveBackOne(DirectoryChain& chain) {
  for (std::size_t k = 0; k + 1 < chain.levels.size(); ++k) {
    if (chain.levels[k].handle.descriptor >= 0) {
      CloseDirectory(chain.levels[k].handle);
      chain.heldCount -= 1;
      return;
    }
  }
}

}  // namespace

FileStatus MoveChainTo(DirectoryChain& chain, const std::string& nativeDirectory,
                       const DirectoryHandle*& directory) {
  directory = nullptr;
  const bool isAbsolute = !nativeDirectory.empty() && nativeDirectory.front() == '/';
  if (chain.base.descriptor < 0 || isAbsolute != chain.isAbsolute) {
    CloseChain(chain);
    chain.isAbsolute = isAbsolute;
    FileStatus status = OpenDirectory(isAbsolute ? "/" : "", chain.base);
    if (!status.ok()) {
      return status;
    }
  }
  // The levels the path shares with the chain stay; deep paths differ only near their ends,
  // so nothing is copied for the shared part.
  ComponentReader reader{nativeDirectory};
  std::string_view component;
  bool hasComponent = reader.Next(component);
  std::size_t shared = 0;
  while (hasComponent && shared < chain.levels.size() &&
         chain.levels[shared].nativeName == component) {
    ++shared;
    hasComponent = reader.Next(component);
  }
  CloseLevelsFrom(chain, shared);
  if (!chain.levels.empty()) {
    chain.levels.back().handle.path.clear();
  }
  for (; hasComponent; hasComponent = reader.Next(component)) {
    const DirectoryHandle* above = nullptr;
    FileStatus status = HandleAbove(chain, chain.levels.size(), above);
    if (!status.ok()) {
      return status;
    }
    DirectoryHandle opened;
    const std::string name(component);
    status = OpenDirectoryAt(DirectoryHandle{above->descriptor, ""}, name, opened);
    if (!status.ok()) {
      return status;
    }
    if (chain.heldCount >= kHeldChainDirectories) {
      GiveBackOne(chain);
    }
    chain.levels.push_back(DirectoryChainLevel{name, DirectoryHandle{opened.descriptor, ""}});
    chain.heldCount += 1;
  }
  DirectoryHandle& end = chain.levels.empty() ? chain.base : chain.levels.back().handle;
  if (end.descriptor < 0) {
    const DirectoryHandle* above = nullptr;
    FileStatus status = HandleAbove(chain, chain.levels.size(), above);
    if (!status.ok()) {
      return status;
    }
  }
  end.path = nativeDirectory;
  directory = &end;
  return FileStatus{};
}

DirectoryChain::~DirectoryChain() { CloseChain(*this); }

void CloseChain(DirectoryChain& chain) {
  CloseLevelsFrom(chain, 0);
  CloseDirectory(chain.base);
  chain.base.path.clear();
  chain.heldCount = 0;
}

}  // namespace platform
