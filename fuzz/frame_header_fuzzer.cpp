// AnalyzeFrameHeader over arbitrary file contents: the input's bytes become a file (of any
// length, optionally with an ID3v1 tag block behind them and optionally lengthened by a
// sparse hole to a size up to 1 PiB), analysed at byte 0 and at byte 72 with the panel
// drawn on the in-memory screen.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "mpeg/frame_header.h"
#include "platform/files.h"

namespace {

constexpr std::uint64_t kTagBlockSize = 128;
constexpr std::uint64_t kWavLayer3DataStart = 72;
constexpr std::uint64_t kLargestHole = std::uint64_t{1} << 50;

// The rates of SampleRateTable and MPEG 2.5's 12,000 and 8,000 Hz, which its frequency code gives.
bool IsKnownRate(std::int32_t frequency) {
  for (std::int32_t rate : SampleRateTable) {
    if (rate == frequency) {
      return true;
    }
  }
  return frequency == 12000 || frequency == 8000;
}

void CheckResult(const MpegHeaderInfo& info, std::uint64_t fileLength, std::uint64_t start) {
  if (info.valid != 0 && info.valid != 1) {
    fuzzing::Fail("valid is neither 0 nor 1");
  }
  if (info.dataLength > fileLength) {
    fuzzing::Fail("dataLength beyond the file's length");
  }
  if (fileLength > kTagBlockSize + 4 && info.dataLength + start > fileLength) {
    fuzzing::Fail("dataLength counts bytes before the start");
  }
  if (info.valid == 1) {
    if (info.channels != 1 && info.channels != 2) {
      fuzzing::Fail("channels of a valid header");
    }
    if (!IsKnownRate(info.frequency)) {
      fuzzing::Fail("frequency outside the rate table");
    }
    if (info.layer < 1 || info.layer > 4) {
      fuzzing::Fail("layer outside 1..4");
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
  AnalyzeFrameHeader(file, info, 1);
  platform::CloseFile(file);
  CheckResult(info, fileLength, start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool withTag = input.ConsumeBool();
  const bool withHole = input.ConsumeBool();
  const std::uint64_t holeLength =
      withHole ? input.ConsumeIntegralInRange<std::uint64_t>(0, kLargestHole) : 0;
  std::string bytes = input.ConsumeRemainingBytesAsString();
  if (withTag && !withHole) {
    bytes += "TAG";
    bytes.append(kTagBlockSize - 3, '\0');
  }
  const std::string path = fuzzing::ScratchDirectory() + "/input.mp3";
  const std::uint64_t fileLength = fuzzing::WriteScratchFile(path, bytes, holeLength);
  if (withTag && withHole && fileLength >= kTagBlockSize) {
    // The tag goes behind the hole, where the analysis looks for it.
    platform::FileHandle file;
    if (!platform::OpenForUpdate(path, file).ok() ||
        !platform::WriteAllAt(file, fileLength - kTagBlockSize, "TAG", 3).ok() ||
        !platform::CloseFile(file).ok()) {
      fuzzing::Fail("cannot write the tag", path);
    }
  }
  AnalyzeAt(path, fileLength, 0);
  AnalyzeAt(path, fileLength, kWavLayer3DataStart);
  return 0;
}
