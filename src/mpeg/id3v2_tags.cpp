/*
 * Measures ID3v2 tags from their ten-byte heads and steps over them to where the audio begins. The
 * walk reads a new window only when the one it holds lacks the next head, then moves on by the
 * tag's whole size, so tag bodies are never parsed. The window belongs to the caller, who can go
 * on using its bytes.
 */
#include "mpeg/id3v2_tags.h"

#include <algorithm>

namespace {

constexpr std::size_t kFooterBytes = 10;
constexpr std::uint8_t kFooterFlag = 0x10;
constexpr std::size_t kWindowBytes = 4096;
constexpr std::uint8_t kLowestMajorVersion = 2;
constexpr std::uint8_t kHighestMajorVersion = 4;

}  // namespace

std::uint64_t Id3v2TagSize(const std::uint8_t* bytes, std::size_t size) {
  if (size < kId3v2HeadBytes || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3' ||
      bytes[3] < kLowestMajorVersion || bytes[3] > kHighestMajorVersion || bytes[4] == 0xFF) {
    return 0;
  }
  std::uint64_t bodySize = 0;
  for (std::size_t i = 6; i < kId3v2HeadBytes; ++i) {
    if ((bytes[i] & 0x80) != 0) {
      return 0;  // not sync-safe: not a tag head
    }
    // Seven bits per byte, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257, so that tag takes
    // 267 bytes, or 277 with a footer.
    bodySize = (bodySize << 7) | bytes[i];
  }
  const std::uint64_t footer = (bytes[5] & kFooterFlag) != 0 ? kFooterBytes : 0;
  return kId3v2HeadBytes + bodySize + footer;
}

void ReadFileWindow(platform::FileHandle& file, std::uint64_t offset, std::size_t size,
                    FileWindow& window) {
  window.offset = offset;
  window.isRead = true;
  if (platform::ViewHeldBytes(file, offset, size, window.bytes)) {
    return;
  }
  window.room.resize(size);
  std::size_t bytesRead = 0;
  platform::RequireOk(platform::ReadAt(file, offset, window.room.data(), size, bytesRead),
                      file.path);
  window.room.resize(bytesRead);
  // Set only after the last resize, which may move or shorten the storage the span points into.
  window.bytes = window.room;
}

LeadingTags SkipId3v2Tags(platform::FileHandle& file, std::uint64_t start, std::uint64_t fileEnd,
                          FileWindow& window) {
  LeadingTags tags;
  tags.audioStart = start;
  // Each tag is at least 10 bytes long, so the walk ends by the file's end.
  while (tags.audioStart < fileEnd && fileEnd - tags.audioStart >= kId3v2HeadBytes) {
    const std::uint64_t at = tags.audioStart;
    if (!window.Covers(at, kId3v2HeadBytes)) {
      const std::uint64_t wanted = std::min<std::uint64_t>(kWindowBytes, fileEnd - at);
      ReadFileWindow(file, at, static_cast<std::size_t>(wanted), window);
      tags.readCount += 1;
      if (!window.Covers(at, kId3v2HeadBytes)) {
        break;  // the file is shorter than it was measured
      }
    }
    const std::uint64_t size = Id3v2TagSize(window.At(at), kId3v2HeadBytes);
    if (size == 0) {
      break;
    }
    tags.count += 1;
    // A tag ending exactly at fileEnd passes this test: audioStart then equals fileEnd while
    // runsPastEnd stays false, and the loop ends.
    if (size > fileEnd - at) {
      tags.runsPastEnd = true;
      tags.audioStart = fileEnd;
      break;
    }
    tags.audioStart = at + size;
  }
  return tags;
}
