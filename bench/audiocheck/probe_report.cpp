// Hears each MPEG file named on the command line as -Check does (the frame check over the
// whole stream for its LAME tag's lowpass, the AudioProbe beside it, both fed in pieces of
// 128 KiB; the tags behind the audio left out) and prints one line per file:
//   path <TAB> decode_errors <TAB> cutoff_hz <TAB> transcode <TAB> bit rate <TAB> sample rate
//   <TAB> channels <TAB> frames decoded <TAB> encoder's lowpass (0: none) <TAB> steep edge
//   (1/0) <TAB> the expected minimum cut-off
// transcode is true, false or unknown. The duration is taken from the second argument of each
// pair when given as "path=seconds", else not known (as -Check begins a file now).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audiocheck/audio_probe.h"
#include "mpeg/frame_check.h"

namespace {

const char* VerdictText(TranscodeVerdict verdict) {
  switch (verdict) {
    case TranscodeVerdict::kYes:
      return "true";
    case TranscodeVerdict::kNo:
      return "false";
    case TranscodeVerdict::kUnknown:
      break;
  }
  return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
  AudioProbe probe;
  FrameChecker checker;
  std::vector<std::uint8_t> piece(128 * 1024);
  for (int i = 1; i < argc; ++i) {
    std::string path = argv[i];
    double seconds = 0;
    const std::size_t equals = path.rfind('=');
    if (equals != std::string::npos) {
      seconds = std::stod(path.substr(equals + 1));
      path.resize(equals);
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
      std::cerr << "cannot open " << path << "\n";
      return 1;
    }
    const auto fileLength = static_cast<std::uint64_t>(in.tellg());
    std::vector<std::uint8_t> tail(
        static_cast<std::size_t>(std::min<std::uint64_t>(fileLength, 160)));
    in.seekg(static_cast<std::streamoff>(fileLength - tail.size()));
    in.read(reinterpret_cast<char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    const std::uint64_t length = TrailingTagsStart(tail.data(), tail.size(), fileLength, 0);
    in.seekg(0);
    probe.Begin(length, seconds);
    checker.Begin(length);
    for (std::uint64_t at = 0; in && at < length;) {
      const auto want =
          static_cast<std::streamsize>(std::min<std::uint64_t>(piece.size(), length - at));
      in.read(reinterpret_cast<char*>(piece.data()), want);
      const auto got = static_cast<std::size_t>(in.gcount());
      checker.Feed(piece.data(), got);
      if (!probe.Done()) {
        probe.Feed(piece.data(), got);
      }
      at += got;
    }
    const std::int32_t lowpass = checker.Finish().encoderLowpassHz;
    const AudioProbeFindings& found = probe.Finish(lowpass);
    std::printf("%s\t%u\t%d\t%s\t%d\t%d\t%d\t%llu\t%d\t%d\t%d\n", path.c_str(), found.decodeErrors,
                found.cutoffHz, VerdictText(found.transcode), found.bitrateKbps, found.sampleRateHz,
                found.channels, static_cast<unsigned long long>(found.framesDecoded), lowpass,
                found.steepEdge ? 1 : 0, found.expectedCutoffHz);
  }
  return 0;
}
