#pragma once
// A temporary directory tree for tests: files, directories, links, FIFOs and sockets
// made under a fresh directory that is removed again with everything in it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Owns one fresh directory below $TMPDIR (or /tmp). Every relative path names an entry
// below it ("a/b.mp3"); parent directories are made as needed. Failures throw
// std::runtime_error, so a broken fixture shows as a failing test, not a wrong result.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The absolute native path of the directory, without a final "/".
  const std::string& Root() const { return root_; }
  // Root() + "/" + relative (Root() itself for ""): the path as typed on a command line.
  std::string Path(std::string_view relative) const;
  // The directory as a command's directory text, with its final "/".
  std::string Slash() const { return root_ + "/"; }
  // The directory and an entry below it as filesystem paths, for std::filesystem.
  std::filesystem::path RootPath() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return RootPath() / relative; }

  // Writes a regular file with exactly these bytes (replacing an existing one).
  void WriteFile(std::string_view relative, std::string_view contents = "");
  // Writes a file of size bytes (a repeating pattern), for size and KByte tests.
  void WriteFileOfSize(std::string_view relative, std::size_t sizeBytes);
  void MakeDirectory(std::string_view relative);
  // A symbolic link at relative whose content is target (as given; may dangle).
  void MakeLink(std::string_view relative, std::string_view target);
  void MakeFifo(std::string_view relative);
  // A bound Unix-domain socket (the socket is closed again, the entry stays).
  void MakeSocket(std::string_view relative);
  // chmod; a directory made unreadable here gets its rights back before the removal (as
  // does every directory the test took rights from in other ways, while it can be reached).
  void SetMode(std::string_view relative, unsigned mode);

  std::string ReadFile(std::string_view relative) const;
  // True when an entry exists (a dangling link counts).
  bool Exists(std::string_view relative) const;
  // The names in a directory (without "." and ".."), in byte order.
  std::vector<std::string> Names(std::string_view relative = "") const;

 private:
  std::string root_;
  std::vector<std::string> restricted_;
};

}  // namespace test_support
