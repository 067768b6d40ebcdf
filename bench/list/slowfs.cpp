// A read-only FUSE pass-through that answers every request after a fixed delay, so that a
// directory tree on a local disk behaves like one on a network share: what costs is the
// number of requests waited for one after the other, not the bytes.
//
//   slowfs SOURCE MOUNTPOINT [-o delay_us=500] [FUSE options, e.g. -f -o max_threads=128]
//
// Requests are served by many threads (up to max_threads, 128 unless given), so that requests
// in flight together also wait together. Unmount with fusermount3 -u MOUNTPOINT.
//
// Build: cmake -DSORBATIX_BENCHMARKS=ON (target bench_slowfs; needs Debian's libfuse3-dev).

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int gSource = -1;  // descriptor of the source directory
long gDelayMicroseconds = 500;

struct Options {
  char* source = nullptr;
  unsigned delay = 500;
};

void Wait() {
  timespec delay{};
  delay.tv_sec = gDelayMicroseconds / 1000000;
  delay.tv_nsec = (gDelayMicroseconds % 1000000) * 1000;
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// The source-relative form of a FUSE path ("/" is ".", "/a/b" is "a/b").
const char* Relative(const char* path) { return path[1] == '\0' ? "." : path + 1; }

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // Reads ahead in the page cache go out in parallel too, as on a network file system.
  connection->max_background = 128;
  connection->congestion_threshold = 96;
  config->use_ino = 1;
  config->kernel_cache = 0;
  return nullptr;
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info* file) {
  Wait();
  const int result = file != nullptr
                         ? ::fstat(static_cast<int>(file->fh), info)
                         : ::fstatat(gSource, Relative(path), info, AT_SYMLINK_NOFOLLOW);
  return result == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, std::size_t size) {
  Wait();
  const ssize_t length = ::readlinkat(gSource, Relative(path), buffer, size - 1);
  if (length < 0) {
    return -errno;
  }
  buffer[length] = '\0';
  return 0;
}

int OpenDirectory(const char* path, fuse_file_info* file) {
  Wait();
  const int fd = ::openat(gSource, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int ReadDirectory(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file,
                  fuse_readdir_flags) {
  Wait();
  const int fd = ::dup(static_cast<int>(file->fh));
  DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd);
  if (stream == nullptr) {
    if (fd >= 0) {
      ::close(fd);
    }
    return -errno;
  }
  ::rewinddir(stream);
  while (const dirent* entry = ::readdir(stream)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) {
      break;
    }
  }
  ::closedir(stream);
  return 0;
}

int ReleaseDirectory(const char*, fuse_file_info* file) {
  Wait();
  ::close(static_cast<int>(file->fh));
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  Wait();
  if ((file->flags & O_ACCMODE) != O_RDONLY) {
    return -EROFS;
  }
  const int fd = ::openat(gSource, Relative(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return -errno;
  }
  file->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info* file) {
  Wait();
  const ssize_t got = ::pread(static_cast<int>(file->fh), buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int Flush(const char*, fuse_file_info*) {
  Wait();
  return 0;
}

int Release(const char*, fuse_file_info* file) {
  Wait();
  ::close(static_cast<int>(file->fh));
  return 0;
}

int StatFileSystem(const char*, struct statvfs* info) {
  Wait();
  return ::fstatvfs(gSource, info) == 0 ? 0 : -errno;
}

const fuse_opt kOptions[] = {
    {"delay_us=%u", offsetof(Options, delay), 0},
    FUSE_OPT_END,
};

int TakeSource(void* data, const char* argument, int key, fuse_args*) {
  auto* options = static_cast<Options*>(data);
  if (key == FUSE_OPT_KEY_NONOPT && options->source == nullptr) {
    options->source = ::realpath(argument, nullptr);
    return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  Options options;
  if (fuse_opt_parse(&args, &options, kOptions, TakeSource) != 0 || options.source == nullptr) {
    std::fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT [-o delay_us=N] [FUSE options]\n");
    return 2;
  }
  gDelayMicroseconds = options.delay;
  gSource = ::open(options.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gSource < 0) {
    std::perror(options.source);
    return 1;
  }
  bool threadsGiven = false;
  for (int i = 0; i < args.argc; ++i) {
    threadsGiven = threadsGiven || std::strstr(args.argv[i], "max_threads") != nullptr;
  }
  if (!threadsGiven) {
    fuse_opt_add_arg(&args, "-omax_threads=128");
  }
  fuse_opt_add_arg(&args, "-oro,default_permissions,fsname=slowfs");

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttributes;
  operations.readlink = ReadLink;
  operations.opendir = OpenDirectory;
  operations.readdir = ReadDirectory;
  operations.releasedir = ReleaseDirectory;
  operations.open = Open;
  operations.read = Read;
  operations.flush = Flush;
  operations.release = Release;
  operations.statfs = StatFileSystem;
  const int result = fuse_main(args.argc, args.argv, &operations, nullptr);
  fuse_opt_free_args(&args);
  return result;
}
