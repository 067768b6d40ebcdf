// AnalyzeFrameHeaderExact over arbitrary file contents: the input's bytes become a file,
// optionally behind an ID3v2 tag head of a fuzzed size and in front of an APEv2 footer of a
// fuzzed size and an ID3v1 tag, analysed at byte 0 and at byte 72 with the panel drawn on
// the in-memory screen. Every call must end, and a valid result must hold real values.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "mpeg/exact_analysis.h"
#include "platform/files.h"

namespace {

constexpr std::uint64_t kWavLayer3DataStart = 72;

bool IsRealRate(std::int32_t frequency) {
  for (std::int32_t rate : {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000}) {
    if (rate == frequency) {
      return true;
    }
  }
  return false;
}

std::string LittleEndian(std::uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift <= 24; shift += 8) {
    bytes += static_cast<char>((value >> shift) & 0xFF);
  }
  return bytes;
}

void Check(const MpegHeaderInfo& info, const ExactStreamFacts& facts, std::uint64_t fileLength) {
  if (info.valid != 0 && info.valid != 1) {
    fuzzing::Fail("valid is neither 0 nor 1");
  }
  // Four reads, and one more for each ID3v2 tag that ends beyond the window read before it.
  if (facts.readCount > 4 + facts.id3v2Tags) {
    fuzzing::Fail("more than four reads and one per tag");
  }
  if (facts.audioEnd > fileLength || info.dataLength > fileLength) {
    fuzzing::Fail("data beyond the file's end");
  }
  if (info.valid == 1) {
    if (facts.firstFrameOffset + 4 > fileLength ||
        facts.firstFrameOffset >= facts.audioStart + kExactSearchSpan) {
      fuzzing::Fail("first frame outside the file or the search span");
    }
    if ((info.channels != 1 && info.channels != 2) || !IsRealRate(info.frequency)) {
      fuzzing::Fail("channels or frequency of a valid stream");
    }
    // A free-format stream's rate follows its frame length: at most 3,456 bytes a frame, so at
    // most 3,456 kbit/s (Layer I at 48 kHz); every other rate is one of the tables' or an
    // average of them.
    const int mostRate = facts.freeFormatBytes > 0 ? 3456 : 640;
    if (info.bitRate < 1 || info.bitRate > mostRate || info.layer < 1 || info.layer > 3) {
      fuzzing::Fail("bit rate or layer of a valid stream");
    }
    if (!std::isfinite(info.length) || info.length < 0 || info.frames < 0) {
      fuzzing::Fail("playing time or frame count");
    }
  }
}

void AnalyzeAt(const std::string& path, std::uint64_t fileLength, std::uint64_t start) {
  fuzzing::PrepareProgram();
  platform::FileHandle file;
  if (!platform::OpenForReading(path, file).ok() || !platform::SeekTo(file, start).ok()) {
    fuzzing::Fail("cannot open the scratch file", path);
  }
  MpegHeaderInfo info;
  ExactStreamFacts facts;
  ExamineMpegStream(file, info, facts);
  Check(info, facts, fileLength);
  if (!platform::SeekTo(file, start).ok()) {
    fuzzing::Fail("cannot seek the scratch file", path);
  }
  MpegHeaderInfo shown;
  AnalyzeFrameHeaderExact(file, shown, 1);
  platform::CloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool withId3v2 = input.ConsumeBool();
  const bool withApe = input.ConsumeBool();
  const bool withId3v1 = input.ConsumeBool();
  const std::uint32_t id3v2Size = input.ConsumeIntegral<std::uint32_t>();
  const std::uint32_t apeSize = input.ConsumeIntegral<std::uint32_t>();
  const std::uint32_t apeFlags = input.ConsumeIntegral<std::uint32_t>();
  std::string bytes;
  if (withId3v2) {
    bytes = "ID3\x04";
    bytes += '\0';
    bytes += static_cast<char>(id3v2Size & 0x10);
    for (int shift = 21; shift >= 0; shift -= 7) {
      bytes += static_cast<char>((id3v2Size >> shift) & 0x7F);
    }
  }
  bytes += input.ConsumeRemainingBytesAsString();
  if (withApe) {
    bytes += "APETAGEX" + LittleEndian(2000) + LittleEndian(apeSize) + LittleEndian(1) +
             LittleEndian(apeFlags) + std::string(8, '\0');
  }
  if (withId3v1) {
    bytes += "TAG" + std::string(125, '\0');
  }
  const std::string path = fuzzing::ScratchDirectory() + "/input.mp3";
  const std::uint64_t fileLength = fuzzing::WriteScratchFile(path, bytes);
  AnalyzeAt(path, fileLength, 0);
  AnalyzeAt(path, fileLength, kWavLayer3DataStart);
  return 0;
}
