/*
 * Builds a scratch directory for a test and removes it again. The constructor creates it and keeps
 * its path in root_, which Path puts in front of the names given to the other methods. The methods
 * that create an entry make its parent directories first and throw when a step fails. SetMode
 * notes directories in restricted_, so that the destructor can open them again before it deletes
 * the tree.
 */
#include "support/temp_tree.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_support {

namespace {

// The message takes its reason from errno, so this must be called before another call can change
// it. Failures reported through an error_code are thrown separately.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error("temp tree: " + what + " '" + path + "': " + std::strerror(errno));
}

// Directories that already exist are no error, so this can run before every entry is made.
void MakeParents(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    throw std::runtime_error("temp tree: mkdir '" + parent.string() + "': " + error.message());
  }
}

}  // namespace

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
  pattern += "/sorbatix-test-XXXXXX";
  // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer ending in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    Fail("mkdtemp", pattern);
  }
  root_ = buffer.data();
}

TempTree::~TempTree() {
  // A failing chmod is ignored here: the directory may be gone already, or lie below one that is
  // still closed, which the walk further down opens.
  for (const std::string& path : restricted_) {
    ::chmod(path.c_str(), 0700);
  }
  // Directories only, and never through a link: a link may point out of the tree.
  namespace fs = std::filesystem;
  // The error_code overloads are used because an exception leaving a destructor would end the
  // program. When increment fails, the iterator becomes the end iterator and the loop stops.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(
           root_, fs::directory_options::skip_permission_denied, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The rights are added before increment enters the directory, so nested closed directories are
    // opened level by level.
    if (it->symlink_status(error).type() == fs::file_type::directory) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(root_, error);
}

std::string TempTree::Path(std::string_view relative) const {
  if (relative.empty()) {
    return root_;
  }
  return root_ + "/" + std::string(relative);
}

void TempTree::WriteFile(std::string_view relative, std::string_view contents) {
  const std::string path = Path(relative);
  MakeParents(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing flushes the buffered bytes, so the check below also catches an error that shows only
  // then, such as a full disk. A failed open is caught there as well, since the stream stays
  // failed.
  out.close();
  if (!out) {
    Fail("write", path);
  }
}

void TempTree::WriteFileOfSize(std::string_view relative, std::size_t sizeBytes) {
  std::string contents(sizeBytes, '\0');
  for (std::size_t i = 0; i < sizeBytes; ++i) {
    // The alphabet repeats: 28 bytes end in "zab".
    contents[i] = static_cast<char>('a' + i % 26);
  }
  WriteFile(relative, contents);
}

void TempTree::MakeDirectory(std::string_view relative) {
  const std::string path = Path(relative);
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) {
    throw std::runtime_error("temp tree: mkdir '" + path + "': " + error.message());
  }
}

void TempTree::MakeLink(std::string_view relative, std::string_view target) {
  const std::string path = Path(relative);
  MakeParents(path);
  // symlink fails when the name is taken, and so do mkfifo and bind below; these three do not
  // replace an entry as WriteFile does.
  if (::symlink(std::string(target).c_str(), path.c_str()) != 0) {
    Fail("symlink", path);
  }
}

void TempTree::MakeFifo(std::string_view relative) {
  const std::string path = Path(relative);
  MakeParents(path);
  if (::mkfifo(path.c_str(), 0644) != 0) {
    Fail("mkfifo", path);
  }
}

void TempTree::MakeSocket(std::string_view relative) {
  const std::string path = Path(relative);
  MakeParents(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too, so a path exactly as long as sun_path is already too long.
  // No system call has failed at this point, so errno is set by hand for Fail.
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    Fail("socket", path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (descriptor < 0) {
    Fail("socket", path);
  }
  const int bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // close may change errno, so the reason bind gave is kept for the message.
  const int savedError = errno;
  ::close(descriptor);
  if (bound != 0) {
    errno = savedError;
    Fail("bind", path);
  }
}

void TempTree::SetMode(std::string_view relative, unsigned mode) {
  const std::string path = Path(relative);
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    Fail("chmod", path);
  }
  // A directory is noted whatever its new mode. Its own missing rights do not hinder stat, which
  // needs only search permission on the directories above it.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    restricted_.push_back(path);
  }
}

std::string TempTree::ReadFile(std::string_view relative) const {
  const std::string path = Path(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail("read", path);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempTree::Exists(std::string_view relative) const {
  struct stat info {};
  // lstat looks at a link itself, not at its target. An entry that cannot be reached also counts
  // as absent.
  return ::lstat(Path(relative).c_str(), &info) == 0;
}

std::vector<std::string> TempTree::Names(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that is missing or cannot be opened gives an empty list, not an exception. The
  // iteration order is unspecified, hence the sort.
  for (const auto& entry : std::filesystem::directory_iterator(Path(relative), error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
