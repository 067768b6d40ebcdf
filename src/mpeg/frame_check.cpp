#include "mpeg/frame_check.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The hash's widest vector code this CPU runs, chosen by the library when first called.
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>
#define SORBATIX_HASH_UPDATE XXH3_128bits_update_dispatch
#else
#define SORBATIX_HASH_UPDATE XXH3_128bits_update
#endif

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "mpeg/crc16.h"
#include "mpeg/id3v2_tags.h"

namespace {

// Bits of a header that every frame of one chain shares: sync, version, layer, sampling
// frequency (the protection bit, bit rate, padding and modes may change from frame to frame).
constexpr std::uint32_t kChainMask = 0xFFFE0C00;
constexpr std::uint32_t kSyncMask = 0xFFE00000;
// The distance searched for the header behind a free-format frame (the longest such frame,
// Layer III of MPEG 2.5 at 8000 Hz and 640 kbit/s, has 5,760 bytes).
constexpr std::uint32_t kMostFreeFrameBytes = 8192;
constexpr std::size_t kApeFooterBytes = 32;
constexpr std::uint32_t kApeHasHeaderFlag = 0x80000000;
constexpr std::size_t kLameTagBytes = 36;
// The bytes of a piece joined to those left from the pieces before at a time: more than the
// walk needs at once (three free-format frames).
constexpr std::size_t kCarryStep = 16 * 1024;

// clang-format off
constexpr std::uint16_t kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
// clang-format on

constexpr std::uint32_t VersionCode(std::uint32_t h) {
  return (h >> 19) & 3;
}  // 3 MPEG-1, 2 -2, 0 2.5
constexpr int Layer(std::uint32_t h) { return 4 - static_cast<int>((h >> 17) & 3); }
constexpr bool IsMpeg1(std::uint32_t h) { return VersionCode(h) == 3; }
constexpr std::uint32_t BitrateIndex(std::uint32_t h) { return (h >> 12) & 0xF; }
constexpr std::uint32_t Padding(std::uint32_t h) { return (h >> 9) & 1; }
constexpr std::uint32_t Mode(std::uint32_t h) { return (h >> 6) & 3; }
constexpr std::uint32_t ModeExtension(std::uint32_t h) { return (h >> 4) & 3; }
constexpr bool HasCrc(std::uint32_t h) { return ((h >> 16) & 1) == 0; }
constexpr bool IsFree(std::uint32_t h) { return BitrateIndex(h) == 0; }

constexpr std::uint32_t SampleRate(std::uint32_t h) {
  constexpr std::uint32_t kRates[3] = {44100, 48000, 32000};
  const std::uint32_t rate = kRates[(h >> 10) & 3];
  switch (VersionCode(h)) {
    case 3:
      return rate;
    case 2:
      return rate / 2;
    default:
      return rate / 4;
  }
}

// A header of a known version, layer, bit rate index (free format included) and frequency.
constexpr bool IsFrameHeader(std::uint32_t h) {
  return (h & kSyncMask) == kSyncMask && VersionCode(h) != 1 && ((h >> 17) & 3) != 0 &&
         BitrateIndex(h) != 15 && ((h >> 10) & 3) != 3;
}

bool FitsChain(std::uint32_t h, std::uint32_t chain) {
  return IsFrameHeader(h) && (h & kChainMask) == (chain & kChainMask) && IsFree(h) == IsFree(chain);
}

// The padding's bytes: one slot (4 bytes in Layer I).
std::uint32_t PaddingBytes(std::uint32_t h) { return Padding(h) * (Layer(h) == 1 ? 4 : 1); }

// The frame's length from its header, header included; 0 for free format.
constexpr std::uint32_t ComputedFrameLength(std::uint32_t h) {
  if (IsFree(h) || !IsFrameHeader(h)) {
    return 0;
  }
  const std::uint32_t kbps =
      kBitrates[IsMpeg1(h) ? 0 : 1][static_cast<std::size_t>(Layer(h) - 1)][BitrateIndex(h)];
  const std::uint32_t rate = SampleRate(h);
  switch (Layer(h)) {
    case 1:
      return (12000 * kbps / rate + Padding(h)) * 4;
    case 2:
      return 144000 * kbps / rate + Padding(h);
    default:
      return (IsMpeg1(h) ? 144000 : 72000) * kbps / rate + Padding(h);
  }
}

// The lengths of every header by its bits 9 to 20 (padding, sampling frequency, bit rate,
// protection, layer, version), looked up once a frame rather than divided out.
struct FrameLengths {
  std::array<std::uint16_t, 4096> bytes{};
  constexpr FrameLengths() {
    for (std::uint32_t i = 0; i < 4096; ++i) {
      bytes[i] = static_cast<std::uint16_t>(ComputedFrameLength(kSyncMask | (i << 9)));
    }
  }
};
constexpr FrameLengths kFrameLengths;

std::uint32_t HeaderFrameLength(std::uint32_t h) { return kFrameLengths.bytes[(h >> 9) & 0xFFF]; }

std::uint32_t SideInfoBytes(std::uint32_t h) {
  const bool mono = Mode(h) == 3;
  if (IsMpeg1(h)) {
    return mono ? 17 : 32;
  }
  return mono ? 9 : 17;
}

// The bytes of Layer I's bit allocation (4 bits a subband and channel; joint stereo shares the
// subbands from its bound on).
std::uint32_t LayerOneAllocationBytes(std::uint32_t h) {
  if (Mode(h) == 3) {
    return 16;
  }
  const std::uint32_t bound = Mode(h) == 1 ? 4 * (ModeExtension(h) + 1) : 32;
  return (32 + bound) / 2;
}

// Layer II's bit allocation (ISO/IEC 11172-3 tables B.2a-d; ISO/IEC 13818-3 table B.1 for the
// lower sampling frequencies): the subbands coded and the bits of each one's allocation.
struct LayerTwoAllocation {
  std::uint32_t subbands = 0;
  std::array<std::uint8_t, 32> bits{};
};
// Allocation bits by ranges of subbands: {first subband past the range, bits}.
constexpr LayerTwoAllocation AllocationOf(
    std::initializer_list<std::array<std::uint8_t, 2>> ranges) {
  LayerTwoAllocation table;
  for (const auto& range : ranges) {
    for (std::uint32_t sb = table.subbands; sb < range[0]; ++sb) {
      table.bits[sb] = range[1];
    }
    table.subbands = range[0];
  }
  return table;
}
constexpr LayerTwoAllocation kAllocationA = AllocationOf({{11, 4}, {23, 3}, {27, 2}});
constexpr LayerTwoAllocation kAllocationB = AllocationOf({{11, 4}, {23, 3}, {30, 2}});
constexpr LayerTwoAllocation kAllocationC = AllocationOf({{2, 4}, {8, 3}});
constexpr LayerTwoAllocation kAllocationD = AllocationOf({{2, 4}, {12, 3}});
constexpr LayerTwoAllocation kAllocationLowRates = AllocationOf({{4, 4}, {11, 3}, {30, 2}});

// The allocation table of a Layer II header (not free format): by the bit rate per channel and
// the sampling frequency.
const LayerTwoAllocation& LayerTwoAllocationOf(std::uint32_t h) {
  if (!IsMpeg1(h)) {
    return kAllocationLowRates;
  }
  const std::uint32_t channels = Mode(h) == 3 ? 1 : 2;
  const std::uint32_t perChannel = kBitrates[0][1][BitrateIndex(h)] / channels;
  const std::uint32_t rate = SampleRate(h);
  if (perChannel < 56) {
    return rate == 32000 ? kAllocationD : kAllocationC;
  }
  if (perChannel < 96 || rate == 48000) {
    return kAllocationA;
  }
  return kAllocationB;
}

// The bits a Layer II frame's CRC covers behind it: the bit allocation (each channel's for the
// subbands below the joint-stereo bound, one shared above it) and the scale factor selection
// (2 bits for each channel and subband that has an allocation). data holds the frame's bytes
// behind the CRC; false when they end first.
bool LayerTwoCoveredBits(std::uint32_t h, const std::uint8_t* data, std::size_t size,
                         std::size_t& bits) {
  const LayerTwoAllocation& table = LayerTwoAllocationOf(h);
  const std::uint32_t channels = Mode(h) == 3 ? 1 : 2;
  const std::uint32_t bound =
      Mode(h) == 1 ? std::min(table.subbands, 4 * (ModeExtension(h) + 1)) : table.subbands;
  std::size_t at = 0;
  const auto take = [&](std::uint32_t count, std::uint32_t& value) {
    if (at + count > 8 * size) {
      return false;
    }
    value = 0;
    for (std::uint32_t i = 0; i < count; ++i, ++at) {
      value = (value << 1) | ((data[at / 8] >> (7 - at % 8)) & 1u);
    }
    return true;
  };
  std::array<std::array<std::uint32_t, 32>, 2> allocation{};
  for (std::uint32_t sb = 0; sb < table.subbands; ++sb) {
    for (std::uint32_t ch = 0; ch < (sb < bound ? channels : 1); ++ch) {
      if (!take(table.bits[sb], allocation[ch][sb])) {
        return false;
      }
    }
    if (sb >= bound) {
      allocation[1][sb] = allocation[0][sb];
    }
  }
  for (std::uint32_t sb = 0; sb < table.subbands; ++sb) {
    for (std::uint32_t ch = 0; ch < channels; ++ch) {
      if (allocation[ch][sb] != 0) {
        at += 2;
      }
    }
  }
  bits = at;
  return at <= 8 * size;
}

std::uint32_t BigEndian32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
         b[3];
}
std::uint16_t BigEndian16(const std::uint8_t* b) {
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
std::uint32_t LittleEndian32(const std::uint8_t* b) {
  return (std::uint32_t{b[3]} << 24) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[1]} << 8) |
         b[0];
}

bool StartsWith(const std::uint8_t* bytes, const char* text) {
  return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

}  // namespace

struct FrameChecker::HashState {
  XXH3_state_t* state = XXH3_createState();
  ~HashState() { XXH3_freeState(state); }
  HashState() = default;
  HashState(const HashState&) = delete;
  HashState& operator=(const HashState&) = delete;
};

std::string AudioHashText(const std::array<std::uint8_t, kAudioHashBytes>& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * kAudioHashBytes, '0');
  for (std::size_t i = 0; i < kAudioHashBytes; ++i) {
    text[2 * i] = kDigits[hash[i] >> 4];
    text[2 * i + 1] = kDigits[hash[i] & 0xF];
  }
  return text;
}

std::uint64_t TrailingTagsStart(const std::uint8_t* tail, std::size_t tailSize,
                                std::uint64_t fileLength, std::uint64_t audioStart) {
  std::uint64_t end = fileLength;
  tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(tailSize, fileLength));
  if (tailSize >= 128 && fileLength - 128 >= audioStart &&
      StartsWith(tail + tailSize - 128, "TAG")) {
    end -= 128;
  }
  const std::uint64_t behind = fileLength - end;  // bytes of the tail behind an APE footer
  if (tailSize < behind + kApeFooterBytes || end - audioStart < kApeFooterBytes) {
    return end;
  }
  const std::uint8_t* footer = tail + tailSize - behind - kApeFooterBytes;
  if (!StartsWith(footer, "APETAGEX")) {
    return end;
  }
  const std::uint64_t size = LittleEndian32(footer + 12);  // items and footer
  const std::uint64_t total =
      size + ((LittleEndian32(footer + 20) & kApeHasHeaderFlag) != 0 ? kApeFooterBytes : 0);
  if (size < kApeFooterBytes || total > end - audioStart) {
    return end;  // a size that cannot be right: the bytes stay audio
  }
  return end - total;
}

FrameChecker::FrameChecker() : hash_(std::make_unique<HashState>()) { Begin(0); }
FrameChecker::~FrameChecker() = default;

void FrameChecker::Begin(std::uint64_t streamLength) {
  carry_.clear();
  carryStart_ = 0;
  consumed_ = 0;
  ViewCarry();
  length_ = streamLength;
  fed_ = 0;
  position_ = 0;
  skipTo_ = 0;
  musicStart_ = 0;
  musicCrc_ = 0;
  storedMusicCrc_ = 0;
  inMusic_ = false;
  chainHeader_ = 0;
  freeFrameBytes_ = 0;
  breakStart_ = 0;
  state_ = State::kTags;
  findings_ = FrameCheckFindings{};
  XXH3_128bits_reset(hash_->state);
}

void FrameChecker::Feed(const std::uint8_t* bytes, std::size_t size) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - fed_));
  if (take == 0) {
    return;
  }
  const std::uint64_t pieceStart = fed_;
  fed_ += take;
  // Bytes left from the pieces before: the piece's head joins them, a step at a time, until the
  // walk has passed them.
  std::size_t joined = 0;
  while (!carry_.empty() && joined < take) {
    const std::size_t step = std::min(take - joined, kCarryStep);
    carry_.insert(carry_.end(), bytes + joined, bytes + joined + step);
    joined += step;
    ViewCarry();
    Process(false);
    DropConsumedCarry();
    if (consumed_ >= pieceStart) {
      carry_.clear();  // what is left of it is in the piece as well
    }
  }
  if (carry_.empty()) {
    // The piece walked where it lies; what the walk has not passed is kept.
    View(bytes, pieceStart, take);
    Process(false);
    const std::size_t kept = static_cast<std::size_t>(consumed_ - pieceStart);
    carry_.assign(bytes + kept, bytes + take);
    carryStart_ = consumed_;
  }
  ViewCarry();
}

void FrameChecker::DropConsumedCarry() {
  const std::size_t done = static_cast<std::size_t>(consumed_ - carryStart_);
  carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(done));
  carryStart_ = consumed_;
}

const FrameCheckFindings& FrameChecker::Finish() {
  length_ = fed_;  // a stream fed short ends where its bytes end
  ViewCarry();
  Process(true);
  Consume(BufferEnd());
  FrameCheckFindings& f = findings_;
  if (f.lameTag && (f.lameTagCrcOk || !f.lameTagCrcChecked)) {
    f.musicCrc = musicCrc_ == storedMusicCrc_ ? MusicCrcResult::kOk : MusicCrcResult::kBad;
  }
  const XXH128_hash_t hash = XXH3_128bits_digest(hash_->state);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  std::memcpy(f.audioHash.data(), canonical.digest, kAudioHashBytes);
  if (f.frames == 0) {
    f.verdict = CheckVerdict::kNoAudio;
  } else if (f.damagedSpots > 0 || f.crcErrors > 0) {
    f.verdict = CheckVerdict::kDamaged;
  } else if (f.missingBytes > 0) {
    f.verdict = CheckVerdict::kTruncated;
  } else {
    f.verdict = CheckVerdict::kOk;
  }
  return f;
}

// The length of the frame at at (header h), header included. Free format: the chain's
// length when known, else the distance to the next header of the same kind (or to the stream's
// end). false: no frame length (needMore: not before more bytes are fed).
bool FrameChecker::FrameLengthAt(std::uint64_t at, std::uint32_t h, bool atEnd,
                                 std::uint32_t& length, bool& needMore) const {
  needMore = false;
  if (!IsFree(h)) {
    length = HeaderFrameLength(h);
    return length > 4;
  }
  if (freeFrameBytes_ != 0 && (h & kChainMask) == (chainHeader_ & kChainMask) &&
      state_ == State::kChain) {
    length = freeFrameBytes_ + PaddingBytes(h);
    return true;
  }
  const std::uint64_t searchEnd = std::min<std::uint64_t>(at + kMostFreeFrameBytes + 4, length_);
  if (BufferEnd() < searchEnd && !atEnd) {
    needMore = true;  // searched once the whole span is there
    return false;
  }
  for (std::uint64_t q = at + 16; q + 4 <= std::min(searchEnd, BufferEnd()); ++q) {
    const std::uint8_t* b = At(q);
    if (b[0] == 0xFF && FitsChain(BigEndian32(b), h)) {
      length = static_cast<std::uint32_t>(q - at);
      return true;
    }
  }
  if (length_ - at <= kMostFreeFrameBytes) {
    length = static_cast<std::uint32_t>(length_ - at);  // the last frame of the stream
    return length > 4;
  }
  return false;
}

// Whether a chain starts at at: its frame ends the stream, or the next frame fits it and ends
// the stream or is followed by a third that fits (or by the stream's end inside the third's
// header).
FrameChecker::Confirm FrameChecker::ConfirmChain(std::uint64_t at, bool atEnd,
                                                 std::uint32_t& header,
                                                 std::uint32_t& length) const {
  const std::uint64_t available = BufferEnd();
  if (at + 4 > available) {
    return atEnd ? Confirm::kNo : Confirm::kMore;
  }
  header = BigEndian32(At(at));
  if (!IsFrameHeader(header)) {
    return Confirm::kNo;
  }
  bool needMore = false;
  if (!FrameLengthAt(at, header, atEnd, length, needMore)) {
    return needMore ? Confirm::kMore : Confirm::kNo;
  }
  std::uint64_t next = at + length;
  if (next == length_) {
    return Confirm::kYes;
  }
  if (next > length_) {
    return Confirm::kNo;
  }
  for (int follower = 0; follower < 2; ++follower) {
    if (next + 4 > length_) {
      return follower == 0 ? Confirm::kNo : Confirm::kYes;
    }
    if (next + 4 > available) {
      return atEnd ? Confirm::kNo : Confirm::kMore;
    }
    const std::uint32_t h = BigEndian32(At(next));
    if (!FitsChain(h, header)) {
      return Confirm::kNo;
    }
    std::uint32_t l = 0;
    if (IsFree(h)) {
      l = length - PaddingBytes(header) + PaddingBytes(h);
    } else {
      l = HeaderFrameLength(h);
    }
    next += l;
    if (next >= length_) {
      return Confirm::kYes;  // the follower ends the stream (or is cut short by its end)
    }
  }
  return Confirm::kYes;
}

void FrameChecker::Process(bool atEnd) {
  for (;;) {
    switch (state_) {
      case State::kTags: {
        if (position_ + kId3v2HeadBytes > BufferEnd() && !atEnd) {
          Consume(position_);
          return;
        }
        const std::uint64_t size =
            position_ + kId3v2HeadBytes <= BufferEnd()
                ? Id3v2TagSize(At(position_), static_cast<std::size_t>(BufferEnd() - position_))
                : 0;
        if (size == 0) {
          state_ = State::kFirstSearch;
        } else {
          skipTo_ = position_ + size;
          state_ = State::kSkipping;
        }
        break;
      }
      case State::kSkipping:
        if (skipTo_ >= length_) {
          position_ = length_;  // tags to the end: no audio
          state_ = State::kDone;
          break;
        }
        if (BufferEnd() < skipTo_) {
          position_ = BufferEnd();
          Consume(position_);
          if (atEnd) {
            state_ = State::kDone;
            break;
          }
          return;
        }
        position_ = skipTo_;
        state_ = State::kTags;
        break;
      case State::kFirstSearch:
      case State::kResync: {
        const bool first = state_ == State::kFirstSearch;
        std::uint64_t q = position_;
        bool found = false;
        bool waiting = false;
        std::uint32_t header = 0;
        std::uint32_t length = 0;
        while (q < BufferEnd()) {
          const void* ff = std::memchr(At(q), 0xFF, static_cast<std::size_t>(BufferEnd() - q));
          if (ff == nullptr) {
            q = BufferEnd();
            break;
          }
          q = viewStart_ + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(ff) - view_);
          const Confirm c = ConfirmChain(q, atEnd, header, length);
          if (c == Confirm::kYes) {
            found = true;
            break;
          }
          if (c == Confirm::kMore) {
            waiting = true;
            break;
          }
          ++q;
        }
        (first ? findings_.leadingBytes : findings_.brokenBytes) += q - position_;
        position_ = q;
        if (found) {
          chainHeader_ = header;
          freeFrameBytes_ = 0;
          state_ = State::kChain;
          break;
        }
        if (!waiting && atEnd) {
          (first ? findings_.leadingBytes : findings_.brokenBytes) += length_ - position_;
          position_ = length_;
          state_ = State::kDone;
          break;
        }
        Consume(position_);
        return;
      }
      case State::kChain: {
        if (position_ >= length_) {
          state_ = State::kDone;
          break;
        }
        if (position_ + 4 > BufferEnd()) {
          if (!atEnd) {
            Consume(position_);
            return;
          }
          // Fewer than a header's bytes before the end: a spot that is no frame.
          findings_.damagedSpots += 1;
          findings_.brokenBytes += length_ - position_;
          position_ = length_;
          state_ = State::kDone;
          break;
        }
        const std::uint32_t h = BigEndian32(At(position_));
        std::uint32_t length = 0;
        bool needMore = false;
        if (!FitsChain(h, chainHeader_) || !FrameLengthAt(position_, h, atEnd, length, needMore)) {
          if (needMore) {
            Consume(position_);
            return;
          }
          findings_.damagedSpots += 1;
          breakStart_ = position_;
          state_ = State::kResync;
          break;
        }
        if (IsFree(h) && freeFrameBytes_ == 0) {
          freeFrameBytes_ = length - PaddingBytes(h);
        }
        const std::uint64_t end = std::min<std::uint64_t>(position_ + length, length_);
        if (end > BufferEnd()) {
          Consume(position_);
          return;
        }
        if (position_ + length > length_) {
          findings_.missingBytes = position_ + length - length_;
        }
        TakeFrame(position_, h, static_cast<std::uint32_t>(end - position_));
        position_ = end;
        break;
      }
      case State::kDone:
        Consume(std::min(position_, BufferEnd()));
        return;
    }
  }
}

void FrameChecker::TakeFrame(std::uint64_t at, std::uint32_t header, std::uint32_t length) {
  const std::uint8_t* frame = At(at);
  const bool firstOfStream = findings_.frames == 0;
  findings_.frames += 1;
  if (firstOfStream && !CheckFirstFrame(at, frame, header, length)) {
    return;  // an Info/Xing/VBRI frame: no audio, left out of the CRCs and the hash
  }
  CheckFrameCrc(frame, header, length);
  SORBATIX_HASH_UPDATE(hash_->state, frame, length);
  findings_.hashedBytes += length;
}

// The first frame: an Info/Xing or VBRI frame holds no audio (false); an Info/Xing frame may
// carry a LAME tag, whose CRC is checked at once and whose music CRC starts behind the frame.
bool FrameChecker::CheckFirstFrame(std::uint64_t at, const std::uint8_t* frame,
                                   std::uint32_t header, std::uint32_t length) {
  // The Xing fields stand behind the side information; in a frame with a CRC some encoders
  // put them behind the CRC, others where they would stand without one.
  const std::uint32_t plainAt = SideInfoBytes(header) + 4;
  std::uint32_t xingAt = 0;
  for (const std::uint32_t at : {plainAt + (HasCrc(header) ? 2u : 0u), plainAt}) {
    if (Layer(header) == 3 && at + 8 <= length &&
        (StartsWith(frame + at, "Xing") || StartsWith(frame + at, "Info"))) {
      xingAt = at;
      break;
    }
  }
  const bool vbri = Layer(header) == 3 && length >= 36 + 4 && StartsWith(frame + 36, "VBRI");
  if (xingAt == 0) {
    return !vbri;
  }
  const std::uint32_t flags = BigEndian32(frame + xingAt + 4);
  std::uint32_t lame = xingAt + 8;
  lame += (flags & 1) != 0 ? 4 : 0;    // frames
  lame += (flags & 2) != 0 ? 4 : 0;    // bytes
  lame += (flags & 4) != 0 ? 100 : 0;  // table of contents
  lame += (flags & 8) != 0 ? 4 : 0;    // quality
  if (lame + kLameTagBytes > length) {
    return false;
  }
  const std::uint8_t* tag = frame + lame;
  if (!StartsWith(tag, "LAME") && !StartsWith(tag, "Lavf") && !StartsWith(tag, "Lavc") &&
      !StartsWith(tag, "L3.99")) {
    return false;
  }
  findings_.lameTag = true;
  // The tag's CRC covers the frame up to it. ffmpeg's muxer ("Lav") takes the first 190 bytes
  // of its frame whatever its layout, which is the same bytes only where the tag ends at byte
  // 192 (MPEG-1 with two channels); elsewhere its CRC is left unchecked.
  const std::uint32_t crcAt = lame + 34;
  findings_.lameTagCrcChecked = !StartsWith(tag, "Lav") || crcAt == 190;
  if (findings_.lameTagCrcChecked) {
    findings_.lameTagCrcOk = ReflectedCrc16(0, frame, crcAt) == BigEndian16(tag + 34);
    if (!findings_.lameTagCrcOk) {
      findings_.crcErrors += 1;
      return false;
    }
  }
  constexpr std::size_t kLowpassAt = 10;  // behind the 9-byte encoder version and the revision
  findings_.encoderLowpassHz = static_cast<std::int32_t>(tag[kLowpassAt]) * 100;
  findings_.lowpassHz = std::uint32_t{tag[10]} * 100;
  storedMusicCrc_ = BigEndian16(tag + 32);
  musicStart_ = at + length;
  inMusic_ = true;
  musicCrc_ = 0;
  return false;
}

void FrameChecker::CheckFrameCrc(const std::uint8_t* frame, std::uint32_t header,
                                 std::uint32_t length) {
  if (!HasCrc(header)) {
    return;
  }
  std::size_t coveredBits = 0;
  bool fits = true;
  switch (Layer(header)) {
    case 1:
      coveredBits = 8 * std::size_t{LayerOneAllocationBytes(header)};
      fits = 6 + coveredBits / 8 <= length;
      break;
    case 2:
      if (IsFree(header)) {
        findings_.uncheckedCrcs += 1;  // its allocation table follows from a bit rate not known
        return;
      }
      fits = length > 6 && LayerTwoCoveredBits(header, frame + 6, length - 6, coveredBits);
      break;
    default:
      coveredBits = 8 * std::size_t{SideInfoBytes(header)};
      fits = 6 + coveredBits / 8 <= length;
      break;
  }
  findings_.crcFrames += 1;
  if (!fits) {
    findings_.crcErrors += 1;  // cut before what its CRC covers ends
    return;
  }
  std::uint16_t crc = FrameCrc16(0xFFFF, frame + 2, 2);
  crc = FrameCrc16Bits(crc, frame + 6, coveredBits);
  if (crc != BigEndian16(frame + 4)) {
    findings_.crcErrors += 1;
  }
}

// Done with the bytes before upTo: the music CRC taken over those behind the Info frame.
void FrameChecker::Consume(std::uint64_t upTo) {
  upTo = std::min(upTo, BufferEnd());
  if (upTo <= consumed_) {
    return;
  }
  if (inMusic_) {
    const std::uint64_t from = std::max(consumed_, musicStart_);
    const std::uint64_t to = std::min(upTo, length_);
    if (to > from) {
      musicCrc_ = ReflectedCrc16(musicCrc_, At(from), static_cast<std::size_t>(to - from));
    }
  }
  consumed_ = upTo;
}
