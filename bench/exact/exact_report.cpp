// One line per MP3 file named on the command line: what the header analysis finds without
// and with -Exact, for the collection check of bench/exact/run.sh.
//
//   exact_report FILE...
//
// Columns (tab-separated): file, default valid, default seconds, default kbit/s, exact valid,
// exact seconds, exact kbit/s, VBR header (none, Xing, Info, VBRI), layer, frequency, channels,
// walked (1 when -Exact counted the frames header to header).
#include <cstdio>
#include <string>

#include "mpeg/exact_analysis.h"
#include "mpeg/frame_header.h"
#include "platform/console.h"
#include "platform/files.h"
#include "startup/globals.h"

namespace {

const char* KindName(VbrHeaderKind kind) {
  switch (kind) {
    case VbrHeaderKind::kXing:
      return "Xing";
    case VbrHeaderKind::kInfo:
      return "Info";
    case VbrHeaderKind::kVbri:
      return "VBRI";
    case VbrHeaderKind::kNone:
      break;
  }
  return "none";
}

bool Open(const std::string& path, platform::FileHandle& file) {
  const platform::FileStatus status = platform::OpenForReading(path, file);
  if (!status.ok()) {
    std::fprintf(stderr, "exact_report: cannot open %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LoadMpegTables();
  platform::ResetConsoleForTest();
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    platform::FileHandle file;
    if (!Open(path, file)) {
      return 1;
    }
    MpegHeaderInfo plain;
    AnalyzeFrameHeader(file, plain, 0);
    platform::CloseFile(file);
    if (!Open(path, file)) {
      return 1;
    }
    MpegHeaderInfo exact;
    ExactStreamFacts facts;
    ExamineMpegStream(file, exact, facts);
    platform::CloseFile(file);
    std::printf("%s\t%d\t%.6f\t%d\t%d\t%.6f\t%d\t%s\t%d\t%d\t%d\t%d\n", path.c_str(), plain.valid,
                static_cast<double>(plain.length), plain.bitRate, exact.valid,
                static_cast<double>(exact.length), exact.bitRate, KindName(facts.vbr.kind),
                exact.layer, exact.frequency, exact.channels, facts.walked ? 1 : 0);
  }
  return 0;
}
