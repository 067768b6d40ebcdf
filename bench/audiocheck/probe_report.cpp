// Hears each MPEG file named on the command line as -Check does (AudioProbe over the whole
// file, fed in pieces of 128 KiB) and prints one line per file:
//   path <TAB> decode_errors <TAB> cutoff_hz <TAB> transcode <TAB> bit rate <TAB> sample rate
//   <TAB> channels <TAB> frames decoded
// transcode is true, false or unknown. The duration is taken from the second argument of each
// pair when given as "path=seconds", else not known.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audiocheck/audio_probe.h"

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
    const auto length = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    probe.Begin(length, seconds);
    while (in && !probe.Done()) {
      in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      probe.Feed(piece.data(), static_cast<std::size_t>(in.gcount()));
    }
    const AudioProbeFindings& found = probe.Finish();
    std::printf("%s\t%u\t%d\t%s\t%d\t%d\t%d\t%llu\n", path.c_str(), found.decodeErrors,
                found.cutoffHz, VerdictText(found.transcode), found.bitrateKbps,
                found.sampleRateHz, found.channels,
                static_cast<unsigned long long>(found.framesDecoded));
  }
  return 0;
}
