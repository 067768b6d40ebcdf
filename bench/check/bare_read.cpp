// The limit LIST -Check is measured against: every byte of every .mp3 and .wav file of a tree
// read by THREADS threads at once, nothing else (no order kept, no check, no listing): the
// tree's names collected first (one thread, not timed apart), then each thread takes the next
// file, opens it, reads it to its end in 256 KiB pieces (the read-ahead's piece size) and
// closes it. Prints the files and bytes read. With "frames" each piece is also fed, where it
// lies, to the frame check (the file's whole length as its stream): the check's own cost beside
// the read, without the walk, the listing or the audio heard.
//
// Build: cmake -DSORBATIX_BENCHMARKS=ON (target bench_bare_read)
// Run:   bare_read THREADS DIRECTORY [frames]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mpeg/frame_check.h"

namespace {

bool IsChecked(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mp3" || ext == ".wav";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "frames")) {
    std::fprintf(stderr, "usage: bare_read THREADS DIRECTORY [frames]\n");
    return 2;
  }
  const bool frames = argc == 4;
  const int threads = std::max(1, std::atoi(argv[1]));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2])) {
    if (entry.is_regular_file() && IsChecked(entry.path())) {
      files.push_back(entry.path().string());
    }
  }
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> damaged{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<std::uint8_t> piece(256 * 1024);
      FrameChecker checker;
      std::uint64_t mine = 0;
      for (std::size_t i = next++; i < files.size(); i = next++) {
        const int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
          continue;
        }
        struct stat st {};
        if (frames && fstat(fd, &st) == 0) {
          checker.Begin(static_cast<std::uint64_t>(st.st_size));
        }
        for (;;) {
          const ssize_t got = read(fd, piece.data(), piece.size());
          if (got <= 0) {
            break;
          }
          mine += static_cast<std::uint64_t>(got);
          if (frames) {
            checker.Feed(piece.data(), static_cast<std::size_t>(got));
          }
        }
        if (frames && checker.Finish().verdict != CheckVerdict::kOk) {
          ++damaged;
        }
        close(fd);
      }
      bytes += mine;
    });
  }
  for (std::thread& thread : pool) {
    thread.join();
  }
  std::printf("%zu files, %llu bytes", files.size(), static_cast<unsigned long long>(bytes.load()));
  if (frames) {
    std::printf(", %llu not ok", static_cast<unsigned long long>(damaged.load()));
  }
  std::printf("\n");
  return 0;
}
