#pragma once
// The rows of the directory being listed, kept compactly: each listed file's values packed
// into one block of bytes (its texts with their lengths, the values that records and checks
// fill only where a file has them), so that a directory of many files costs about what its
// rows need, not a whole FileEntry each. The sinks are given them unpacked, a few at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "listing/directory_table.h"
#include "listing/listing_records.h"

class PackedRows {
 public:
  // No rows; the room of those before kept (up to a few blocks).
  void Clear();
  // Adds entry as the next row.
  void Add(const FileEntry& entry);
  std::size_t size() const { return rowAt_.size(); }
  bool empty() const { return rowAt_.empty(); }
  // Puts the rows in the order of their names: SortsBefore of display and native names.
  void Sort(const SortWeights& weights);
  // The rows at .. at + count - 1 (in sorted order once sorted), unpacked; valid until the
  // next call or change.
  std::span<const FileEntry> Unpacked(std::size_t at, std::size_t count) const;
  // The row at index, unpacked into entry.
  void UnpackInto(std::size_t index, FileEntry& entry) const;

  // Bytes of room taken by the rows' blocks (for tests and measurements).
  std::size_t RoomBytes() const { return blocks_.size() * kBlockBytes; }

 private:
  // The rows lie in blocks of this size (a row longer than a block in one of its own), so that
  // growing never copies them and no more than a block stands empty.
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;  // room
    std::size_t used = 0;
  };
  std::vector<Block> blocks_;  // those of the rows; after Clear kept for the next rows
  std::size_t blockInUse_ = 0;
  std::string row_;                 // the room of the row being packed
  std::vector<const char*> rowAt_;  // where each row begins
  mutable std::vector<FileEntry> unpacked_;
};
