/*
 * Splits a path by text alone into directory, name and extension, which joined in that order give
 * the path back.
 */
#include "startup/path_helpers.h"

namespace {

constexpr char kSeparator = '/';

// The length of the directory part: up to and including the last separator.
std::size_t DirectoryLength(std::string_view path) {
  const auto separatorAt = path.rfind(kSeparator);
  return separatorAt == std::string_view::npos ? 0 : separatorAt + 1;
}

}  // namespace

std::string DirectoryOf(const std::string& path) { return path.substr(0, DirectoryLength(path)); }

std::string_view ExtensionViewOf(std::string_view path) {
  // The directory is cut off first so that a dot in it does not count: "a.b/c" has no extension,
  // while ".x" is all extension and has an empty name.
  const std::string_view component = path.substr(DirectoryLength(path));
  const auto dotAt = component.rfind('.');
  return dotAt == std::string_view::npos ? std::string_view() : component.substr(dotAt);
}

std::string ExtensionOf(const std::string& path) { return std::string(ExtensionViewOf(path)); }

std::string FileNameOf(const std::string& path) {
  const std::string component = path.substr(DirectoryLength(path));
  return component.substr(0, component.size() - ExtensionOf(component).size());
}
