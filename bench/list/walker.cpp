// The bare walker LIST -r is measured against: one thread, one pass over the tree, and per
// entry the fewest system calls that still tell what LIST must know, and nothing else (no
// screen, no listing file, no sorting of the tree):
//
//   - each directory: open, read (getdents64), close; names in byte order, hidden ones left out;
//   - each subdirectory: one fstatat (device and inode, so a link cannot loop);
//   - each other file: one fstatat (its size), except
//   - each .mp3 and .wav file: openat relative to its directory, fstat (regular file? size),
//     pread of the first 4 KiB, one more pread of 4 KiB at the end of an ID3v2 tag when the
//     10 bytes behind it are not in them, pread of the last 128 bytes (the ID3v1 tag), close.
//
// Build: cmake -DSORBATIX_BENCHMARKS=ON (target bench_walker), or
//        g++ -std=c++20 -O2 -o walker walker.cpp                   Run: walker DIRECTORY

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

#include "walker_calls.h"

namespace {

using walker::Counts;
using walker::HasExtension;
using walker::ReadAudio;

void Walk(const std::string& start, Counts& counts) {
  std::set<std::pair<dev_t, ino_t>> visited;
  std::vector<std::string> pending = {start};
  struct stat startInfo {};
  if (::stat(start.c_str(), &startInfo) == 0) {
    visited.insert({startInfo.st_dev, startInfo.st_ino});
  }
  std::vector<std::pair<std::string, unsigned char>> names;
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const std::string directory = pending[next];
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
      ::close(fd);
      continue;
    }
    names.clear();
    while (const dirent* entry = ::readdir(stream)) {
      if (entry->d_name[0] != '.') {
        names.emplace_back(entry->d_name, entry->d_type);
      }
    }
    std::sort(names.begin(), names.end());
    for (const auto& [name, type] : names) {
      const bool audio = HasExtension(name.c_str(), ".mp3") || HasExtension(name.c_str(), ".wav");
      if (type == DT_REG && audio) {
        ReadAudio(fd, name.c_str(), HasExtension(name.c_str(), ".wav") ? 72 : 0, counts);
        continue;
      }
      struct stat info {};
      if (::fstatat(fd, name.c_str(), &info, 0) != 0) {
        continue;
      }
      if (S_ISDIR(info.st_mode)) {
        if (visited.insert({info.st_dev, info.st_ino}).second) {
          pending.push_back(directory + name + "/");
        }
      } else if (S_ISREG(info.st_mode)) {
        if (audio) {
          ReadAudio(fd, name.c_str(), HasExtension(name.c_str(), ".wav") ? 72 : 0, counts);
        } else {
          counts.files += 1;
          counts.bytes += static_cast<std::uint64_t>(info.st_size);
        }
      }
    }
    ::closedir(stream);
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
