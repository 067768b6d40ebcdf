// The one place that speaks to TagLib: each tag found in the bytes at hand goes to TagLib as
// a stream of its own bytes, so no file is opened a second time. An ID3v2 or APEv2 tag is
// first passed over here, frame by frame (item by item), and TagLib gets a tag rebuilt from
// the frames the fields come from only, each already decoded, so that TagLib never inflates,
// copies or parses what is not read, and never meets a v2.3 extended header (which TagLib 1.13
// takes for one of v2.4 and then finds no frame).
#include "listing/tag_fields.h"

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevector.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/tstring.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "listing/tag_text.h"
#include "mpeg/exact_analysis.h"
#include "startup/byte_order.h"

namespace {

constexpr std::uint64_t kId3v1Bytes = 128;
constexpr std::uint64_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000u;
constexpr std::size_t kId3v2HeadBytes = 10;
// What the pieces of a long tag take: the piece read and the bytes decoded from it.
constexpr std::size_t kPieceAllowance = 2 * kTagPieceBytes;
// What a byte handed to TagLib costs at most while it parses it and the fields are made
// (copies of the tag and the frame, its text four bytes a character, the UTF-8 field).
constexpr std::size_t kParseCostPerByte = 8;

// Where the tags stand, as far as the bytes at hand tell.
struct TagPlaces {
  std::uint64_t id3v2Bytes = 0;  // the ID3v2 tag at the head, head and footer included
  bool hasId3v1 = false;
  std::uint64_t apeBytes = 0;  // the APEv2 tag in front of the ID3v1 tag, header included
};

bool HasText(const std::uint8_t* bytes, const char* text, std::size_t size) {
  return std::equal(bytes, bytes + size, reinterpret_cast<const std::uint8_t*>(text));
}

std::uint64_t HeadRoom(const StreamEnds& ends) {
  return ends.headRoom == StreamEnds::kHeadRoomIsStream ? ends.streamBytes : ends.headRoom;
}

TagPlaces FindTags(const StreamEnds& ends) {
  TagPlaces places;
  const std::size_t headSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(ends.head.size(), HeadRoom(ends)));
  if (headSize >= kId3v2HeadBytes) {
    places.id3v2Bytes =
        std::min<std::uint64_t>(Id3v2TagSize(ends.head.data(), headSize), HeadRoom(ends));
  }
  const std::uint64_t tailSize = std::min<std::uint64_t>(ends.tail.size(), ends.streamBytes);
  const std::uint8_t* tailEnd = ends.tail.data() + ends.tail.size();
  if (tailSize >= kId3v1Bytes && HasText(tailEnd - kId3v1Bytes, "TAG", 3)) {
    places.hasId3v1 = true;
  }
  const std::uint64_t beforeId3v1 = places.hasId3v1 ? kId3v1Bytes : 0;
  if (tailSize < beforeId3v1 + kApeFooterBytes) {
    return places;
  }
  const std::uint8_t* footer = tailEnd - beforeId3v1 - kApeFooterBytes;
  if (!HasText(footer, "APETAGEX", 8)) {
    return places;
  }
  // The size counts the items and the footer; a header, when flagged, comes on top.
  const std::uint64_t size = LittleEndian32(footer + 12);
  const std::uint32_t flags = LittleEndian32(footer + 20);
  const std::uint64_t total = size + ((flags & kApeHasHeaderFlag) != 0 ? kApeFooterBytes : 0);
  if (size >= kApeFooterBytes && total <= ends.streamBytes - beforeId3v1) {
    places.apeBytes = total;
  }
  return places;
}

// ---- The bytes of a tag, from the bytes at hand or read a piece at a time ----

// Bytes of one end of the stream: held (at heldStart) where they are, else read.
class EndBytes {
 public:
  EndBytes(const std::uint8_t* held, std::size_t heldSize, std::uint64_t heldStart,
           TagBytesReader::From from, TagBytesReader* more, std::vector<std::uint8_t>& piece)
      : held_(held),
        heldSize_(heldSize),
        heldStart_(heldStart),
        from_(from),
        more_(more),
        piece_(piece) {}

  // Up to size bytes at offset (size is cut to those at hand); nullptr when none can be had.
  const std::uint8_t* At(std::uint64_t offset, std::size_t& size) {
    if (offset >= heldStart_ && offset - heldStart_ < heldSize_) {
      const std::size_t at = static_cast<std::size_t>(offset - heldStart_);
      size = std::min(size, heldSize_ - at);
      return held_ + at;
    }
    if (pieceValid_ && offset >= pieceStart_ && offset - pieceStart_ < piece_.size()) {
      const std::size_t at = static_cast<std::size_t>(offset - pieceStart_);
      size = std::min(size, piece_.size() - at);
      return piece_.data() + at;
    }
    if (more_ == nullptr) {
      return nullptr;
    }
    // Up to the end of the tag read, and to where the held bytes begin again, so that no
    // byte is read that is not needed or read twice.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
        kTagPieceBytes, std::max<std::uint64_t>(readEnd_, offset + size) - offset));
    if (offset < heldStart_ && heldSize_ > 0) {
      want = static_cast<std::size_t>(std::min<std::uint64_t>(want, heldStart_ - offset));
    }
    pieceValid_ = false;
    if (!more_->Read(from_, offset, want, piece_) || piece_.empty()) {
      return nullptr;
    }
    pieceValid_ = true;
    pieceStart_ = offset;
    size = std::min(size, piece_.size());
    return piece_.data();
  }

  // Up to size bytes at offset into out, the piece kept as it is (a small read of its own
  // where the bytes at hand lack them); false when none can be had.
  bool Copy(std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& out) {
    std::size_t length = size;
    if ((offset >= heldStart_ && offset - heldStart_ < heldSize_ &&
         heldSize_ - (offset - heldStart_) >= size) ||
        (pieceValid_ && offset >= pieceStart_ && offset - pieceStart_ < piece_.size() &&
         piece_.size() - (offset - pieceStart_) >= size)) {
      const std::uint8_t* bytes = At(offset, length);
      out.assign(bytes, bytes + length);
      return true;
    }
    if (offset >= heldStart_ && offset - heldStart_ < heldSize_ && more_ == nullptr) {
      const std::uint8_t* bytes = At(offset, length);
      out.assign(bytes, bytes + length);
      return true;
    }
    return more_ != nullptr && more_->Read(from_, offset, size, out) && !out.empty();
  }

  // Where the tag being read ends: no piece is read past it.
  void ReadUpTo(std::uint64_t end) { readEnd_ = end; }

  // The four bytes at offset into four (the piece kept as it is); false when cut.
  bool Peek4(std::uint64_t offset, std::array<std::uint8_t, 4>& four) {
    std::size_t size = 4;
    if ((offset >= heldStart_ && offset - heldStart_ < heldSize_) ||
        (pieceValid_ && offset >= pieceStart_ && offset - pieceStart_ < piece_.size())) {
      const std::uint8_t* bytes = At(offset, size);
      if (size == 4) {
        std::copy(bytes, bytes + 4, four.begin());
        return true;
      }
    }
    if (more_ == nullptr || !more_->Read(from_, offset, 4, small_) || small_.size() < 4) {
      return false;
    }
    std::copy(small_.begin(), small_.begin() + 4, four.begin());
    return true;
  }

 private:
  const std::uint8_t* held_;
  std::size_t heldSize_;
  std::uint64_t heldStart_;
  TagBytesReader::From from_;
  TagBytesReader* more_;
  std::vector<std::uint8_t>& piece_;
  std::vector<std::uint8_t> small_;
  std::uint64_t readEnd_ = ~std::uint64_t{0};
  bool pieceValid_ = false;
  std::uint64_t pieceStart_ = 0;
};

// The bytes of [begin, end) read front to back, unsynchronisation undone when asked (a 0x00
// behind a 0xFF dropped). It ends early where no more bytes can be had.
class TagStream {
 public:
  TagStream(EndBytes& bytes, std::uint64_t begin, std::uint64_t end, bool unsync)
      : bytes_(bytes), position_(begin), end_(end), unsync_(unsync) {
    bytes_.ReadUpTo(end);
  }

  // At least size decoded bytes at Front(); false when fewer are left (Front() then holds
  // what is left, Available() of them).
  bool Peek(std::size_t size) {
    if (!unsync_ && pendingAt_ == pending_.size()) {
      // Served from the bytes at hand where they hold all of them, nothing copied.
      std::size_t length = size;
      const std::uint8_t* bytes = end_ - position_ >= size ? bytes_.At(position_, length) : nullptr;
      if (bytes != nullptr && length == size) {
        direct_ = bytes;
        directSize_ = size;
        return true;
      }
    }
    direct_ = nullptr;
    directSize_ = 0;
    if (pending_.size() - pendingAt_ < size) {
      Compact();
      Decode(size - (pending_.size() - pendingAt_), &pending_);
    }
    return pending_.size() - pendingAt_ >= size;
  }
  const std::uint8_t* Front() const {
    return direct_ != nullptr ? direct_ : pending_.data() + pendingAt_;
  }
  std::size_t Available() const {
    return direct_ != nullptr ? directSize_ : pending_.size() - pendingAt_;
  }

  // Passes size decoded bytes over; false when fewer were left.
  bool Skip(std::uint64_t size) {
    direct_ = nullptr;
    const std::size_t fromPending =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, Pending()));
    pendingAt_ += fromPending;
    size -= fromPending;
    if (size == 0) {
      return true;
    }
    if (!unsync_) {
      if (end_ - position_ < size) {
        position_ = end_;
        return false;
      }
      position_ += size;
      return true;
    }
    return Decode(size, nullptr) == size;
  }

  // Appends size decoded bytes to out; false when fewer were left.
  bool Take(std::uint64_t size, std::vector<std::uint8_t>& out) {
    direct_ = nullptr;
    const std::size_t fromPending =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, Pending()));
    out.insert(out.end(), pending_.data() + pendingAt_, pending_.data() + pendingAt_ + fromPending);
    pendingAt_ += fromPending;
    size -= fromPending;
    return size == 0 || Decode(size, &out) == size;
  }

  // The offset of the next byte in [begin, end) (where Front() starts without unsync).
  std::uint64_t Position() const { return position_ - Pending(); }

 private:
  std::size_t Pending() const { return pending_.size() - pendingAt_; }

  void Compact() {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
    pendingAt_ = 0;
  }

  // Decodes up to size bytes into out (nullptr: passed over); the bytes decoded.
  std::uint64_t Decode(std::uint64_t size, std::vector<std::uint8_t>* out) {
    std::uint64_t done = 0;
    while (done < size && position_ < end_) {
      std::size_t length =
          static_cast<std::size_t>(std::min<std::uint64_t>(kTagPieceBytes, end_ - position_));
      const std::uint8_t* raw = bytes_.At(position_, length);
      if (raw == nullptr) {
        end_ = position_;
        break;
      }
      if (!unsync_) {
        const std::size_t taken =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, size - done));
        if (out != nullptr) {
          out->insert(out->end(), raw, raw + taken);
        }
        position_ += taken;
        done += taken;
        continue;
      }
      std::size_t at = 0;
      while (at < length && done < size) {
        const std::uint8_t byte = raw[at++];
        if (lastWasFF_ && byte == 0) {
          lastWasFF_ = false;
          continue;
        }
        lastWasFF_ = byte == 0xFF;
        if (out != nullptr) {
          out->push_back(byte);
        }
        ++done;
      }
      position_ += at;
    }
    return done;
  }

  EndBytes& bytes_;
  std::uint64_t position_;
  std::uint64_t end_;
  bool unsync_;
  bool lastWasFF_ = false;
  std::vector<std::uint8_t> pending_;
  std::size_t pendingAt_ = 0;
  // The bytes of the last Peek where they were served straight from the bytes at hand.
  const std::uint8_t* direct_ = nullptr;
  std::size_t directSize_ = 0;
};

// ---- What the bytes held for one reading cost against a budget ----

class BudgetHeld {
 public:
  explicit BudgetHeld(TagByteBudget* budget) : budget_(budget) {}
  BudgetHeld(const BudgetHeld&) = delete;
  BudgetHeld& operator=(const BudgetHeld&) = delete;
  ~BudgetHeld() {
    if (budget_ != nullptr) {
      budget_->Give(held_);
    }
  }
  void TakeWaiting(std::size_t bytes) {
    if (budget_ != nullptr) {
      budget_->Take(bytes);
      held_ += bytes;
    }
  }
  // False when the budget has not got them now: the reading is then given up.
  bool TryTake(std::size_t bytes) {
    if (budget_ == nullptr) {
      return true;
    }
    if (!budget_->TryTake(bytes)) {
      overBudget_ = true;
      return false;
    }
    held_ += bytes;
    return true;
  }
  // Takes what a buffer that grows to size bytes adds to heldFor, the bytes taken for it.
  bool Cover(std::size_t& heldFor, std::size_t size) {
    if (size <= heldFor) {
      return true;
    }
    if (!TryTake(size - heldFor)) {
      return false;
    }
    heldFor = size;
    return true;
  }
  bool OverBudget() const { return overBudget_; }

 private:
  TagByteBudget* budget_;
  std::size_t held_ = 0;
  bool overBudget_ = false;
};

// ---- ID3v2: the frames the fields come from, rebuilt into a tag of their own ----

enum class FrameUse : std::uint8_t { kNone, kText, kComment, kUserText, kPicture };

struct FrameKind {
  std::uint32_t id;  // the name's bytes, the first one highest (a 3-byte name shifted up)
  FrameUse use;
  int field;  // one frame of each text kind is kept: the first (index into the kept flags)
};

constexpr std::uint32_t NameBits(const char* name) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits = (bits << 8) | static_cast<std::uint8_t>(name[i]);  // a 3-byte name ends in its NUL
  }
  return bits;
}

// The frames read, by their ID3v2.3/2.4 names and their ID3v2.2 ones.
constexpr std::array<FrameKind, 34> kFrames = {{
    {NameBits("TIT2"), FrameUse::kText, 0},     {NameBits("TPE1"), FrameUse::kText, 1},
    {NameBits("TALB"), FrameUse::kText, 2},     {NameBits("TRCK"), FrameUse::kText, 3},
    {NameBits("TPOS"), FrameUse::kText, 4},     {NameBits("TYER"), FrameUse::kText, 5},
    {NameBits("TDRC"), FrameUse::kText, 6},     {NameBits("TDRL"), FrameUse::kText, 7},
    {NameBits("TORY"), FrameUse::kText, 8},     {NameBits("TDOR"), FrameUse::kText, 9},
    {NameBits("TCON"), FrameUse::kText, 10},    {NameBits("TPE2"), FrameUse::kText, 11},
    {NameBits("TCOM"), FrameUse::kText, 12},    {NameBits("TCMP"), FrameUse::kText, 13},
    {NameBits("TSSE"), FrameUse::kText, 14},    {NameBits("COMM"), FrameUse::kComment, 0},
    {NameBits("TXXX"), FrameUse::kUserText, 0}, {NameBits("APIC"), FrameUse::kPicture, 0},
    {NameBits("TT2"), FrameUse::kText, 0},      {NameBits("TP1"), FrameUse::kText, 1},
    {NameBits("TAL"), FrameUse::kText, 2},      {NameBits("TRK"), FrameUse::kText, 3},
    {NameBits("TPA"), FrameUse::kText, 4},      {NameBits("TYE"), FrameUse::kText, 5},
    {NameBits("TDR"), FrameUse::kText, 7},      {NameBits("TOR"), FrameUse::kText, 8},
    {NameBits("TCO"), FrameUse::kText, 10},     {NameBits("TP2"), FrameUse::kText, 11},
    {NameBits("TCM"), FrameUse::kText, 12},     {NameBits("TCP"), FrameUse::kText, 13},
    {NameBits("TSS"), FrameUse::kText, 14},     {NameBits("COM"), FrameUse::kComment, 0},
    {NameBits("TXX"), FrameUse::kUserText, 0},  {NameBits("PIC"), FrameUse::kPicture, 0},
}};
constexpr int kTextFields = 15;

// The kind of the frame named at id: idLength 3 (ID3v2.2, and v2.2 names in a v2.3 tag) or 4.
FrameKind KindOf(const std::uint8_t* id, int idLength) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    bits = (bits << 8) | (i < idLength ? id[i] : 0u);
  }
  for (const FrameKind& kind : kFrames) {
    if (kind.id == bits) {
      return kind;
    }
  }
  return {0, FrameUse::kNone, 0};
}

bool IsFrameIdByte(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

bool IsFrameId(const std::uint8_t* id, int length) {
  return std::all_of(id, id + length, IsFrameIdByte);
}

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// A sync-safe number of four bytes; one with a high bit set read as a plain one (as TagLib
// reads what some writers put there).
std::uint32_t SyncSafe(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if ((bytes[i] & 0x80) != 0) {
      return BigEndian(bytes, 4);
    }
    value = (value << 7) | bytes[i];
  }
  return value;
}

void PutSyncSafe(std::uint32_t value, std::uint8_t* bytes) {
  for (int i = 3; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  }
}

void PutBigEndian(std::uint32_t value, int count, std::uint8_t* bytes) {
  for (int i = count - 1; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

void Desynchronise(std::vector<std::uint8_t>& data) {
  std::size_t to = 0;
  for (std::size_t from = 0; from < data.size(); ++from) {
    data[to++] = data[from];
    if (data[from] == 0xFF && from + 1 < data.size() && data[from + 1] == 0) {
      ++from;
    }
  }
  data.resize(to);
}

// Inflates a zlib stream of at most most bytes into out; false for a broken stream or one
// that inflates to more (a stream cut short gives what it holds, as TagLib takes it).
bool Inflate(const std::uint8_t* in, std::size_t inSize, std::size_t most,
             std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return false;
  }
  out.resize(most + 1);
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inSize);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const std::size_t produced = out.size() - stream.avail_out;
  inflateEnd(&stream);
  const bool whole = result == Z_STREAM_END || (result == Z_BUF_ERROR && stream.avail_out > 0);
  if (!whole || produced > most) {
    out.clear();
    return false;
  }
  out.resize(produced);
  return true;
}

// The text of a frame's description field (COMM behind the language, TXXX at once) as ASCII
// when it is ASCII: its encoding byte first; false for any other text or a cut one.
bool AsciiDescription(const std::vector<std::uint8_t>& data, std::size_t at, std::string& text) {
  text.clear();
  if (data.empty()) {
    return false;
  }
  const std::uint8_t encoding = data[0];
  if (encoding == 0 || encoding == 3) {
    for (; at < data.size() && data[at] != 0; ++at) {
      if (data[at] >= 0x80) {
        return false;
      }
      text.push_back(static_cast<char>(data[at]));
    }
    return at < data.size();
  }
  if (encoding != 1 && encoding != 2) {
    return false;
  }
  bool littleEndian = false;
  if (encoding == 1 && at + 1 < data.size()) {
    if (data[at] == 0xFF && data[at + 1] == 0xFE) {
      littleEndian = true;
      at += 2;
    } else if (data[at] == 0xFE && data[at + 1] == 0xFF) {
      at += 2;
    }
  }
  for (; at + 1 < data.size(); at += 2) {
    const unsigned unit =
        littleEndian ? (data[at] | (data[at + 1] << 8)) : ((data[at] << 8) | data[at + 1]);
    if (unit == 0) {
      return true;
    }
    if (unit >= 0x80) {
      return false;
    }
    text.push_back(static_cast<char>(unit));
  }
  return false;
}

bool SameLetters(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// An ID3v2 tag rebuilt from the frames the fields come from.
struct Id3v2Frames {
  std::vector<std::uint8_t> tag;  // head and kept frames; empty when none was kept
  std::int32_t pictures = 0;
};

// The state of one pass over an ID3v2 tag's frames.
class Id3v2Filter {
 public:
  Id3v2Filter(int version, BudgetHeld& held) : version_(version), held_(held) {}

  // Keeps the frame of header (decoded) and data (its bytes after the header, as stored) when
  // its field is read; tagUnsync: the v2.4 tag's flag.
  void Offer(const FrameKind& kind, const std::uint8_t* header, std::vector<std::uint8_t>& data,
             bool tagUnsync) {
    const int idLength = version_ == 2 ? 3 : 4;
    std::vector<std::uint8_t>* content = &data;
    if (version_ >= 3) {
      const std::uint8_t flags = header[9];
      std::size_t skip = 0;
      bool compressed = false;
      bool declared = false;
      std::uint32_t declaredSize = 0;
      if (version_ == 3) {
        if ((flags & 0x40) != 0) {
          return;  // encrypted
        }
        compressed = (flags & 0x80) != 0;
        if (compressed) {
          if (data.size() < 4) {
            return;
          }
          declared = true;
          declaredSize = BigEndian(data.data(), 4);
          skip = 4;
        }
        skip += (flags & 0x20) != 0 ? 1 : 0;  // group
      } else {
        if ((flags & 0x04) != 0) {
          return;  // encrypted
        }
        if ((flags & 0x02) != 0 || tagUnsync) {
          Desynchronise(data);
        }
        skip = (flags & 0x40) != 0 ? 1 : 0;  // group
        if ((flags & 0x01) != 0) {
          if (data.size() < skip + 4) {
            return;
          }
          declared = true;
          declaredSize = SyncSafe(data.data() + skip);
          skip += 4;
        }
        compressed = (flags & 0x08) != 0;
      }
      if (data.size() < skip) {
        return;
      }
      if (compressed) {
        if (declared && declaredSize > kMostFieldFrameBytes) {
          return;
        }
        const std::size_t most = declared ? declaredSize : kMostFieldFrameBytes;
        if (!held_.Cover(inflatedHeld_, most + 1)) {
          return;
        }
        if (!Inflate(data.data() + skip, data.size() - skip, most, inflated_)) {
          return;
        }
        content = &inflated_;
      } else if (skip > 0) {
        data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(skip));
      }
    }
    if (content->empty() || content->size() > kMostFieldFrameBytes) {
      return;
    }
    if (!Wanted(kind, *content)) {
      return;
    }
    const std::size_t frameBytes = (version_ == 2 ? 6 : 10) + content->size();
    if (kept_ + frameBytes > kMostKeptTagBytes || !held_.TryTake(frameBytes * kParseCostPerByte)) {
      return;
    }
    kept_ += frameBytes;
    if (out_.empty()) {
      out_.resize(kId3v2HeadBytes);  // written by Finish
    }
    const std::size_t at = out_.size();
    out_.resize(at + frameBytes - content->size());
    std::memcpy(out_.data() + at, header, static_cast<std::size_t>(idLength));
    const auto size = static_cast<std::uint32_t>(content->size());
    if (version_ == 2) {
      PutBigEndian(size, 3, out_.data() + at + 3);
    } else {
      if (version_ == 3) {
        PutBigEndian(size, 4, out_.data() + at + 4);
      } else {
        PutSyncSafe(size, out_.data() + at + 4);
      }
      out_[at + 8] = 0;
      out_[at + 9] = 0;
    }
    out_.insert(out_.end(), content->begin(), content->end());
    MarkKept(kind, *content);
  }

  void CountPicture() { ++pictures_; }
  // True when the frame's bytes are looked at (a kind read that has not been kept yet).
  bool Reads(const FrameKind& kind) const {
    switch (kind.use) {
      case FrameUse::kText:
        return !textKept_[static_cast<std::size_t>(kind.field)];
      case FrameUse::kComment:
        return !firstCommentKept_ || !plainCommentKept_;
      case FrameUse::kUserText:
        return !trackGainKept_ || !albumGainKept_;
      default:
        return false;
    }
  }

  Id3v2Frames Finish() {
    Id3v2Frames frames;
    frames.pictures = pictures_;
    if (!out_.empty()) {
      const std::uint8_t head[6] = {'I', 'D', '3', static_cast<std::uint8_t>(version_), 0, 0};
      std::memcpy(out_.data(), head, sizeof head);
      PutSyncSafe(static_cast<std::uint32_t>(out_.size() - kId3v2HeadBytes), out_.data() + 6);
    }
    frames.tag = std::move(out_);
    return frames;
  }

 private:
  bool Wanted(const FrameKind& kind, const std::vector<std::uint8_t>& content) {
    switch (kind.use) {
      case FrameUse::kText:
        return !textKept_[static_cast<std::size_t>(kind.field)];
      case FrameUse::kComment:
        return !firstCommentKept_ || (!plainCommentKept_ && HasNoDescription(content));
      case FrameUse::kUserText: {
        std::string description;
        if (!AsciiDescription(content, 1, description)) {
          return false;
        }
        return (!trackGainKept_ && SameLetters(description, "REPLAYGAIN_TRACK_GAIN")) ||
               (!albumGainKept_ && SameLetters(description, "REPLAYGAIN_ALBUM_GAIN"));
      }
      default:
        return false;
    }
  }

  void MarkKept(const FrameKind& kind, const std::vector<std::uint8_t>& content) {
    switch (kind.use) {
      case FrameUse::kText:
        textKept_[static_cast<std::size_t>(kind.field)] = true;
        break;
      case FrameUse::kComment:
        firstCommentKept_ = true;
        plainCommentKept_ = plainCommentKept_ || HasNoDescription(content);
        break;
      case FrameUse::kUserText: {
        std::string description;
        AsciiDescription(content, 1, description);
        trackGainKept_ = trackGainKept_ || SameLetters(description, "REPLAYGAIN_TRACK_GAIN");
        albumGainKept_ = albumGainKept_ || SameLetters(description, "REPLAYGAIN_ALBUM_GAIN");
        break;
      }
      default:
        break;
    }
  }

  static bool HasNoDescription(const std::vector<std::uint8_t>& content) {
    std::string description;
    return content.size() >= 4 && AsciiDescription(content, 4, description) && description.empty();
  }

  int version_;
  BudgetHeld& held_;
  std::vector<std::uint8_t> out_;
  std::vector<std::uint8_t> inflated_;
  std::size_t inflatedHeld_ = 0;
  std::size_t kept_ = 0;
  std::int32_t pictures_ = 0;
  std::array<bool, kTextFields> textKept_{};
  bool firstCommentKept_ = false;
  bool plainCommentKept_ = false;
  bool trackGainKept_ = false;
  bool albumGainKept_ = false;
};

// True when a frame name stands at offset, before end.
bool NextIsFrame(EndBytes& head, std::uint64_t offset, std::uint64_t end) {
  std::array<std::uint8_t, 4> id{};
  return offset + 4 <= end && head.Peek4(offset, id) && IsFrameId(id.data(), 4);
}

// True when the compressed frame of header, whose bytes follow in stream, declares more
// inflated bytes than a field frame may have (seen before its bytes are taken).
bool DeclaresTooMuch(int version, bool tagUnsync, const std::uint8_t* header, TagStream& stream,
                     std::uint64_t frameSize) {
  const std::uint8_t flags = header[9];
  if (version == 3 && (flags & 0x80) != 0 && frameSize >= 4 && stream.Peek(4)) {
    return BigEndian(stream.Front(), 4) > kMostFieldFrameBytes;
  }
  // v2.4: compressed, a data length indicator, no unsynchronisation of the frame (which
  // could move it); behind a group byte when grouped.
  if (version == 4 && (flags & 0x09) == 0x09 && (flags & 0x02) == 0 && !tagUnsync) {
    const std::size_t at = (flags & 0x40) != 0 ? 1 : 0;
    if (frameSize >= at + 4 && stream.Peek(at + 4)) {
      return SyncSafe(stream.Front() + at) > kMostFieldFrameBytes;
    }
  }
  return false;
}

// Passes over the frames of the ID3v2 tag of tagBytes at the head (up to kMostTagBytes).
Id3v2Frames FilterId3v2(EndBytes& head, std::uint64_t tagBytes, BudgetHeld& held) {
  std::size_t size = kId3v2HeadBytes;
  const std::uint8_t* header = head.At(0, size);
  if (header == nullptr || size < kId3v2HeadBytes) {
    return {};
  }
  const int version = header[3];
  const std::uint8_t tagFlags = header[5];
  if (version < 2 || version > 4 || (version == 2 && (tagFlags & 0x40) != 0)) {
    return {};  // no frame TagLib reads (a v2.2 tag flagged as compressed has no known form)
  }
  const bool hasFooter = version == 4 && (tagFlags & 0x10) != 0;
  const std::uint64_t bodyEnd =
      std::min<std::uint64_t>(tagBytes - (hasFooter ? 10 : 0), kMostTagBytes);
  const bool tagUnsync = (tagFlags & 0x80) != 0;
  // The whole tag is unsynchronised up to v2.3; in v2.4 frame by frame.
  TagStream stream(head, kId3v2HeadBytes, std::max<std::uint64_t>(bodyEnd, kId3v2HeadBytes),
                   tagUnsync && version <= 3);
  if ((tagFlags & 0x40) != 0) {
    if (!stream.Peek(4)) {
      return {};
    }
    // v2.3: the size leaves out its own four bytes; v2.4: sync-safe, counting them.
    const std::uint64_t extended =
        version == 3 ? std::uint64_t{BigEndian(stream.Front(), 4)} + 4 : SyncSafe(stream.Front());
    if (!stream.Skip(extended)) {
      return {};
    }
  }
  Id3v2Filter filter(version, held);
  const std::size_t headerSize = version == 2 ? 6 : 10;
  std::vector<std::uint8_t> data;
  std::size_t dataHeld = 0;
  std::array<std::uint8_t, 10> frameHeader{};
  while (stream.Peek(headerSize)) {
    const std::uint8_t* bytes = stream.Front();
    if (bytes[0] == 0) {
      break;  // padding
    }
    // A v2.2 name in a v2.3 tag (as iTunes writes them) ends in a NUL.
    const int idLength = version == 2 || (version == 3 && bytes[3] == 0) ? 3 : 4;
    if (!IsFrameId(bytes, idLength)) {
      break;
    }
    const FrameKind kind = KindOf(bytes, idLength);
    std::uint64_t frameSize = 0;
    if (version == 2) {
      frameSize = BigEndian(bytes + 3, 3);
    } else if (version == 3) {
      frameSize = BigEndian(bytes + 4, 4);
    } else {
      frameSize = SyncSafe(bytes + 4);
      // Some writers put plain sizes in a v2.4 tag: TagLib takes the plain size when only it
      // meets a frame name.
      const std::uint64_t at = stream.Position();
      if (frameSize > 127 && !NextIsFrame(head, at + 10 + frameSize, bodyEnd)) {
        const std::uint32_t plain = BigEndian(bytes + 4, 4);
        if (NextIsFrame(head, at + 10 + plain, bodyEnd)) {
          frameSize = plain;
        }
      }
      bytes = stream.Front();  // NextIsFrame may have read another piece; Front() holds
    }
    std::copy(bytes, bytes + headerSize, frameHeader.begin());
    stream.Skip(headerSize);
    if (kind.use == FrameUse::kPicture) {
      filter.CountPicture();
      if (!stream.Skip(frameSize)) {
        break;
      }
      continue;
    }
    if (frameSize == 0 || frameSize > kMostFieldFrameBytes + 16 || !filter.Reads(kind)) {
      if (!stream.Skip(frameSize)) {
        break;
      }
      continue;
    }
    if (DeclaresTooMuch(version, tagUnsync, frameHeader.data(), stream, frameSize)) {
      if (!stream.Skip(frameSize)) {
        break;
      }
      continue;
    }
    data.clear();
    if (!held.Cover(dataHeld, static_cast<std::size_t>(frameSize))) {
      return {};
    }
    if (!stream.Take(frameSize, data)) {
      break;  // cut short
    }
    filter.Offer(kind, frameHeader.data(), data, tagUnsync);
    if (held.OverBudget()) {
      return {};
    }
  }
  return filter.Finish();
}

// ---- APEv2: the items the fields come from, rebuilt into a tag of their own ----

struct ApeItems {
  std::vector<std::uint8_t> tag;  // kept items and a footer; empty when none was kept
  std::uint64_t footerOffset = 0;
  std::int32_t pictures = 0;
};

constexpr std::array<std::string_view, 14> kApeKeys = {"TITLE",
                                                       "ARTIST",
                                                       "ALBUM",
                                                       "TRACK",
                                                       "YEAR",
                                                       "GENRE",
                                                       "DISC",
                                                       "COMPOSER",
                                                       "COMMENT",
                                                       "COMPILATION",
                                                       "ALBUM ARTIST",
                                                       "ALBUMARTIST",
                                                       "REPLAYGAIN_TRACK_GAIN",
                                                       "REPLAYGAIN_ALBUM_GAIN"};

int ApeKeyIndex(std::string_view key) {
  for (std::size_t i = 0; i < kApeKeys.size(); ++i) {
    if (SameLetters(key, kApeKeys[i])) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool IsApePictureKey(std::string_view key) {
  constexpr std::string_view kCover = "COVER ART";
  return key.size() >= kCover.size() && SameLetters(key.substr(0, kCover.size()), kCover);
}

// Passes over the items of the APEv2 tag whose footer starts at footerAt in the tail's end.
ApeItems FilterApe(EndBytes& tail, std::uint64_t footerAt, BudgetHeld& held) {
  std::size_t size = kApeFooterBytes;
  const std::uint8_t* footer = tail.At(footerAt, size);
  if (footer == nullptr || size < kApeFooterBytes) {
    return {};
  }
  std::array<std::uint8_t, kApeFooterBytes> footerBytes{};
  std::copy(footer, footer + kApeFooterBytes, footerBytes.begin());
  const std::uint64_t itemBytes = LittleEndian32(footerBytes.data() + 12) - kApeFooterBytes;
  const std::uint32_t itemCount = LittleEndian32(footerBytes.data() + 16);
  const std::uint64_t itemsAt = footerAt - itemBytes;
  const std::uint64_t itemsEnd = itemsAt + std::min<std::uint64_t>(itemBytes, kMostTagBytes);
  TagStream stream(tail, itemsAt, itemsEnd, false);

  // The last item of each key counts (as TagLib keeps it): kept by key, written in key order.
  std::array<std::vector<std::uint8_t>, kApeKeys.size()> kept;
  std::size_t keptBytes = 0;
  std::size_t keptHeld = 0;
  ApeItems items;
  constexpr std::size_t kMostKey = 255;
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    if (!stream.Peek(8 + kMostKey + 1)) {
      if (stream.Available() < 11) {
        break;
      }
    }
    const std::uint8_t* bytes = stream.Front();
    const std::size_t available = std::min(stream.Available(), 8 + kMostKey + 1);
    const std::uint32_t valueSize = LittleEndian32(bytes);
    const std::uint32_t flags = LittleEndian32(bytes + 4);
    const auto* nul = std::find(bytes + 8, bytes + available, std::uint8_t{0});
    if (nul == bytes + available) {
      break;  // no key's end: TagLib stops here
    }
    const std::string key(reinterpret_cast<const char*>(bytes + 8),
                          static_cast<std::size_t>(nul - (bytes + 8)));
    const bool keyValid =
        key.size() >= 2 && key.size() <= kMostKey &&
        std::all_of(key.begin(), key.end(), [](char ch) { return ch >= 0x20 && ch <= 0x7E; });
    const std::size_t headBytes = 8 + key.size() + 1;
    const int index = keyValid ? ApeKeyIndex(key) : -1;
    if (keyValid && IsApePictureKey(key) && ((flags >> 1) & 3) == 1) {
      ++items.pictures;
    }
    if (index < 0 || valueSize > kMostFieldFrameBytes) {
      if (!stream.Skip(headBytes + std::uint64_t{valueSize})) {
        break;
      }
      continue;
    }
    std::vector<std::uint8_t>& item = kept[static_cast<std::size_t>(index)];
    const std::size_t itemSize = headBytes + valueSize;
    const std::size_t before = item.size();
    if (keptBytes - before + itemSize > kMostKeptTagBytes) {
      if (!stream.Skip(itemSize)) {
        break;
      }
      continue;
    }
    const std::size_t nowKept = keptBytes - before + itemSize;
    if (!held.Cover(keptHeld, nowKept * kParseCostPerByte)) {
      return {};
    }
    std::vector<std::uint8_t> taken;
    if (!stream.Take(itemSize, taken)) {
      break;
    }
    keptBytes = nowKept;
    item = std::move(taken);
  }
  std::uint32_t count = 0;
  for (const std::vector<std::uint8_t>& item : kept) {
    if (!item.empty()) {
      items.tag.insert(items.tag.end(), item.begin(), item.end());
      ++count;
    }
  }
  if (count == 0) {
    items.tag.clear();
    return items;
  }
  items.footerOffset = items.tag.size();
  const std::size_t at = items.tag.size();
  items.tag.resize(at + kApeFooterBytes);
  std::uint8_t* out = items.tag.data() + at;
  std::memcpy(out, "APETAGEX", 8);
  const auto putLittle = [](std::uint32_t value, std::uint8_t* to) {
    for (int i = 0; i < 4; ++i) {
      to[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  };
  putLittle(2000, out + 8);
  putLittle(static_cast<std::uint32_t>(items.footerOffset + kApeFooterBytes), out + 12);
  putLittle(count, out + 16);
  putLittle(0, out + 20);
  std::memset(out + 24, 0, 8);
  return items;
}

// ---- TagLib over bytes ----

// A TagLib file over a stream of bytes: only what the tag readers need (reads and seeks).
class BytesFile : public TagLib::File {
 public:
  explicit BytesFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

// Keeps TagLib's complaints about broken tags off the standard error: a damaged tag is an
// ordinary finding of a walk over a collection.
class SilentListener : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

void SilenceTagLib() {
  static SilentListener listener;
  static const bool installed = [] {
    TagLib::setDebugListener(&listener);
    return true;
  }();
  (void)installed;
}

// One tag's bytes as a TagLib file; the bytes are copied, so the file stands alone.
struct TagSource {
  explicit TagSource(const std::uint8_t* bytes, std::size_t size)
      : stream(TagLib::ByteVector(reinterpret_cast<const char*>(bytes),
                                  static_cast<unsigned int>(size))),
        file(&stream) {}
  TagLib::ByteVectorStream stream;
  BytesFile file;
};

std::string Utf8Of(const TagLib::String& text) { return text.to8Bit(true); }

// "-6.50 dB" as "-6.50"; "" when the text is no decimal number.
std::string GainOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) {
    ++end;
  }
  std::size_t digits = 0;
  for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
    ++digits;
  }
  if (end < text.size() && text[end] == '.') {
    ++end;
    for (; end < text.size() && text[end] >= '0' && text[end] <= '9'; ++end) {
      ++digits;
    }
  }
  if (digits == 0) {
    return {};
  }
  std::string_view rest = text.substr(end);
  while (!rest.empty() && rest.front() == ' ') {
    rest.remove_prefix(1);
  }
  while (!rest.empty() && rest.back() == ' ') {
    rest.remove_suffix(1);
  }
  if (!rest.empty() && !SameLetters(rest, "DB")) {
    return {};
  }
  // As a JSON number: no "+", no zeros in front of the first digit that counts.
  std::string gain(text.substr(0, end));
  if (!gain.empty() && gain[0] == '+') {
    gain.erase(0, 1);
  }
  const std::size_t digitsAt = !gain.empty() && gain[0] == '-' ? 1 : 0;
  while (gain.size() > digitsAt + 1 && gain[digitsAt] == '0' && gain[digitsAt + 1] != '.') {
    gain.erase(digitsAt, 1);
  }
  if (gain.size() > digitsAt && gain[digitsAt] == '.') {
    gain.insert(digitsAt, 1, '0');
  }
  if (!gain.empty() && gain.back() == '.') {
    gain.pop_back();
  }
  return gain;
}

// The genres of a frame or item, joined as JoinGenres joins them.
std::string GenresOf(const TagLib::StringList& values) {
  std::vector<std::string> genres;
  genres.reserve(values.size());
  for (const TagLib::String& value : values) {
    genres.push_back(Utf8Of(value));
  }
  return JoinGenres(genres);
}

void SetIfEmpty(std::string& field, std::string value) {
  if (field.empty()) {
    field = std::move(value);
  }
}

// The first frame of each kind in the tag, in one pass over its frames (those the filter kept).
struct Id3v2FieldFrames {
  const TagLib::ID3v2::Frame* text[kTextFields] = {};
  const TagLib::ID3v2::CommentsFrame* firstComment = nullptr;
  const TagLib::ID3v2::CommentsFrame* plainComment = nullptr;  // without a description
  const TagLib::ID3v2::UserTextIdentificationFrame* trackGain = nullptr;
  const TagLib::ID3v2::UserTextIdentificationFrame* albumGain = nullptr;
};

// The field index of a text frame by its v2.4 name (TagLib gives every frame that name).
int TextFieldOf(const TagLib::ByteVector& id) {
  if (id.size() != 4) {
    return -1;
  }
  const FrameKind kind = KindOf(reinterpret_cast<const std::uint8_t*>(id.data()), 4);
  return kind.use == FrameUse::kText ? kind.field : -1;
}

Id3v2FieldFrames FieldFramesOf(const TagLib::ID3v2::Tag& tag) {
  Id3v2FieldFrames frames;
  for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
    const TagLib::ByteVector& id = frame->frameID();
    const int field = TextFieldOf(id);
    if (field >= 0) {
      const TagLib::ID3v2::Frame*& first = frames.text[static_cast<std::size_t>(field)];
      first = first == nullptr ? frame : first;
    } else if (const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame)) {
      frames.firstComment = frames.firstComment == nullptr ? comment : frames.firstComment;
      if (frames.plainComment == nullptr && comment->description().isEmpty()) {
        frames.plainComment = comment;
      }
    } else if (const auto* user =
                   dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
      const std::string description = Utf8Of(user->description());
      if (frames.trackGain == nullptr && SameLetters(description, "REPLAYGAIN_TRACK_GAIN")) {
        frames.trackGain = user;
      } else if (frames.albumGain == nullptr && SameLetters(description, "REPLAYGAIN_ALBUM_GAIN")) {
        frames.albumGain = user;
      }
    }
  }
  return frames;
}

// The texts the ID3v2 fields are made of, from the first frame of each kind: what TagLib
// gives for those frames, whether TagLib parsed the tag or the frames were read in place.
struct Id3v2Texts {
  std::array<std::string, kTextFields> text;  // a text frame's values joined with " "
  std::vector<std::string> genres;            // the values of TCON
  std::string comment;                        // the text of the comment chosen
  std::string trackGain;  // the second field of the TXXX REPLAYGAIN_TRACK_GAIN frame
  std::string albumGain;
};

// The fields of kFrames by their index.
enum TextField : int {
  kTitle = 0,
  kArtist = 1,
  kAlbum = 2,
  kTrack = 3,
  kDisc = 4,
  kYear = 5,
  kRecorded = 6,
  kReleased = 7,
  kOriginalYear = 8,
  kOriginal = 9,
  kGenre = 10,
  kAlbumArtist = 11,
  kComposer = 12,
  kCompilation = 13,
  kEncoder = 14,
};

// The text fields FillFromId3v2 reads (TCON's values are taken as a list).
constexpr std::array<int, 12> kJoinedTextFields = {kTitle,       kArtist,   kAlbum,       kTrack,
                                                   kDisc,        kRecorded, kReleased,    kOriginal,
                                                   kAlbumArtist, kComposer, kCompilation, kEncoder};

// The texts of the frames TagLib parsed.
Id3v2Texts TextsOf(const TagLib::ID3v2::Tag& tag) {
  const Id3v2FieldFrames frames = FieldFramesOf(tag);
  Id3v2Texts texts;
  for (const int field : kJoinedTextFields) {
    const TagLib::ID3v2::Frame* frame = frames.text[static_cast<std::size_t>(field)];
    if (frame != nullptr) {
      texts.text[static_cast<std::size_t>(field)] = Utf8Of(frame->toString());
    }
  }
  if (const auto* genres =
          dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.text[kGenre])) {
    for (const TagLib::String& value : genres->fieldList()) {
      texts.genres.push_back(Utf8Of(value));
    }
  }
  const TagLib::ID3v2::CommentsFrame* comment =
      frames.plainComment != nullptr ? frames.plainComment : frames.firstComment;
  if (comment != nullptr) {
    texts.comment = Utf8Of(comment->text());
  }
  for (const auto& [frame, gain] : {std::pair{frames.trackGain, &texts.trackGain},
                                    std::pair{frames.albumGain, &texts.albumGain}}) {
    if (frame != nullptr && frame->fieldList().size() >= 2) {
      *gain = Utf8Of(frame->fieldList()[1]);
    }
  }
  return texts;
}

void FillFromId3v2(Id3v2Texts& texts, TagFields& fields) {
  const auto text = [&texts](int field) -> std::string& {
    return texts.text[static_cast<std::size_t>(field)];
  };
  SetIfEmpty(fields.artist, std::move(text(kArtist)));
  SetIfEmpty(fields.title, std::move(text(kTitle)));
  SetIfEmpty(fields.album, std::move(text(kAlbum)));
  SetIfEmpty(fields.genre, JoinGenres(texts.genres));
  if (fields.track == 0) {
    NumberAndTotal(text(kTrack), fields.track, fields.trackTotal);
  }
  if (fields.disc == 0) {
    NumberAndTotal(text(kDisc), fields.disc, fields.discTotal);
  }
  // TagLib names TYER TDRC and TORY TDOR in a v2.3 tag.
  for (const int field : {kRecorded, kReleased, kOriginal}) {
    if (fields.year == 0) {
      fields.year = YearOf(text(field));
    }
  }
  SetIfEmpty(fields.albumArtist, std::move(text(kAlbumArtist)));
  SetIfEmpty(fields.composer, std::move(text(kComposer)));
  SetIfEmpty(fields.encoder, std::move(text(kEncoder)));
  if (fields.compilation < 0) {
    fields.compilation = CompilationOf(text(kCompilation));
  }
  SetIfEmpty(fields.comment, std::move(texts.comment));
  SetIfEmpty(fields.replayGainTrackDb, GainOf(texts.trackGain));
  SetIfEmpty(fields.replayGainAlbumDb, GainOf(texts.albumGain));
}

// ---- ID3v2: the rebuilt tag read in place where its text needs no decoding ----
//
// Most tags hold their texts in Latin-1 or in ASCII, whose bytes are their characters' codes:
// then the texts are taken straight from the rebuilt tag's bytes, as TagLib 1.13 would give
// them, without the frame objects, byte vectors and strings TagLib makes for each frame.
// A tag with any other text (UTF-16, UTF-8 beyond ASCII, an unknown encoding), a v2.2 tag or
// v2.2 names in a v2.3 tag, or a genre of the "(17)" form goes to TagLib whole.

// One frame of the rebuilt tag (its flags are clear, its bytes decoded).
struct KeptFrame {
  FrameKind kind;
  const std::uint8_t* content = nullptr;  // behind the header: the encoding byte first
  std::size_t size = 0;
};

// The most frames a rebuilt tag holds: one of each text kind, two comments, two gains.
constexpr std::size_t kMostKeptFrames = kTextFields + 4;

bool IsLatin1Text(const std::uint8_t* content, std::size_t size) {
  if (size == 0 || content[0] == 0) {
    return true;  // Latin-1 (or nothing TagLib decodes)
  }
  return content[0] == 3 &&
         std::all_of(content + 1, content + size, [](std::uint8_t byte) { return byte < 0x80; });
}

void AppendLatin1(std::string& out, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] < 0x80) {
      out.push_back(static_cast<char>(bytes[i]));
    } else {
      out.push_back(static_cast<char>(0xC0 | (bytes[i] >> 6)));
      out.push_back(static_cast<char>(0x80 | (bytes[i] & 0x3F)));
    }
  }
}

// Calls take(begin, size) for each value of a text frame: the runs of bytes between NULs
// that are not empty (TagLib's fields of a Latin-1 text frame), the first at the byte
// behind the encoding; nothing for a frame of fewer than two bytes.
template <typename Take>
void EachValue(const KeptFrame& frame, Take take) {
  if (frame.size < 2) {
    return;
  }
  const std::uint8_t* at = frame.content + 1;
  const std::uint8_t* const end = frame.content + frame.size;
  while (at < end) {
    const std::uint8_t* const nul = std::find(at, end, std::uint8_t{0});
    if (nul > at) {
      take(at, static_cast<std::size_t>(nul - at));
    }
    at = nul + (nul < end ? 1 : 0);
  }
}

// The frames of a rebuilt tag of version 3 or 4 (as Id3v2Filter writes it: 10-byte headers,
// flags clear, no padding); false when one cannot be read in place.
bool KeptFramesOf(const std::vector<std::uint8_t>& tag,
                  std::array<KeptFrame, kMostKeptFrames>& frames, std::size_t& count) {
  count = 0;
  if (tag.size() < kId3v2HeadBytes || (tag[3] != 3 && tag[3] != 4)) {
    return false;
  }
  const bool v24 = tag[3] == 4;
  std::size_t at = kId3v2HeadBytes;
  while (at < tag.size()) {
    if (at + 10 > tag.size() || count == frames.size() || tag[at + 3] == 0) {
      return false;
    }
    const std::size_t size =
        v24 ? SyncSafe(tag.data() + at + 4) : BigEndian(tag.data() + at + 4, 4);
    KeptFrame& frame = frames[count++];
    frame.kind = KindOf(tag.data() + at, 4);
    frame.content = tag.data() + at + 10;
    frame.size = size;
    at += 10 + size;
    if (at > tag.size() || !IsLatin1Text(frame.content, frame.size)) {
      return false;
    }
    if (frame.kind.use == FrameUse::kText && frame.kind.field == kGenre) {
      bool parenthesised = false;
      EachValue(frame, [&](const std::uint8_t* value, std::size_t) {
        parenthesised = parenthesised || value[0] == '(';
      });
      if (parenthesised) {
        return false;  // TagLib takes "(17)Rock" apart
      }
    }
  }
  return true;
}

// The texts of a rebuilt tag read in place, as TextsOf gives them from TagLib's parse;
// false (texts untouched) for a tag TagLib must read.
bool TextsInPlace(const std::vector<std::uint8_t>& tag, Id3v2Texts& texts) {
  std::array<KeptFrame, kMostKeptFrames> frames;
  std::size_t count = 0;
  if (!KeptFramesOf(tag, frames, count)) {
    return false;
  }
  const bool v23 = tag[3] == 3;
  std::array<bool, kTextFields> found{};
  const KeptFrame* firstComment = nullptr;
  const KeptFrame* plainComment = nullptr;
  bool trackGainFound = false;
  bool albumGainFound = false;
  for (std::size_t i = 0; i < count; ++i) {
    const KeptFrame& frame = frames[i];
    switch (frame.kind.use) {
      case FrameUse::kText: {
        int field = frame.kind.field;
        if (v23 && (field == kYear || field == kOriginalYear)) {
          field = field == kYear ? kRecorded : kOriginal;  // TagLib renames TYER and TORY
        }
        if (found[static_cast<std::size_t>(field)]) {
          break;
        }
        found[static_cast<std::size_t>(field)] = true;
        if (field == kGenre) {
          EachValue(frame, [&](const std::uint8_t* value, std::size_t size) {
            AppendLatin1(texts.genres.emplace_back(), value, size);
          });
          break;
        }
        std::string& text = texts.text[static_cast<std::size_t>(field)];
        EachValue(frame, [&](const std::uint8_t* value, std::size_t size) {
          if (!text.empty()) {
            text += ' ';
          }
          AppendLatin1(text, value, size);
        });
        break;
      }
      case FrameUse::kComment: {
        firstComment = firstComment == nullptr ? &frame : firstComment;
        // Behind the language: the description up to a NUL, the text behind it; with no NUL
        // that has bytes behind it TagLib gives neither.
        const std::uint8_t* const end = frame.content + frame.size;
        const std::uint8_t* const nul =
            frame.size < 5 ? end : std::find(frame.content + 4, end, std::uint8_t{0});
        const bool split = nul + 1 < end;
        if (plainComment == nullptr && (!split || nul == frame.content + 4)) {
          plainComment = &frame;
        }
        break;
      }
      case FrameUse::kUserText: {
        std::string description;
        std::string value;
        int values = 0;
        EachValue(frame, [&](const std::uint8_t* bytes, std::size_t size) {
          if (values == 0) {
            AppendLatin1(description, bytes, size);
          } else if (values == 1) {
            AppendLatin1(value, bytes, size);
          }
          ++values;
        });
        if (!trackGainFound && SameLetters(description, "REPLAYGAIN_TRACK_GAIN")) {
          trackGainFound = true;
          texts.trackGain = std::move(value);
        } else if (!albumGainFound && SameLetters(description, "REPLAYGAIN_ALBUM_GAIN")) {
          albumGainFound = true;
          texts.albumGain = std::move(value);
        }
        break;
      }
      default:
        break;
    }
  }
  if (const KeptFrame* comment = plainComment != nullptr ? plainComment : firstComment) {
    const std::uint8_t* const end = comment->content + comment->size;
    const std::uint8_t* const nul =
        comment->size < 5 ? end : std::find(comment->content + 4, end, std::uint8_t{0});
    if (nul + 1 < end) {
      const std::uint8_t* const text = nul + 1;
      AppendLatin1(texts.comment, text,
                   static_cast<std::size_t>(std::find(text, end, std::uint8_t{0}) - text));
    }
  }
  return true;
}

std::string ApeText(const TagLib::APE::Tag& tag, const char* key) {
  const TagLib::APE::ItemListMap& items = tag.itemListMap();
  const auto found = items.find(key);
  if (found == items.end() || found->second.type() != TagLib::APE::Item::Text) {
    return {};
  }
  return Utf8Of(found->second.values().toString(" "));
}

void FillFromApe(const TagLib::APE::Tag& tag, TagFields& fields) {
  SetIfEmpty(fields.artist, ApeText(tag, "ARTIST"));
  SetIfEmpty(fields.title, ApeText(tag, "TITLE"));
  SetIfEmpty(fields.album, ApeText(tag, "ALBUM"));
  const auto genre = tag.itemListMap().find("GENRE");
  if (genre != tag.itemListMap().end() && genre->second.type() == TagLib::APE::Item::Text) {
    SetIfEmpty(fields.genre, GenresOf(genre->second.values()));
  }
  std::uint32_t total = 0;
  if (fields.track == 0) {
    NumberAndTotal(ApeText(tag, "TRACK"), fields.track, total);
    fields.trackTotal = fields.trackTotal == 0 ? total : fields.trackTotal;
  }
  if (fields.disc == 0) {
    NumberAndTotal(ApeText(tag, "DISC"), fields.disc, total);
    fields.discTotal = fields.discTotal == 0 ? total : fields.discTotal;
  }
  if (fields.year == 0) {
    fields.year = YearOf(ApeText(tag, "YEAR"));
  }
  SetIfEmpty(fields.albumArtist, ApeText(tag, "ALBUM ARTIST"));
  SetIfEmpty(fields.albumArtist, ApeText(tag, "ALBUMARTIST"));
  SetIfEmpty(fields.composer, ApeText(tag, "COMPOSER"));
  SetIfEmpty(fields.comment, ApeText(tag, "COMMENT"));
  if (fields.compilation < 0) {
    fields.compilation = CompilationOf(ApeText(tag, "COMPILATION"));
  }
  SetIfEmpty(fields.replayGainTrackDb, GainOf(ApeText(tag, "REPLAYGAIN_TRACK_GAIN")));
  SetIfEmpty(fields.replayGainAlbumDb, GainOf(ApeText(tag, "REPLAYGAIN_ALBUM_GAIN")));
}

// An ID3v1 text field: Latin-1 up to its first NUL, blanks at both ends taken off (as TagLib
// reads it), as UTF-8.
std::string Id3v1Text(const std::uint8_t* bytes, std::size_t size) {
  const std::size_t length =
      static_cast<std::size_t>(std::find(bytes, bytes + size, std::uint8_t{0}) - bytes);
  std::size_t begin = 0;
  std::size_t end = length;
  const auto blank = [](std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' ||
           byte == '\v';
  };
  while (begin < end && blank(bytes[begin])) {
    ++begin;
  }
  while (end > begin && blank(bytes[end - 1])) {
    --end;
  }
  std::string text;
  text.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (bytes[i] < 0x80) {
      text.push_back(static_cast<char>(bytes[i]));
    } else {
      text.push_back(static_cast<char>(0xC0 | (bytes[i] >> 6)));
      text.push_back(static_cast<char>(0x80 | (bytes[i] & 0x3F)));
    }
  }
  return text;
}

// The 128 bytes of an ID3v1 tag ("TAG", title, artist, album 30 each, year 4, comment 30, or
// 28 and a NUL and the track number in ID3v1.1, genre number).
void FillFromId3v1(const std::uint8_t* tag, TagFields& fields) {
  SetIfEmpty(fields.title, Id3v1Text(tag + 3, 30));
  SetIfEmpty(fields.artist, Id3v1Text(tag + 33, 30));
  SetIfEmpty(fields.album, Id3v1Text(tag + 63, 30));
  if (fields.year == 0) {
    std::size_t position = 0;
    fields.year = LeadingNumber(Id3v1Text(tag + 93, 4), position);
  }
  const bool v11 = tag[125] == 0 && tag[126] != 0;
  SetIfEmpty(fields.comment, Id3v1Text(tag + 97, v11 ? 28 : 30));
  if (fields.track == 0 && v11) {
    fields.track = tag[126];
  }
  if (fields.genre.empty()) {
    fields.genre = Utf8Of(TagLib::ID3v1::genre(tag[127]));
  }
}

bool HasAllId3v1Fields(const TagFields& fields) {
  return !fields.artist.empty() && !fields.title.empty() && !fields.album.empty() &&
         !fields.genre.empty() && !fields.comment.empty() && fields.track != 0 && fields.year != 0;
}

// The encoder text of the LAME tag in a Xing/Info frame at offset of the head ("LAME3.100",
// "Lavc60.31": nine characters behind the Xing fields its flags give); "" when there is none.
std::string XingEncoder(EndBytes& head, std::uint64_t offset) {
  constexpr std::size_t kFrameBytes = 4 + 2 + 32 + 120 + 9;  // header, CRC, side info, Xing, text
  std::vector<std::uint8_t> frame;
  if (!head.Copy(offset, kFrameBytes, frame) || frame.size() < 4) {
    return {};
  }
  // A Layer III frame header: sync, a version, a bit rate and a sampling frequency that exist.
  const std::uint32_t header = BigEndian(frame.data(), 4);
  const std::uint32_t bitrateIndex = (header >> 12) & 0xF;
  if ((header >> 21) != 0x7FF || ((header >> 19) & 3) == 1 || ((header >> 17) & 3) != 1 ||
      bitrateIndex == 0 || bitrateIndex == 15 || ((header >> 10) & 3) == 3) {
    return {};
  }
  const bool mpeg1 = ((header >> 19) & 3) == 3;
  const bool mono = ((header >> 6) & 3) == 3;
  const bool hasCrc = ((header >> 16) & 1) == 0;
  const std::size_t plain = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  for (const std::size_t xing : {plain + (hasCrc ? 2u : 0u), plain}) {
    if (xing + 8 > frame.size() ||
        !(HasText(frame.data() + xing, "Xing", 4) || HasText(frame.data() + xing, "Info", 4))) {
      continue;
    }
    const std::uint32_t flags = BigEndian(frame.data() + xing + 4, 4);
    const std::size_t text = xing + 8 + ((flags & 1) != 0 ? 4 : 0) + ((flags & 2) != 0 ? 4 : 0) +
                             ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
    if (text + 9 > frame.size()) {
      return {};
    }
    std::string encoder(reinterpret_cast<const char*>(frame.data() + text), 9);
    const std::size_t end = encoder.find_last_not_of(std::string_view(" \0", 2));
    encoder.erase(end == std::string::npos ? 0 : end + 1);
    const bool letters =
        encoder.size() >= 4 && std::all_of(encoder.begin(), encoder.begin() + 4, [](char ch) {
          return std::isalpha(static_cast<unsigned char>(ch)) != 0;
        });
    const bool printable = std::all_of(encoder.begin(), encoder.end(),
                                       [](char ch) { return ch >= 0x20 && ch < 0x7F; });
    return letters && printable ? encoder : std::string();
  }
  return {};
}

}  // namespace

std::string ReplayGainText(std::string_view text) { return GainOf(text); }

TagSpans TagSpansOf(const StreamEnds& ends) {
  const TagPlaces places = FindTags(ends);
  TagSpans spans;
  spans.headBytes = std::max<std::uint64_t>(
      ends.head.size(), std::min<std::uint64_t>(places.id3v2Bytes, kMostTagBytes));
  const std::uint64_t atTail =
      std::min<std::uint64_t>(places.apeBytes, kMostTagBytes + kApeFooterBytes) +
      (places.hasId3v1 ? kId3v1Bytes : 0);
  spans.tailBytes = std::max<std::uint64_t>(ends.tail.size(), atTail);
  // A tail long enough for an APEv2 footer in front of an ID3v1 tag is always asked for.
  spans.tailBytes = std::max<std::uint64_t>(spans.tailBytes, kId3v1Bytes + kApeFooterBytes);
  spans.headBytes =
      std::min(spans.headBytes, std::max<std::uint64_t>(HeadRoom(ends), ends.head.size()));
  spans.tailBytes =
      std::min(spans.tailBytes, std::max<std::uint64_t>(ends.streamBytes, ends.tail.size()));
  return spans;
}

std::size_t FieldBytes(const TagFields& fields) {
  return fields.artist.size() + fields.title.size() + fields.album.size() + fields.genre.size() +
         fields.albumArtist.size() + fields.composer.size() + fields.comment.size() +
         fields.encoder.size() + fields.replayGainTrackDb.size() + fields.replayGainAlbumDb.size();
}

TagFields ReadTagFields(const StreamEnds& ends) {
  TagFields fields;
  ReadTagFields(ends, nullptr, nullptr, fields);
  return fields;
}

namespace {

// ReadTagFields; inPlace: the texts of a plain ID3v2 tag read in place (else TagLib parses
// every tag).
bool ReadFields(const StreamEnds& ends, TagBytesReader* more, TagByteBudget* budget,
                TagFields& fields, bool inPlace) {
  SilenceTagLib();
  fields = TagFields{};
  fields.examined = 1;
  const TagPlaces places = FindTags(ends);
  const TagSpans spans = TagSpansOf(ends);
  const bool reachesPast =
      more != nullptr && (spans.headBytes > ends.head.size() || spans.tailBytes > ends.tail.size());
  // Tags within the bytes at hand hold little: only those that reach past them count.
  BudgetHeld held(reachesPast ? budget : nullptr);
  held.TakeWaiting(kPieceAllowance);
  std::vector<std::uint8_t> piece;
  TagBytesReader* const encoderMore = more;  // a small read for the frame behind a long tag
  if (!reachesPast) {
    more = nullptr;
  }

  Id3v2Frames id3v2Frames;
  if (places.id3v2Bytes > 0) {
    EndBytes head(ends.head.data(), ends.head.size(), 0, TagBytesReader::From::kHead, more, piece);
    id3v2Frames = FilterId3v2(head, places.id3v2Bytes, held);
    fields.hasId3v2 = 1;
  }
  const std::uint64_t beforeId3v1 = places.hasId3v1 ? kId3v1Bytes : 0;
  ApeItems apeItems;
  if (places.apeBytes > 0 && !held.OverBudget()) {
    // The tail's last byte is the stream's last one.
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(ends.tail.size(), ends.streamBytes));
    EndBytes tail(ends.tail.data() + ends.tail.size() - tailSize, tailSize,
                  ends.streamBytes - tailSize, TagBytesReader::From::kStream, more, piece);
    apeItems = FilterApe(tail, ends.streamBytes - beforeId3v1 - kApeFooterBytes, held);
    fields.hasApe = 1;
  }
  if (held.OverBudget()) {
    fields = TagFields{};
    return false;
  }
  piece = {};
  fields.hasId3v1 = places.hasId3v1 ? 1 : 0;
  if (!id3v2Frames.tag.empty()) {
    Id3v2Texts texts;
    if (!inPlace || !TextsInPlace(id3v2Frames.tag, texts)) {
      TagSource source(id3v2Frames.tag.data(), id3v2Frames.tag.size());
      id3v2Frames.tag = {};
      const TagLib::ID3v2::Tag id3v2(&source.file, 0);
      texts = TextsOf(id3v2);
    }
    FillFromId3v2(texts, fields);
  }
  if (!apeItems.tag.empty()) {
    TagSource source(apeItems.tag.data(), apeItems.tag.size());
    apeItems.tag = {};
    const TagLib::APE::Tag ape(&source.file, static_cast<long>(apeItems.footerOffset));
    FillFromApe(ape, fields);
  }
  if (places.hasId3v1 && !HasAllId3v1Fields(fields)) {
    // The ID3v1 tag comes last: it is read only for a field the others lack.
    FillFromId3v1(ends.tail.data() + ends.tail.size() - kId3v1Bytes, fields);
  }
  if (fields.encoder.empty() && ends.headRoom == StreamEnds::kHeadRoomIsStream) {
    // The stream's first frame right behind the ID3v2 tag (an MP3 file's; a WAV Layer III
    // file's head is its tag chunk).
    std::vector<std::uint8_t> framePiece;
    EndBytes head(ends.head.data(), ends.head.size(), 0, TagBytesReader::From::kHead, encoderMore,
                  framePiece);
    fields.encoder = XingEncoder(head, places.id3v2Bytes);
  }
  const bool anyTag = fields.hasId3v1 != 0 || fields.hasId3v2 != 0 || fields.hasApe != 0;
  fields.coverArt = anyTag ? id3v2Frames.pictures + apeItems.pictures : -1;
  return true;
}

}  // namespace

bool ReadTagFields(const StreamEnds& ends, TagBytesReader* more, TagByteBudget* budget,
                   TagFields& fields) {
  return ReadFields(ends, more, budget, fields, true);
}

TagFields ReadTagFieldsThroughTagLib(const StreamEnds& ends) {
  TagFields fields;
  ReadFields(ends, nullptr, nullptr, fields, false);
  return fields;
}
