// The parallel limit LIST -r is measured against: the system calls of the bare walker
// (walker.cpp, walker_calls.h) for the same entries, made by THREADS threads at once, with
// nothing else (no order kept, no screen, no listing):
//
//   - each directory: open, read (readdir: getdents64), close, by whichever thread takes it;
//     names in byte order, hidden ones left out; its entries then go out as jobs of up to
//     kEntriesPerJob entries, each relative to the directory's descriptor (closed by the
//     thread that finishes its last job);
//   - each subdirectory: one fstatat (device and inode, so a link cannot loop), then queued;
//   - each other file: one fstatat, except each .mp3 and .wav file: openat, fstat, pread of
//     the first 4 KiB (and 4 KiB behind an ID3v2 tag that reaches past them), pread of the last
//     128 bytes, close.
//
// The threads take jobs from one queue under one lock; a job is a directory to read or a run
// of entries. Before they start, the descriptor table is grown to 1,024 slots (see main). It
// prints the walker's counts, which must equal the walker's.
//
// Build: cmake -DSORBATIX_BENCHMARKS=ON (target bench_parallel_walker), or
//        g++ -std=c++20 -O2 -pthread -o parallel_walker parallel_walker.cpp
// Run:   parallel_walker THREADS DIRECTORY

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "walker_calls.h"

namespace {

constexpr std::size_t kEntriesPerJob = 8;

struct Directory {
  std::string path;       // ending in "/"
  DIR* stream = nullptr;  // open until its last entry job is done
  std::vector<std::pair<std::string, unsigned char>> names;
  std::atomic<std::size_t> jobsLeft{0};
};

struct Job {
  std::shared_ptr<Directory> directory;
  std::size_t begin = 0;  // entries; begin == end: read the directory
  std::size_t end = 0;
};

struct Walk {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  std::size_t outstanding = 0;  // queued or running
  std::set<std::pair<dev_t, ino_t>> visited;
};

void Queue(Walk& walk, std::vector<Job>& jobs) {
  if (jobs.empty()) {
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(walk.mutex);
    for (Job& job : jobs) {
      walk.jobs.push_back(std::move(job));
    }
    walk.outstanding += jobs.size();
  }
  if (jobs.size() == 1) {
    walk.ready.notify_one();
  } else {
    walk.ready.notify_all();
  }
  jobs.clear();
}

void ReadDirectory(const std::shared_ptr<Directory>& directory, std::vector<Job>& out) {
  const int fd = ::open(directory->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(stream)) {
    if (entry->d_name[0] != '.') {
      directory->names.emplace_back(entry->d_name, entry->d_type);
    }
  }
  std::sort(directory->names.begin(), directory->names.end());
  const std::size_t count = directory->names.size();
  if (count == 0) {
    ::closedir(stream);
    return;
  }
  directory->stream = stream;
  directory->jobsLeft.store((count + kEntriesPerJob - 1) / kEntriesPerJob);
  for (std::size_t begin = 0; begin < count; begin += kEntriesPerJob) {
    out.push_back(Job{directory, begin, std::min(count, begin + kEntriesPerJob)});
  }
}

void RunEntries(Walk& walk, const Job& job, walker::Counts& counts, std::vector<Job>& out) {
  Directory& directory = *job.directory;
  const int fd = ::dirfd(directory.stream);
  for (std::size_t i = job.begin; i < job.end; ++i) {
    const auto& [name, type] = directory.names[i];
    const bool wav = walker::HasExtension(name.c_str(), ".wav");
    const bool audio = wav || walker::HasExtension(name.c_str(), ".mp3");
    if (type == DT_REG && audio) {
      walker::ReadAudio(fd, name.c_str(), wav ? 72 : 0, counts);
      continue;
    }
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, 0) != 0) {
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      bool fresh = false;
      {
        const std::lock_guard<std::mutex> lock(walk.mutex);
        fresh = walk.visited.insert({info.st_dev, info.st_ino}).second;
      }
      if (fresh) {
        auto sub = std::make_shared<Directory>();
        sub->path = directory.path + name + "/";
        out.push_back(Job{std::move(sub), 0, 0});
      }
    } else if (S_ISREG(info.st_mode)) {
      if (audio) {
        walker::ReadAudio(fd, name.c_str(), wav ? 72 : 0, counts);
      } else {
        counts.files += 1;
        counts.bytes += static_cast<std::uint64_t>(info.st_size);
      }
    }
  }
  if (directory.jobsLeft.fetch_sub(1) == 1) {
    ::closedir(directory.stream);
  }
}

void Worker(Walk& walk, walker::Counts& counts) {
  std::vector<Job> out;
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(walk.mutex);
      walk.ready.wait(lock, [&walk] { return !walk.jobs.empty() || walk.outstanding == 0; });
      if (walk.jobs.empty()) {
        return;  // nothing queued and nothing running: the walk is over
      }
      job = std::move(walk.jobs.front());
      walk.jobs.pop_front();
    }
    if (job.begin == job.end) {
      ReadDirectory(job.directory, out);
    } else {
      RunEntries(walk, job, counts, out);
    }
    Queue(walk, out);
    bool over = false;
    {
      const std::lock_guard<std::mutex> lock(walk.mutex);
      over = --walk.outstanding == 0;
    }
    if (over) {
      walk.ready.notify_all();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: parallel_walker THREADS DIRECTORY\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  std::string start = argv[2];
  if (start.empty() || start.back() != '/') {
    start += '/';
  }
  // The descriptor table grown before the threads start (as LIST does): grown while they run,
  // the kernel would make every opening thread wait for an RCU grace period.
  const int probe = ::fcntl(0, F_DUPFD_CLOEXEC, 1023);
  if (probe >= 0) {
    ::close(probe);
  }
  Walk walk;
  struct stat startInfo {};
  if (::stat(start.c_str(), &startInfo) == 0) {
    walk.visited.insert({startInfo.st_dev, startInfo.st_ino});
  }
  auto first = std::make_shared<Directory>();
  first->path = start;
  walk.jobs.push_back(Job{std::move(first), 0, 0});
  walk.outstanding = 1;
  std::vector<walker::Counts> counts(static_cast<std::size_t>(threads));
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back(Worker, std::ref(walk), std::ref(counts[static_cast<std::size_t>(i)]));
  }
  for (std::thread& thread : pool) {
    thread.join();
  }
  walker::Counts total;
  for (const walker::Counts& each : counts) {
    total.files += each.files;
    total.audio += each.audio;
    total.validHeaders += each.validHeaders;
    total.bytes += each.bytes;
  }
  std::printf("%llu files, %llu audio, %llu valid headers, %llu bytes\n",
              static_cast<unsigned long long>(total.files),
              static_cast<unsigned long long>(total.audio),
              static_cast<unsigned long long>(total.validHeaders),
              static_cast<unsigned long long>(total.bytes));
  return 0;
}
