#include "listing/packed_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// A field added to FileEntry or TagFields must be packed here too (Add, UnpackInto), or it
// would be lost between the scan of a directory and its rows. (The parts packed byte for byte,
// below, may grow as they like.)
static_assert(sizeof(FileEntry) - sizeof(TagFields) - sizeof(StreamFacts) -
                          sizeof(FrameCheckFindings) - sizeof(AudioProbeFindings) ==
                      160 &&
                  sizeof(TagFields) == 360,
              "FileEntry or TagFields has changed: pack and unpack the new field in "
              "packed_rows.cpp, then set the sizes here");
static_assert(std::is_trivially_copyable_v<StreamFacts> &&
                  std::is_trivially_copyable_v<FrameCheckFindings> &&
                  std::is_trivially_copyable_v<AudioProbeFindings>,
              "the parts of a row packed byte for byte");

// The numbers of TagFields (its texts are packed as texts).
struct TagNumbers {
  std::int16_t examined = 0;
  std::int16_t hasId3v1 = 0;
  std::int16_t hasId3v2 = 0;
  std::int16_t hasApe = 0;
  std::uint32_t track = 0;
  std::uint32_t year = 0;
  std::uint32_t disc = 0;
  std::uint32_t discTotal = 0;
  std::uint32_t trackTotal = 0;
  std::int16_t compilation = -1;
  std::int32_t coverArt = -1;
  bool operator==(const TagNumbers&) const = default;
};

TagNumbers NumbersOf(const TagFields& tags) {
  return TagNumbers{tags.examined,   tags.hasId3v1,    tags.hasId3v2, tags.hasApe,
                    tags.track,      tags.year,        tags.disc,     tags.discTotal,
                    tags.trackTotal, tags.compilation, tags.coverArt};
}

void TakeNumbers(const TagNumbers& numbers, TagFields& tags) {
  tags.examined = numbers.examined;
  tags.hasId3v1 = numbers.hasId3v1;
  tags.hasId3v2 = numbers.hasId3v2;
  tags.hasApe = numbers.hasApe;
  tags.track = numbers.track;
  tags.year = numbers.year;
  tags.disc = numbers.disc;
  tags.discTotal = numbers.discTotal;
  tags.trackTotal = numbers.trackTotal;
  tags.compilation = numbers.compilation;
  tags.coverArt = numbers.coverArt;
}

// Which of the parts that only some rows have a row holds.
constexpr std::uint8_t kHasTagNumbers = 1;
constexpr std::uint8_t kHasStream = 2;
constexpr std::uint8_t kHasCheck = 4;
constexpr std::uint8_t kHasHeard = 8;
constexpr std::uint8_t kHasAudio = 16;

// A row packs the texts of TextFieldsOf in their order (the display and native names first, for
// the sort): a mask of the texts that are not empty, then the length and bytes of each.

template <typename T>
void Put(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void Get(const char*& at, T& value) {
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
}

// A length (or a size) in 7-bit groups, the low ones first, the top bit set on all but the last.
void PutLength(std::string& bytes, std::uint64_t length) {
  while (length >= 0x80) {
    bytes += static_cast<char>((length & 0x7F) | 0x80);
    length >>= 7;
  }
  bytes += static_cast<char>(length);
}

std::uint64_t GetLength(const char*& at) {
  std::uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      return length;
    }
  }
}

// True when value is in every byte the value a new row has (a part not worth packing).
template <typename T>
bool IsFresh(const T& value) {
  const T fresh{};
  return std::memcmp(&value, &fresh, sizeof value) == 0;
}

// A number that may be negative, as a length: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
void PutNumber(std::string& bytes, std::int64_t number) {
  PutLength(bytes,
            (static_cast<std::uint64_t>(number) << 1) ^ static_cast<std::uint64_t>(number >> 63));
}

template <typename T>
void GetNumber(const char*& at, T& number) {
  const std::uint64_t coded = GetLength(at);
  number =
      static_cast<T>(static_cast<std::int64_t>(coded >> 1) ^ -static_cast<std::int64_t>(coded & 1));
}

// The tag numbers, each in as few bytes as its value needs.
void PutNumbers(std::string& bytes, const TagNumbers& numbers) {
  for (const std::int64_t number :
       {std::int64_t{numbers.examined}, std::int64_t{numbers.hasId3v1},
        std::int64_t{numbers.hasId3v2}, std::int64_t{numbers.hasApe}, std::int64_t{numbers.track},
        std::int64_t{numbers.year}, std::int64_t{numbers.disc}, std::int64_t{numbers.discTotal},
        std::int64_t{numbers.trackTotal}, std::int64_t{numbers.compilation},
        std::int64_t{numbers.coverArt}}) {
    PutNumber(bytes, number);
  }
}

TagNumbers GetNumbers(const char*& at) {
  TagNumbers numbers;
  GetNumber(at, numbers.examined);
  GetNumber(at, numbers.hasId3v1);
  GetNumber(at, numbers.hasId3v2);
  GetNumber(at, numbers.hasApe);
  GetNumber(at, numbers.track);
  GetNumber(at, numbers.year);
  GetNumber(at, numbers.disc);
  GetNumber(at, numbers.discTotal);
  GetNumber(at, numbers.trackTotal);
  GetNumber(at, numbers.compilation);
  GetNumber(at, numbers.coverArt);
  return numbers;
}

std::string_view TextAt(const char*& at) {
  const auto length = static_cast<std::size_t>(GetLength(at));
  const std::string_view text(at, length);
  at += length;
  return text;
}

}  // namespace

void PackedRows::Clear() {
  rowAt_.clear();
  // The room of a large directory's rows is given back but for a few blocks.
  constexpr std::size_t kBlocksKept = 4;
  if (blocks_.size() > kBlocksKept) {
    blocks_.resize(kBlocksKept);
  }
  for (Block& block : blocks_) {
    block.used = 0;
  }
  blockInUse_ = 0;
}

void PackedRows::Add(const FileEntry& entry) {
  std::string& row = row_;
  row.clear();
  const auto texts = TextFieldsOf(entry);
  std::uint16_t present = 0;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    present = static_cast<std::uint16_t>(present | (texts[k]->empty() ? 0 : 1 << k));
  }
  Put(row, present);
  for (const std::string* text : texts) {
    if (!text->empty()) {
      PutLength(row, text->size());
      row += *text;
    }
  }
  const TagNumbers numbers = NumbersOf(entry.tags);
  const bool audio =
      entry.duration != 0 || entry.bitRate != 0 || entry.channels != 0 || entry.sampleRate != 0;
  const int parts = (audio ? kHasAudio : 0) | (numbers == TagNumbers{} ? 0 : kHasTagNumbers) |
                    (IsFresh(entry.stream) ? 0 : kHasStream) |
                    (entry.checked == 0 && IsFresh(entry.check) ? 0 : kHasCheck) |
                    (IsFresh(entry.heard) ? 0 : kHasHeard);
  Put(row, static_cast<std::uint8_t>(parts));
  Put(row, entry.category);
  PutLength(row, entry.sizeBytes);
  if ((parts & kHasAudio) != 0) {
    Put(row, entry.duration);
    Put(row, entry.bitRate);
    Put(row, entry.channels);
    Put(row, entry.sampleRate);
  }
  if ((parts & kHasTagNumbers) != 0) {
    PutNumbers(row, numbers);
  }
  if ((parts & kHasStream) != 0) {
    Put(row, entry.stream);
  }
  if ((parts & kHasCheck) != 0) {
    Put(row, entry.checked);
    Put(row, entry.check);
  }
  if ((parts & kHasHeard) != 0) {
    Put(row, entry.heard);
  }
  // Into the block in use, else the next one (the blocks behind it are empty): a kept one that
  // is large enough, or a new one, of the row's size when that is larger.
  if (blockInUse_ < blocks_.size() &&
      blocks_[blockInUse_].size - blocks_[blockInUse_].used < row.size()) {
    ++blockInUse_;
  }
  if (blockInUse_ == blocks_.size() || blocks_[blockInUse_].size < row.size()) {
    Block block;
    block.size = std::max(kBlockBytes, row.size());
    block.bytes = std::make_unique_for_overwrite<char[]>(block.size);
    if (blockInUse_ == blocks_.size()) {
      blocks_.push_back(std::move(block));
    } else {
      blocks_[blockInUse_] = std::move(block);
    }
  }
  Block& block = blocks_[blockInUse_];
  char* at = block.bytes.get() + block.used;
  std::memcpy(at, row.data(), row.size());
  block.used += row.size();
  rowAt_.push_back(at);
}

void PackedRows::UnpackInto(std::size_t index, FileEntry& entry) const {
  ResetRow(entry);
  const char* at = rowAt_[index];
  std::uint16_t present = 0;
  Get(at, present);
  const auto texts = TextFieldsOf(entry);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if ((present & (1 << k)) != 0) {
      texts[k]->assign(TextAt(at));
    }
  }
  std::uint8_t parts = 0;
  Get(at, parts);
  Get(at, entry.category);
  entry.sizeBytes = GetLength(at);
  if ((parts & kHasAudio) != 0) {
    Get(at, entry.duration);
    Get(at, entry.bitRate);
    Get(at, entry.channels);
    Get(at, entry.sampleRate);
  }
  if ((parts & kHasTagNumbers) != 0) {
    TakeNumbers(GetNumbers(at), entry.tags);
  }
  if ((parts & kHasStream) != 0) {
    Get(at, entry.stream);
  }
  if ((parts & kHasCheck) != 0) {
    Get(at, entry.checked);
    Get(at, entry.check);
  }
  if ((parts & kHasHeard) != 0) {
    Get(at, entry.heard);
  }
}

void PackedRows::Sort(const SortWeights& weights) {
  // The display and native names are a row's first two texts.
  const auto namesOf = [](const char* at, std::string_view& display, std::string_view& native) {
    std::uint16_t present = 0;
    Get(at, present);
    display = (present & 1) != 0 ? TextAt(at) : std::string_view();
    native = (present & 2) != 0 ? TextAt(at) : std::string_view();
  };
  std::sort(rowAt_.begin(), rowAt_.end(), [&](const char* a, const char* b) {
    std::string_view displayA;
    std::string_view nativeA;
    std::string_view displayB;
    std::string_view nativeB;
    namesOf(a, displayA, nativeA);
    namesOf(b, displayB, nativeB);
    return SortsBefore(weights, displayA, displayB, nativeA, nativeB);
  });
}

std::span<const FileEntry> PackedRows::Unpacked(std::size_t at, std::size_t count) const {
  count = std::min(count, rowAt_.size() - std::min(at, rowAt_.size()));
  if (unpacked_.size() < count) {
    unpacked_.resize(count);
  }
  for (std::size_t k = 0; k < count; ++k) {
    UnpackInto(at + k, unpacked_[k]);
  }
  return std::span<const FileEntry>(unpacked_.data(), count);
}
