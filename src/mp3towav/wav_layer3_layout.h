#pragma once
// The fixed layout of a WAV Layer III file, shared by its writer and by LIST, which
// recognises it.
//
// Layout (little-endian): "RIFF" size "WAVE", "fmt " 32 and a 32-byte MPEG Layer III format
// body, "fact" 4 0, "data" size, then every byte of the input from offset 0. The audio
// therefore starts at byte 72 and "fact" stands at byte 52, where LIST looks for them.

#include <cstdint>

// The header's size, which is also where the input's bytes (the MPEG audio) start.
inline constexpr std::uint32_t kWavLayer3HeaderSize = 72;
// Where "fact" stands: behind the 12-byte RIFF head and the 40-byte "fmt " chunk.
inline constexpr std::uint32_t kWavLayer3FactOffset = 52;
// The largest input whose RIFF sizes still fit in 32 bits behind the 72-byte header.
inline constexpr std::uint64_t kLargestWavLayer3Input = 0xFFFFFFFFull - kWavLayer3HeaderSize;
