// The audio probe over any bytes: a stream of any length and time, fed in pieces of any size
// at any offsets, judged with any lowpass a LAME tag can hold. It never fails, its findings
// stay within their bounds, and the same bytes in other pieces give the same findings.

#include <cstdint>
#include <vector>

#include "audiocheck/audio_probe.h"
#include "fuzz_support.h"

namespace {

AudioProbeFindings Hear(const std::vector<std::uint8_t>& stream, double seconds, std::size_t piece,
                        std::int32_t lowpassHz) {
  thread_local AudioProbe probe;
  probe.Begin(stream.size(), seconds);
  for (std::size_t at = 0; at < stream.size() && !probe.Done(); at += piece) {
    probe.Feed(stream.data() + at, std::min(piece, stream.size() - at));
  }
  return probe.Finish(lowpassHz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const double seconds = input.ConsumeIntegralInRange<int>(0, 600) / 10.0;
  const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 70000);
  const std::int32_t lowpassHz = input.ConsumeIntegral<std::uint8_t>() * 100;  // byte 10
  const std::vector<std::uint8_t> stream = input.ConsumeRemainingBytes<std::uint8_t>();
  const AudioProbeFindings found = Hear(stream, seconds, piece, lowpassHz);
  if (found.cutoffHz != -1 && (found.cutoffHz <= 0 || found.cutoffHz % 100 != 0 ||
                               found.cutoffHz > found.sampleRateHz / 2)) {
    fuzzing::Fail("a cut-off outside the spectrum");
  }
  if (!found.heard && (found.cutoffHz != -1 || found.transcode != TranscodeVerdict::kUnknown)) {
    fuzzing::Fail("findings of a stream not heard");
  }
  if (found.heard &&
      (found.expectedCutoffHz < 0 || found.expectedCutoffHz > found.sampleRateHz / 2)) {
    fuzzing::Fail("an expected cut-off outside the spectrum");
  }
  const AudioProbeFindings whole = Hear(stream, seconds, stream.size() + 1, lowpassHz);
  if (whole.decodeErrors != found.decodeErrors || whole.cutoffHz != found.cutoffHz ||
      whole.samplesHeard != found.samplesHeard || whole.transcode != found.transcode) {
    fuzzing::Fail("other pieces, other findings");
  }
  return 0;
}
