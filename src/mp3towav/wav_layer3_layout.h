#pragma once
// The fixed layout of a WAV Layer III file, shared by its writer and by LIST, which
// recognises it.
//
// Layout (little-endian): "RIFF" size "WAVE", "fmt " 32 and a 32-byte MPEG Layer III format
// body, "fact" 4 0, "data" size, then every byte of the input from offset 0. The audio
// therefore starts at byte 72 and "fact" stands at byte 52, where LIST looks for them.
// An input that begins with ID3v2 tags has its data chunk start behind them (normally with
// the first frame; a tag at the end stays in it), and the tags follow, unchanged, in an
// "id3 " chunk behind the data chunk. RIFF chunks start at even offsets, so the data chunk
// and the tag chunk of such a file are followed by a zero byte when their length is odd.

#include <array>
#include <cstddef>
#include <cstdint>

#include "mpeg/frame_header.h"
#include "startup/byte_order.h"

// The header's size, which is also where the input's bytes (the MPEG audio) start.
inline constexpr std::uint32_t kWavLayer3HeaderSize = 72;
// RIFF chunk sizes exclude the 8-byte chunk head (the chunk's name and the size itself).
inline constexpr std::uint64_t kWavChunkHeadSize = 8;
inline constexpr std::size_t kWavRiffPrologueSize = 12;  // "RIFF", size, "WAVE"
// Where "fact" stands: behind the 12-byte RIFF head and the 40-byte "fmt " chunk.
inline constexpr std::uint32_t kWavLayer3FactOffset = 52;
// The largest input whose RIFF sizes still fit in 32 bits behind the 72-byte header.
inline constexpr std::uint64_t kLargestWavLayer3Input = 0xFFFFFFFFull - kWavLayer3HeaderSize;
// The same for an input with ID3v2 tags in front: their chunk head and two pad bytes less.
inline constexpr std::uint64_t kLargestTaggedWavLayer3Input = kLargestWavLayer3Input - 10;

// Where the data chunk of a WAV Layer III file ends (72 + its size), from the file's first 72
// bytes; 0 when bytes 64 to 67 are not "data".
constexpr std::uint64_t WavLayer3DataEnd(const std::uint8_t* header) {
  const std::uint8_t* data = header + (kWavLayer3HeaderSize - 8);
  if (data[0] != 'd' || data[1] != 'a' || data[2] != 't' || data[3] != 'a') {
    return 0;
  }
  return kWavLayer3HeaderSize + std::uint64_t{LittleEndian32(data + 4)};
}

// The 72-byte header of a WAV Layer III file for the header info decoded from its first
// frame, with the given RIFF size (the file less its 8-byte chunk head) and data size: RIFF
// head, the 32-byte MPEG Layer III format chunk (channels, frequency, bytes per second from
// the bit rate), fact, data head.
using WavLayer3HeaderBytes = std::array<std::uint8_t, kWavLayer3HeaderSize>;
WavLayer3HeaderBytes WavLayer3Header(const MpegHeaderInfo& info, std::uint32_t riffSize,
                                     std::uint32_t dataSize);
