// A read-only FUSE pass-through that answers every request after a fixed delay, so that a
// directory tree on a local disk behaves like one on a network share: what costs is the
// number of requests waited for one after the other, not the bytes.
//
//   slowfs SOURCE MOUNTPOINT [-o delay_us=500] [FUSE options, e.g. -f -o max_threads=128]
//
// Requests are served by many threads (up to max_threads, 128 unless given, all kept), so that
// requests in flight together also wait together. A directory listing gives the entries'
// attributes along (READDIRPLUS, as NFS and SMB give them), and names and attributes stay in
// the kernel's caches for 10 seconds, so that a stat or an open of a listed name costs no
// lookup of its own. Unmount with fusermount3 -u MOUNTPOINT.
//
// Built on libfuse's low-level interface: an inode of the mount holds an O_PATH descriptor of
// the source's file. Build: cmake -DSORBATIX_BENCHMARKS=ON (target bench_slowfs; needs Debian's
// libfuse3-dev).

#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kCacheSeconds = 10;

long gDelayMicroseconds = 500;

struct Inode {
  int descriptor = -1;  // O_PATH, links not followed
  dev_t device = 0;
  ino_t number = 0;
  std::uint64_t lookups = 0;
};

std::mutex gInodesMutex;
std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Inode>> gInodes;
Inode gRoot;

struct Directory {
  DIR* stream = nullptr;
  off_t offset = 0;
  dirent* entry = nullptr;  // read but not given yet
};

void Wait() {
  timespec delay{};
  delay.tv_sec = gDelayMicroseconds / 1000000;
  delay.tv_nsec = (gDelayMicroseconds % 1000000) * 1000;
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

Inode& InodeOf(fuse_ino_t inode) {
  return inode == FUSE_ROOT_ID ? gRoot : *reinterpret_cast<Inode*>(inode);
}

fuse_ino_t IdOf(Inode& inode) {
  return &inode == &gRoot ? FUSE_ROOT_ID : reinterpret_cast<fuse_ino_t>(&inode);
}

// A descriptor opened again from an O_PATH one, for reading.
int Reopen(const Inode& inode, int flags) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", inode.descriptor);
  return ::open(path, flags | O_CLOEXEC);
}

void Init(void*, fuse_conn_info* connection) {
  // Reads ahead in the page cache go out in parallel too, as on a network file system.
  connection->max_background = 128;
  connection->congestion_threshold = 96;
  // Directory listings with attributes, always (not only when the kernel guesses a stat
  // follows): names taken from a listing cost no lookup of their own. (The kernel serializes
  // the lookups of one directory, which libfuse does not let a daemon lift.)
  if ((connection->capable & FUSE_CAP_READDIRPLUS) != 0) {
    connection->want |= FUSE_CAP_READDIRPLUS;
    connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
  }
}

// Finds (or makes) the inode of name in the directory parentDescriptor, counting one more
// lookup of it by the kernel; the errno of a failure, else 0.
int LookUp(int parentDescriptor, const char* name, fuse_entry_param& entry) {
  const int descriptor = ::openat(parentDescriptor, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    return errno;
  }
  if (::fstatat(descriptor, "", &entry.attr, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    ::close(descriptor);
    return error;
  }
  Inode* inode = nullptr;
  {
    std::lock_guard<std::mutex> lock(gInodesMutex);
    std::unique_ptr<Inode>& slot = gInodes[{entry.attr.st_dev, entry.attr.st_ino}];
    if (slot == nullptr) {
      slot = std::make_unique<Inode>();
      slot->descriptor = descriptor;
      slot->device = entry.attr.st_dev;
      slot->number = entry.attr.st_ino;
    } else {
      ::close(descriptor);
    }
    slot->lookups += 1;
    inode = slot.get();
  }
  entry.ino = IdOf(*inode);
  entry.attr_timeout = kCacheSeconds;
  entry.entry_timeout = kCacheSeconds;
  return 0;
}

void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  Wait();
  fuse_entry_param entry{};
  const int error = LookUp(InodeOf(parent).descriptor, name, entry);
  if (error != 0) {
    fuse_reply_err(request, error);
    return;
  }
  fuse_reply_entry(request, &entry);
}

void Forget(fuse_ino_t id, std::uint64_t count) {
  if (id == FUSE_ROOT_ID) {
    return;
  }
  std::lock_guard<std::mutex> lock(gInodesMutex);
  Inode& inode = InodeOf(id);
  inode.lookups -= std::min(inode.lookups, count);
  if (inode.lookups == 0) {
    ::close(inode.descriptor);
    gInodes.erase({inode.device, inode.number});
  }
}

void ForgetOne(fuse_req_t request, fuse_ino_t id, std::uint64_t count) {
  Forget(id, count);
  fuse_reply_none(request);
}

void ForgetMany(fuse_req_t request, std::size_t count, fuse_forget_data* forgets) {
  for (std::size_t i = 0; i < count; ++i) {
    Forget(forgets[i].ino, forgets[i].nlookup);
  }
  fuse_reply_none(request);
}

void GetAttributes(fuse_req_t request, fuse_ino_t id, fuse_file_info*) {
  Wait();
  struct stat info {};
  if (::fstatat(InodeOf(id).descriptor, "", &info, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  fuse_reply_attr(request, &info, kCacheSeconds);
}

void ReadLink(fuse_req_t request, fuse_ino_t id) {
  Wait();
  char target[PATH_MAX + 1];
  const ssize_t length = ::readlinkat(InodeOf(id).descriptor, "", target, PATH_MAX);
  if (length < 0) {
    fuse_reply_err(request, errno);
    return;
  }
  target[length] = '\0';
  fuse_reply_readlink(request, target);
}

void OpenDirectory(fuse_req_t request, fuse_ino_t id, fuse_file_info* file) {
  Wait();
  const int descriptor = ::openat(InodeOf(id).descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = descriptor < 0 ? nullptr : ::fdopendir(descriptor);
  if (stream == nullptr) {
    const int error = errno;
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    fuse_reply_err(request, error);
    return;
  }
  auto* directory = new Directory{stream, 0, nullptr};
  file->fh = reinterpret_cast<std::uint64_t>(directory);
  fuse_reply_open(request, file);
}

// One read of a directory: plain names, or (plus) the names with their attributes, each a
// lookup the kernel keeps, as a network file system's directory listing gives them.
void ReadEntries(fuse_req_t request, std::size_t size, off_t offset, fuse_file_info* file,
                 bool plus) {
  Wait();
  auto* directory = reinterpret_cast<Directory*>(file->fh);
  if (offset != directory->offset) {
    ::seekdir(directory->stream, offset);
    directory->entry = nullptr;
    directory->offset = offset;
  }
  std::vector<char> buffer(size);
  std::size_t used = 0;
  for (;;) {
    if (directory->entry == nullptr) {
      directory->entry = ::readdir(directory->stream);
      if (directory->entry == nullptr) {
        break;
      }
    }
    const dirent* found = directory->entry;
    const bool isDot =
        std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0;
    fuse_entry_param entry{};
    entry.attr.st_ino = found->d_ino;
    entry.attr.st_mode = static_cast<mode_t>(DTTOIF(found->d_type));
    std::size_t needed = 0;
    if (plus) {
      needed = fuse_add_direntry_plus(request, nullptr, 0, found->d_name, nullptr, 0);
      if (needed > size - used) {
        break;  // given in the next request
      }
      if (!isDot && LookUp(::dirfd(directory->stream), found->d_name, entry) != 0) {
        entry = fuse_entry_param{};
      }
      needed = fuse_add_direntry_plus(request, buffer.data() + used, size - used, found->d_name,
                                      &entry, found->d_off);
    } else {
      needed = fuse_add_direntry(request, buffer.data() + used, size - used, found->d_name,
                                 &entry.attr, found->d_off);
      if (needed > size - used) {
        break;
      }
    }
    used += needed;
    directory->offset = found->d_off;
    directory->entry = nullptr;
  }
  fuse_reply_buf(request, buffer.data(), used);
}

void ReadDirectory(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset,
                   fuse_file_info* file) {
  ReadEntries(request, size, offset, file, false);
}

void ReadDirectoryPlus(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset,
                       fuse_file_info* file) {
  ReadEntries(request, size, offset, file, true);
}

void ReleaseDirectory(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
  Wait();
  auto* directory = reinterpret_cast<Directory*>(file->fh);
  ::closedir(directory->stream);
  delete directory;
  fuse_reply_err(request, 0);
}

void Open(fuse_req_t request, fuse_ino_t id, fuse_file_info* file) {
  Wait();
  if ((file->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(request, EROFS);
    return;
  }
  const int descriptor = Reopen(InodeOf(id), O_RDONLY);
  if (descriptor < 0) {
    fuse_reply_err(request, errno);
    return;
  }
  file->fh = static_cast<std::uint64_t>(descriptor);
  fuse_reply_open(request, file);
}

void Read(fuse_req_t request, fuse_ino_t, std::size_t size, off_t offset, fuse_file_info* file) {
  Wait();
  std::vector<char> buffer(size);
  const ssize_t got = ::pread(static_cast<int>(file->fh), buffer.data(), size, offset);
  if (got < 0) {
    fuse_reply_err(request, errno);
    return;
  }
  fuse_reply_buf(request, buffer.data(), static_cast<std::size_t>(got));
}

void Flush(fuse_req_t request, fuse_ino_t, fuse_file_info*) {
  Wait();
  fuse_reply_err(request, 0);
}

void Release(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
  Wait();
  ::close(static_cast<int>(file->fh));
  fuse_reply_err(request, 0);
}

void StatFileSystem(fuse_req_t request, fuse_ino_t id) {
  Wait();
  struct statvfs info {};
  if (::fstatvfs(InodeOf(id).descriptor, &info) != 0) {
    fuse_reply_err(request, errno);
    return;
  }
  fuse_reply_statfs(request, &info);
}

struct Options {
  char* source = nullptr;
  unsigned delay = 500;
};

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
  fuse_cmdline_opts command{};
  if (fuse_opt_parse(&args, &options, kOptions, TakeSource) != 0 || options.source == nullptr ||
      // 128 threads unless the command line says otherwise (it comes later, so it wins):
      // libfuse would keep to 10.
      fuse_opt_insert_arg(&args, 1, "-omax_threads=128") != 0 ||
      fuse_parse_cmdline(&args, &command) != 0 || command.mountpoint == nullptr) {
    std::fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT [-o delay_us=N] [FUSE options]\n");
    return 2;
  }
  gDelayMicroseconds = options.delay;
  gRoot.descriptor = ::open(options.source, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (gRoot.descriptor < 0) {
    std::perror(options.source);
    return 1;
  }
  fuse_opt_add_arg(&args, "-oro,default_permissions,fsname=slowfs");

  fuse_lowlevel_ops operations{};
  operations.init = Init;
  operations.lookup = Lookup;
  operations.forget = ForgetOne;
  operations.forget_multi = ForgetMany;
  operations.getattr = GetAttributes;
  operations.readlink = ReadLink;
  operations.opendir = OpenDirectory;
  operations.readdir = ReadDirectory;
  operations.readdirplus = ReadDirectoryPlus;
  operations.releasedir = ReleaseDirectory;
  operations.open = Open;
  operations.read = Read;
  operations.flush = Flush;
  operations.release = Release;
  operations.statfs = StatFileSystem;
  fuse_session* session = fuse_session_new(&args, &operations, sizeof operations, nullptr);
  if (session == nullptr || fuse_session_mount(session, command.mountpoint) != 0) {
    return 1;
  }
  fuse_daemonize(command.foreground);
  fuse_set_signal_handlers(session);
  // As many threads as requests come in at once, none of them let go while the mount lives.
  fuse_loop_config* loop = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(loop, command.max_threads);
  fuse_loop_cfg_set_idle_threads(loop, command.max_threads);
  const int result =
      command.singlethread ? fuse_session_loop(session) : fuse_session_loop_mt(session, loop);
  fuse_loop_cfg_destroy(loop);
  fuse_remove_signal_handlers(session);
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  std::free(command.mountpoint);
  fuse_opt_free_args(&args);
  return result == 0 ? 0 : 1;
}
