#pragma once
// The -Exact analysis: the first real MPEG audio frame behind the ID3v2 tags (id3v2_tags.h),
// the playing time and average bit rate from a Xing/Info or VBRI header, the tags at the end
// kept out of the data.
//
// APEv2 footer (32 bytes, little-endian): "APETAGEX", version, size (items and footer, no
// header), item count, flags (bit 31: a 32-byte header precedes the items), 8 reserved bytes.
// ID3v1 tag: the last 128 bytes of the file, beginning with "TAG".

#include <cstddef>
#include <cstdint>

#include "mpeg/frame_header.h"
#include "mpeg/id3v2_tags.h"
#include "platform/files.h"

// Bytes searched behind the ID3v2 tags with small reads for the first frame; behind them the
// search goes on to the end of the audio in reads of kLongReadBytes.
inline constexpr std::uint64_t kExactSearchSpan = 64 * 1024;
// The reads of the long search and of a walk over the frames.
inline constexpr std::size_t kLongReadBytes = 1024 * 1024;

enum class VbrHeaderKind : std::int16_t { kNone = 0, kXing = 1, kInfo = 2, kVbri = 3 };

// A Xing/Info or VBRI header as found in the first frame; counts are 0 when not given.
struct VbrHeader {
  VbrHeaderKind kind = VbrHeaderKind::kNone;
  std::uint32_t frames = 0;  // audio frames of the stream
  std::uint32_t bytes = 0;   // bytes of the stream
};

// What the exact analysis found in the file, for the caller and for tests.
struct ExactStreamFacts {
  std::uint64_t audioStart = 0;        // the first byte behind the ID3v2 tags
  std::int32_t id3v2Tags = 0;          // ID3v2 tags passed over in front
  std::uint64_t firstFrameOffset = 0;  // the first frame confirmed by its successor
  std::uint32_t frameLengthBytes = 0;  // of the first frame, its header included
  std::uint64_t audioEnd = 0;          // where the APEv2 and ID3v1 tags at the end begin
  std::int16_t hasId3v1 = 0;
  std::uint64_t apeTagBytes = 0;  // the APEv2 tag before the ID3v1 tag (or at the end)
  VbrHeader vbr;                  // as read from the first frame
  bool usedVbrHeader = false;     // its frame count gave the playing time
  int readCount = 0;              // file reads done by the analysis
  bool tooShort = false;          // fewer than 4 bytes from the start position on
  // Free format (bit rate index 0): the length of a frame without its padding, found as the
  // distance from the first frame's header to the next; 0 for a stream with bit rates.
  std::uint32_t freeFormatBytes = 0;
  bool walked = false;             // the frames were counted header to header
  std::uint64_t walkedFrames = 0;  // whole audio frames counted by that walk
  bool variableRate = false;       // frames at more than one bit rate were seen
};

// Size in bytes of the ID3v2 tag at the start of bytes (head, body and footer), or 0 when
// bytes (at least 10 of them) hold no valid tag head there.
std::uint64_t Id3v2TagSize(const std::uint8_t* bytes, std::size_t size);
// True when header is a frame header of a known version, layer, bit rate (not free format)
// and sampling frequency; frameLengthBytes then holds the frame's length, header included.
bool IsUsableFrameHeader(std::uint32_t header, std::uint32_t& frameLengthBytes);
// The sampling frequency in Hz that header's version and frequency codes name (MPEG 2.5
// included: 11025, 12000, 8000), or 0 for a reserved code.
std::int32_t ActualSampleRate(std::uint32_t header);
// The Xing/Info or VBRI header of the frame at frame (frameSize bytes, header first), at the
// offset its version and channel mode give (for a frame with a CRC: behind the CRC, or where
// it would stand without one); kind kNone when there is none or it is cut.
VbrHeader ReadVbrHeader(const std::uint8_t* frame, std::size_t frameSize);

// The time, frame count and average bit rate of the stream whose first frame (header, of
// frameLengthBytes) starts at firstFrame, from a Xing/Info or VBRI header in that frame: its
// frame count (the frame holding it is no audio frame) over the sampling frequency, its byte
// count over that time (an Info frame: the rate of the frame behind it); a byte count above
// the bytes up to audioEnd (a file cut short) has the frames present walked and counted.
// window is used where it holds the bytes, else read at firstFrame. True when the header gave
// length, bitRate and frames of info (and variableRate: 1 for Xing and VBRI, 0 for Info);
// facts.vbr holds what was read either way.
bool TakeVbrHeader(platform::FileHandle& file, FileWindow& window, std::uint32_t header,
                   std::uint64_t firstFrame, std::uint64_t audioEnd, MpegHeaderInfo& info,
                   ExactStreamFacts& facts);

// Finds the first real frame at or behind the file's current position (ID3v2 tags skipped)
// and fills info as AnalyzeFrameHeader does, with exact values; valid stays 0 when no frame
// is confirmed. A frame right behind the tags needs one successor of the same stream; one
// behind junk needs three, however far on it lies (the search goes to the end of the audio).
// Free format (bit rate index 0) takes the distance to the next header as its frame length.
// Without a usable VBR header the frames are walked header to header when they do not all
// share one bit rate (the first ones, and a sample a quarter into the audio), and always for
// free format; otherwise the time is the data over the bit rate. dataEnd, when before the file's
// end, is taken as the file's end. Draws nothing; fatal error report on a failed read. An Info
// frame gives the rate of the frame behind it; a Xing/Info/VBRI byte count above the bytes present
// (a file cut short) scales the header's time and frame count down to them.
void ExamineMpegStream(platform::FileHandle& file, MpegHeaderInfo& info, ExactStreamFacts& facts,
                       std::uint64_t dataEnd = kDataToFileEnd);
// AnalyzeFrameHeader with exact values: ExamineMpegStream, then the panel (show = 1) for a
// valid stream, or the invalid panel and a beep; silent when fewer than 4 data bytes exist.
// facts, when given, receives what the analysis found.
void AnalyzeFrameHeaderExact(platform::FileHandle& file, MpegHeaderInfo& info, std::int16_t show,
                             std::uint64_t dataEnd = kDataToFileEnd,
                             ExactStreamFacts* facts = nullptr);
