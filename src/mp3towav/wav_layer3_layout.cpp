/*
 * Builds the 72 header bytes of a WAV Layer III file in memory, field by field in file order. The
 * caller supplies the sizes and writes the result out, so the header can be built once with a
 * provisional RIFF size and again with the final one. Channels, frequency and byte rate come from
 * the decoded frame header; the other format fields are constants.
 */
#include "mp3towav/wav_layer3_layout.h"

#include <cstddef>

namespace {

// WAVEFORMATEX with the MPEG Layer III extension, as written here: 32 bytes of body.
constexpr std::uint16_t kFormatTagMpegLayer3 = 0x0055;
// The sum is 18 bytes up to and including the extra size, 12 of extension and 2 filler bytes.
constexpr std::uint32_t kFormatBodySize = 32;
constexpr std::uint16_t kBlockAlign = 1;
constexpr std::uint16_t kBitsPerSample = 0;
// Counts the extension fields behind it: id 2, flags 4, block size 2, frames 2 and delay 2 bytes;
// the filler is not included.
constexpr std::uint16_t kExtraSize = 12;
constexpr std::uint16_t kMpegLayer3Id = 1;
constexpr std::uint32_t kMpegLayer3Flags = 2;
constexpr std::uint16_t kMpegBlockSize = 417;  // the same for every file
constexpr std::uint16_t kFramesPerBlock = 1;
constexpr std::uint16_t kCodecDelay = 1393;
constexpr std::uint8_t kFillerBytes[2] = {0x43, 0xAD};
constexpr std::uint32_t kFactBodySize = 4;

// With the present sizes this is 12 + 8 + 32 = 52, and the next one 52 + 8 + 4 + 8 = 72.
static_assert(kWavRiffPrologueSize + kWavChunkHeadSize + kFormatBodySize == kWavLayer3FactOffset);
static_assert(kWavLayer3FactOffset + kWavChunkHeadSize + kFactBodySize + kWavChunkHeadSize ==
              kWavLayer3HeaderSize);

// Writes the fields one after the other, little-endian, into a fixed byte image.
struct LittleEndianWriter {
  WavLayer3HeaderBytes& bytes;
  std::size_t position = 0;

  // The array type accepts four-letter literals with their closing null, which is not written.
  void Text(const char (&fourCharacters)[5]) {
    for (int i = 0; i < 4; ++i) {
      bytes[position++] = static_cast<std::uint8_t>(fourCharacters[i]);
    }
  }
  void Word(std::uint16_t value) {
    bytes[position++] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[position++] = static_cast<std::uint8_t>(value >> 8);
  }
  void DoubleWord(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes[position++] = static_cast<std::uint8_t>((value >> shift) & 0xFF);
    }
  }
  void Byte(std::uint8_t value) { bytes[position++] = value; }
};

}  // namespace

WavLayer3HeaderBytes WavLayer3Header(const MpegHeaderInfo& info, std::uint32_t riffSize,
                                     std::uint32_t dataSize) {
  WavLayer3HeaderBytes bytes{};
  LittleEndianWriter out{bytes};
  out.Text("RIFF");
  out.DoubleWord(riffSize);
  out.Text("WAVE");
  out.Text("fmt ");
  out.DoubleWord(kFormatBodySize);
  out.Word(kFormatTagMpegLayer3);
  out.Word(static_cast<std::uint16_t>(info.channels));
  out.DoubleWord(static_cast<std::uint32_t>(info.frequency));
  // Average bytes per second: kbit/s x 1000 / 8.
  out.DoubleWord(static_cast<std::uint32_t>(125 * static_cast<std::int32_t>(info.bitRate)));
  out.Word(kBlockAlign);
  out.Word(kBitsPerSample);
  out.Word(kExtraSize);
  out.Word(kMpegLayer3Id);
  out.DoubleWord(kMpegLayer3Flags);
  out.Word(kMpegBlockSize);
  out.Word(kFramesPerBlock);
  out.Word(kCodecDelay);
  out.Byte(kFillerBytes[0]);
  out.Byte(kFillerBytes[1]);
  out.Text("fact");
  out.DoubleWord(kFactBodySize);
  out.DoubleWord(0);  // the fact value is never filled in
  out.Text("data");
  out.DoubleWord(dataSize);
  return bytes;
}
