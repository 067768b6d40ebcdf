#pragma once
// The system calls the bare walkers make per entry (bench/list/walker.cpp, one thread, and
// bench/list/parallel_walker.cpp, many): for each .mp3 and .wav file openat relative to its
// directory, fstat (regular file? size), pread of the first 4 KiB, one more pread of 4 KiB at
// the end of an ID3v2 tag when the 10 bytes behind it are not in them, pread of the last 128
// bytes (the ID3v1 tag), close.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace walker {

constexpr std::size_t kHeadBytes = 4096;
constexpr std::size_t kTagBytes = 128;

struct Counts {
  std::uint64_t files = 0;
  std::uint64_t audio = 0;
  std::uint64_t validHeaders = 0;
  std::uint64_t bytes = 0;
};

inline bool HasExtension(const char* name, const char* extension) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && strcasecmp(dot, extension) == 0;
}

inline bool IsFrameHeader(const unsigned char* bytes) {
  return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0 && bytes[1] != 0xFF;
}

// The size of an ID3v2 tag (head, body, footer) at bytes, 0 when there is none.
inline std::uint64_t Id3v2Size(const unsigned char* bytes, std::size_t size) {
  if (size < 10 || std::memcmp(bytes, "ID3", 3) != 0) {
    return 0;
  }
  std::uint64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    body = (body << 7) | (bytes[i] & 0x7F);
  }
  return 10 + body + ((bytes[5] & 0x10) != 0 ? 10 : 0);
}

inline void ReadAudio(int directory, const char* name, std::uint64_t start, Counts& counts) {
  const int fd = ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    counts.files += 1;
    counts.audio += 1;
    counts.bytes += size;
    unsigned char head[kHeadBytes];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
    // An MP3 file is analysed at 0; a WAV file only in the WAV Layer III layout ("RIFF" at
    // 0, "fact" at 52), at 72.
    const bool analysed = start == 0 || (have >= 56 && std::memcmp(head, "RIFF", 4) == 0 &&
                                         std::memcmp(head + 52, "fact", 4) == 0);
    if (analysed && have > start) {
      std::uint64_t audio = start + Id3v2Size(head + start, have - start);
      unsigned char frame[kHeadBytes];
      const unsigned char* header = nullptr;
      // Behind a tag: 10 bytes tell whether another tag or a frame header follows.
      if (audio + 10 <= have) {
        header = head + audio;
      } else if (audio + 4 <= size &&
                 ::pread(fd, frame, sizeof frame, static_cast<off_t>(audio)) >= 4) {
        header = frame;
      }
      if (header != nullptr && IsFrameHeader(header)) {
        counts.validHeaders += 1;
      }
    }
    if (size > have && size > kTagBytes + 4) {
      unsigned char tag[kTagBytes];
      ::pread(fd, tag, sizeof tag, static_cast<off_t>(size - kTagBytes));
    }
  }
  ::close(fd);
}

}  // namespace walker
