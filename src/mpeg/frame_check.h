#pragma once
// The frame check: an MPEG audio stream walked frame by frame, fed in pieces of any size, in
// memory bounded by a few frames whatever the stream's length.
//
// - The chain: from the first frame (behind the ID3v2 tags in front, and any bytes before a
//   confirmed chain) to the end of the audio, each frame's length from its own header (free
//   format: from the distance to the next header). A break (bytes that are no frame, a header
//   that does not fit the chain's version, layer and sampling frequency) is one damaged spot;
//   the walk goes on at the next chain of three frames (or frames that end the stream). A last
//   frame that runs past the stream's end is cut short by the bytes missing.
// - The CRC-16 of every frame whose header declares one (polynomial 8005h, start FFFFh, over
//   header bytes 2 and 3 and what ISO/IEC 11172-3 has it cover: Layer I's bit allocation,
//   Layer II's bit allocation and scale factor selection, Layer III's side information); a
//   free-format Layer II frame's CRC is counted, not checked (its allocation table follows
//   from the bit rate).
// - The LAME tag of the Info/Xing frame (encoders LAME, Lavf, Lavc; 36 bytes behind the Xing
//   fields): its own CRC over the frame's bytes up to it, and its music CRC over every byte of
//   the stream behind the Info frame (both CRC-16 with the reflected polynomial A001h, start 0).
// - The audio hash: XXH3-128 over the bytes of the frames, the Info/Xing/VBRI frame and every
//   byte outside the chain left out, so copies of one encoding with other tags hash the same.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::size_t kAudioHashBytes = 16;

enum class CheckVerdict : std::int16_t {
  kNoAudio = 0,    // no chain of frames at all
  kOk = 1,         // every frame in one chain, every CRC that could be checked right
  kDamaged = 2,    // damaged spots or frames whose CRC fails
  kTruncated = 3,  // the last frame cut short (and nothing damaged)
};

enum class MusicCrcResult : std::int16_t {
  kNone = 0,  // no LAME tag, or one whose own CRC fails (counted as a CRC error)
  kOk = 1,
  kBad = 2,
};

struct FrameCheckFindings {
  CheckVerdict verdict = CheckVerdict::kNoAudio;
  std::uint64_t frames = 0;         // frames of the chains, a cut last one and the Info frame in
  std::uint32_t damagedSpots = 0;   // breaks in the chain
  std::uint64_t missingBytes = 0;   // bytes the last frame lacks
  std::uint32_t crcFrames = 0;      // frames whose CRC-16 was checked
  std::uint32_t crcErrors = 0;      // of those, frames whose CRC-16 fails; and a failing tag CRC
  std::uint32_t uncheckedCrcs = 0;  // free-format Layer II frames that declare a CRC
  bool lameTag = false;             // an Info/Xing frame with a LAME tag was found
  bool lameTagCrcChecked = false;   // its own CRC could be checked (see frame_check.cpp)
  bool lameTagCrcOk = false;        // and is right
  // The lowpass its encoder applied, from the LAME tag (its byte 10, in units of 100 Hz);
  // 0 where there is no tag, the tag's CRC fails, or the encoder wrote none (ffmpeg's muxer).
  std::int32_t encoderLowpassHz = 0;
  MusicCrcResult musicCrc = MusicCrcResult::kNone;
  // The encoder's lowpass as its LAME tag gives it (byte 10, in hundreds of Hz); 0 where the
  // tag gives none, or there is no tag (or one whose own CRC fails).
  std::uint32_t lowpassHz = 0;
  std::uint64_t leadingBytes = 0;  // bytes before the first frame, ID3v2 tags not counted
  std::uint64_t brokenBytes = 0;   // bytes in the breaks of the chain
  std::uint64_t hashedBytes = 0;   // frame bytes in the audio hash
  std::array<std::uint8_t, kAudioHashBytes> audioHash{};  // XXH3-128, canonical (big-endian)
};

// The audio hash as 32 lower-case hex digits.
std::string AudioHashText(const std::array<std::uint8_t, kAudioHashBytes>& hash);

// Where the tags at the end of a file begin: the ID3v1 tag (the last 128 bytes, "TAG" first)
// and an APEv2 tag in front of it or at the very end (its 32-byte footer "APETAGEX", its size,
// a header when flagged). tail holds the file's last tailSize bytes (at least 160 serve every
// case; fewer where the file is shorter); audioStart is the first byte that may be audio, so a
// tag size reaching before it is not believed. Without tags: fileLength.
std::uint64_t TrailingTagsStart(const std::uint8_t* tail, std::size_t tailSize,
                                std::uint64_t fileLength, std::uint64_t audioStart);

class FrameChecker {
 public:
  FrameChecker();
  ~FrameChecker();
  FrameChecker(const FrameChecker&) = delete;
  FrameChecker& operator=(const FrameChecker&) = delete;

  // Starts a stream of streamLength bytes: from its first byte (ID3v2 tags in front of the
  // audio included) to the end of the audio (the tags at the end left out).
  void Begin(std::uint64_t streamLength);
  // The stream's next bytes; bytes past its length are ignored.
  void Feed(const std::uint8_t* bytes, std::size_t size);
  // Ends the stream (bytes not fed count as missing from the stream's end) and gives the
  // findings, valid until the next Begin.
  const FrameCheckFindings& Finish();

  std::uint64_t FedBytes() const { return fed_; }
  // The room the checker holds for bytes not yet walked (a few frames and a step of a piece).
  std::size_t HeldBytes() const { return carry_.capacity(); }

 private:
  enum class State { kTags, kSkipping, kFirstSearch, kResync, kChain, kDone };
  enum class Confirm { kYes, kNo, kMore };

  void Process(bool atEnd);
  Confirm ConfirmChain(std::uint64_t at, bool atEnd, std::uint32_t& header,
                       std::uint32_t& length) const;
  bool FrameLengthAt(std::uint64_t at, std::uint32_t header, bool atEnd, std::uint32_t& length,
                     bool& needMore) const;
  void TakeFrame(std::uint64_t at, std::uint32_t header, std::uint32_t length);
  bool CheckFirstFrame(std::uint64_t at, const std::uint8_t* frame, std::uint32_t header,
                       std::uint32_t length);
  void CheckFrameCrc(const std::uint8_t* frame, std::uint32_t header, std::uint32_t length);
  void Consume(std::uint64_t upTo);
  void View(const std::uint8_t* bytes, std::uint64_t start, std::size_t size) {
    view_ = bytes;
    viewStart_ = start;
    viewEnd_ = start + size;
  }
  void ViewCarry() { View(carry_.data(), carryStart_, carry_.size()); }
  void DropConsumedCarry();
  const std::uint8_t* At(std::uint64_t position) const { return view_ + (position - viewStart_); }
  std::uint64_t BufferEnd() const { return viewEnd_; }

  struct HashState;
  std::unique_ptr<HashState> hash_;
  // The bytes walked: a piece fed, in place, or the carry (the bytes from carryStart_ on that
  // a piece left unwalked, and the head of the next one).
  const std::uint8_t* view_ = nullptr;
  std::uint64_t viewStart_ = 0;
  std::uint64_t viewEnd_ = 0;
  std::vector<std::uint8_t> carry_;
  std::uint64_t carryStart_ = 0;
  std::uint64_t consumed_ = 0;  // every byte before it is done with (and in the music CRC)
  std::uint64_t length_ = 0;
  std::uint64_t fed_ = 0;
  std::uint64_t position_ = 0;  // where the walk stands
  std::uint64_t skipTo_ = 0;    // the end of the ID3v2 tag being passed over
  std::uint64_t musicStart_ = 0;
  std::uint16_t musicCrc_ = 0;
  std::uint16_t storedMusicCrc_ = 0;
  bool inMusic_ = false;
  std::uint32_t chainHeader_ = 0;     // the first header of the chain being walked
  std::uint32_t freeFrameBytes_ = 0;  // free format: the frame length without padding
  std::uint64_t breakStart_ = 0;
  State state_ = State::kTags;
  FrameCheckFindings findings_;
};
