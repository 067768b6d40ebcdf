// The bare walker LIST -r is measured against: the same per-file system calls (one
// directory read, one stat per entry, and for each .mp3 and .wav file an open, the tag
// block and frame header reads and a close), and nothing else: no screen, no listing file.
//
// Build: g++ -std=c++20 -O2 -o walker walker.cpp      Run: walker DIRECTORY

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Counts {
  std::uint64_t files = 0;
  std::uint64_t audio = 0;
  std::uint64_t validHeaders = 0;
  std::uint64_t bytes = 0;
};

bool HasExtension(const std::string& name, const char* extension) {
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && strcasecmp(name.c_str() + dot, extension) == 0;
}

// Opens like the program does (no blocking, checked to be a regular file), reads the
// 128-byte tag block and the 4 header bytes at offset, closes.
void ReadHeader(const std::string& path, std::uint64_t offset, Counts& counts) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    unsigned char tag[128];
    unsigned char header[72];
    std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (offset != 0) {
      // The WAV Layer III test: "RIFF" at 0 and "fact" at 52 in the first 72 bytes.
      ssize_t got = ::pread(fd, header, sizeof header, 0);
      if (got < 56 || std::memcmp(header, "RIFF", 4) != 0 ||
          std::memcmp(header + 52, "fact", 4) != 0) {
        ::close(fd);
        return;
      }
    }
    ::lseek(fd, 0, SEEK_CUR);
    ::fstat(fd, &info);
    if (size > 132) {
      ::pread(fd, tag, sizeof tag, static_cast<off_t>(size - 128));
    }
    if (::pread(fd, header, 4, static_cast<off_t>(offset)) == 4 && header[0] == 0xFF &&
        (header[1] & 0xE0) == 0xE0 && header[1] != 0xFF) {
      counts.validHeaders += 1;
    }
  }
  ::close(fd);
}

void Walk(const std::string& start, Counts& counts) {
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<std::string> pending = {start};
  struct stat startInfo {};
  if (::stat(start.c_str(), &startInfo) == 0) {
    visited.insert({startInfo.st_dev, startInfo.st_ino});
  }
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const std::string directory = pending[next];
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    std::vector<std::string> names;
    if (DIR* stream = ::fdopendir(fd)) {
      while (const dirent* entry = ::readdir(stream)) {
        if (entry->d_name[0] != '.') {
          names.emplace_back(entry->d_name);
        }
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(::dirfd(stream), name.c_str(), &info, 0) != 0) {
          continue;
        }
        std::string path = directory + name;
        if (S_ISDIR(info.st_mode)) {
          if (visited.insert({info.st_dev, info.st_ino}).second) {
            pending.push_back(path + "/");
          }
        } else if (S_ISREG(info.st_mode)) {
          counts.files += 1;
          counts.bytes += static_cast<std::uint64_t>(info.st_size);
          if (HasExtension(name, ".mp3")) {
            counts.audio += 1;
            ReadHeader(path, 0, counts);
          } else if (HasExtension(name, ".wav")) {
            counts.audio += 1;
            ReadHeader(path, 72, counts);
          }
        }
      }
      ::closedir(stream);
    } else {
      ::close(fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: walker DIRECTORY\n");
    return 2;
  }
  std::string start = argv[1];
  if (start.empty() || start.back() != '/') {
    start += '/';
  }
  Counts counts;
  Walk(start, counts);
  std::printf("%llu files, %llu audio, %llu valid headers, %llu bytes\n",
              static_cast<unsigned long long>(counts.files),
              static_cast<unsigned long long>(counts.audio),
              static_cast<unsigned long long>(counts.validHeaders),
              static_cast<unsigned long long>(counts.bytes));
  return 0;
}
