#pragma once
// ID3v2 tags in front of MPEG audio: passed over by both header analyses, split off into a
// chunk of their own by the WAV writer.
//
// Tag head (10 bytes): "ID3", major version (2, 3 or 4), revision, flags, body size as four
// 7-bit bytes (sync-safe: the high bit of each is clear; the body without head and footer);
// flag 10h adds a 10-byte footer behind the body. Tags may follow one another.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/files.h"

inline constexpr std::size_t kId3v2HeadBytes = 10;

// Size in bytes of the tag whose head starts at bytes (head, body and footer), or 0 when the
// size bytes from there (at least 10) hold no valid tag head.
std::uint64_t Id3v2TagSize(const std::uint8_t* bytes, std::size_t size);

// Bytes of a file read at one offset; fewer than asked only at the end of the file. Where the
// bytes read ahead of a walk hold them they are seen in place there, else read into room.
struct FileWindow {
  FileWindow() = default;
  FileWindow(const FileWindow&) = delete;  // bytes may lie in its own room
  FileWindow& operator=(const FileWindow&) = delete;

  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;  // valid while the file is open and the window not read
  std::vector<std::uint8_t> room;       // kept from one read to the next
  bool isRead = false;

  bool Covers(std::uint64_t position, std::size_t size) const {
    return isRead && position >= offset && position - offset <= bytes.size() &&
           bytes.size() - (position - offset) >= size;
  }
  const std::uint8_t* At(std::uint64_t position) const {
    return bytes.data() + (position - offset);
  }
};

// Reads up to size bytes at offset into window (in place where the bytes read ahead hold them,
// else into its room); a failed read is the fatal error report.
void ReadFileWindow(platform::FileHandle& file, std::uint64_t offset, std::size_t size,
                    FileWindow& window);

// The ID3v2 tags that stand one after the other from a start position.
struct LeadingTags {
  std::uint64_t audioStart = 0;  // the first byte behind the last tag (the start without tags)
  std::int32_t count = 0;        // tags passed over
  bool runsPastEnd = false;      // a tag's size runs past fileEnd: there is no audio
  int readCount = 0;             // windows read
};

// Passes over the tags from start on, fileEnd being the end of the file (or of the audio
// data). window is used when it already covers a head and is left holding the last bytes read
// (normally those from audioStart on). Each window read covers 4 KiB, so stacked small tags
// cost one read together.
LeadingTags SkipId3v2Tags(platform::FileHandle& file, std::uint64_t start, std::uint64_t fileEnd,
                          FileWindow& window);
