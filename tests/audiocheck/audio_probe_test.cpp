// What the probe hears in the fixtures of make_fixtures.sh (lame 3.100 over white noise,
// silence and a speech-like buzz): decode errors, the cut-off and the transcode verdict, the
// same whatever the pieces the bytes come in, and from the windows' bytes alone.
#include "audiocheck/audio_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

// The fixture as raw bytes. An empty result would let loops over it pass without a check, which is
// why the first test asserts that there are some.
std::vector<std::uint8_t> Bytes(const std::string& name) {
  const std::string text = test_support::ReadFile(test_support::DataFile("heard/" + name));
  return {text.begin(), text.end()};
}

// Runs one probe from Begin to Finish over the whole stream, cut into pieces. With 2,500 bytes and
// a piece of 1,000 it feeds 1,000, 1,000 and 500. The piece must not be 0, or the loop would not
// advance; seconds is the length of the recording, which Begin gets along with the byte count.
AudioProbeFindings Hear(const std::vector<std::uint8_t>& bytes, double seconds, std::size_t piece,
                        std::int32_t encoderLowpassHz = 0) {
  AudioProbe probe;
  probe.Begin(bytes.size(), seconds);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    probe.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return probe.Finish(encoderLowpassHz);
}

// Gives the verdict as a word, so that a failed comparison prints "yes" against "no" and not the
// bytes of an enum.
const char* Text(TranscodeVerdict verdict) {
  return verdict == TranscodeVerdict::kYes  ? "yes"
         : verdict == TranscodeVerdict::kNo ? "no"
                                            : "unknown";
}

// Checks the findings of one run per fixture. The cut-off is given as a range because the
// encoder's lowpass slopes over several hundred hertz, while the probe answers in steps of 100 Hz.
// A bitrate of 0 in a row stands for a variable rate.
TEST(AudioProbe, HearsTheFixtures) {
  struct Row {
    const char* file;
    double seconds;        // as made
    std::int32_t lowpass;  // byte 10 of its LAME tag (xxd) times 100 Hz, as -Check passes it
    bool damaged;
    std::int32_t lowestCutoff;  // the cut-off lies within these (-1 for none)
    std::int32_t highestCutoff;
    TranscodeVerdict transcode;
    std::int32_t bitrate;
  };
  // lame 3.100 cuts at 128 kbit/s from 16,538 Hz to 17,071 Hz, at 192 from 18,671 to 19,205,
  // at 320 from 20,094 to 20,627, with --lowpass 15 from 15,115 to 15,648 (its own report);
  // -V2 as 192. Band 21 of the scale factors begins at 16,002 Hz.
  const Row rows[] = {
      {"noise-320.mp3", 3.0, 20500, false, 20000, 20700, TranscodeVerdict::kNo, 320},
      {"noise-192.mp3", 3.0, 18600, false, 18600, 19300, TranscodeVerdict::kNo, 192},
      {"noise-128.mp3", 3.0, 17000, false, 16500, 17100, TranscodeVerdict::kNo, 128},
      {"noise-vbr-v2.mp3", 3.0, 18500, false, 18600, 19300, TranscodeVerdict::kNo, 0},
      {"noise-128-to-320.mp3", 3.0, 20500, false, 16500, 17100, TranscodeVerdict::kYes, 320},
      {"noise-128-to-v0.mp3", 3.0, 22100, false, 16500, 17100, TranscodeVerdict::kYes, 0},
      {"noise-320-lowpass-15k.mp3", 3.0, 15000, false, 15100, 15700, TranscodeVerdict::kNo, 320},
      {"falling-vbr-v2.mp3", 3.0, 18500, false, 15900, 16300, TranscodeVerdict::kUnknown, 0},
      {"silence-128.mp3", 3.0, 17000, false, -1, -1, TranscodeVerdict::kUnknown, 128},
      {"speech-mono-32.mp3", 3.0, 0, false, 0, 11025, TranscodeVerdict::kUnknown, 32},
      {"junk-in-middle-128.mp3", 12.0, 17000, true, 16500, 17100, TranscodeVerdict::kNo, 128},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::vector<std::uint8_t> bytes = Bytes(row.file);
    ASSERT_FALSE(bytes.empty());
    // Pieces of 128 KiB are larger than some of these streams: three seconds at 128 kbit/s are
    // about 48,000 bytes and arrive in one call.
    const AudioProbeFindings found = Hear(bytes, row.seconds, 128 * 1024, row.lowpass);
    EXPECT_TRUE(found.heard);
    EXPECT_EQ(found.decodeErrors > 0, row.damaged) << found.decodeErrors;
    EXPECT_GE(found.cutoffHz, row.lowestCutoff);
    EXPECT_LE(found.cutoffHz, row.highestCutoff);
    // A cut-off is a whole multiple of 100 Hz. With none, cutoffHz is -1, and -1 % 100 is -1 in
    // C++, so one expression covers both cases.
    EXPECT_EQ(found.cutoffHz % 100, row.lowestCutoff < 0 ? -1 : 0);
    EXPECT_STREQ(Text(found.transcode), Text(row.transcode));
    // A variable rate has no single figure to compare, so such rows check just the variableRate
    // flag below.
    if (row.bitrate != 0) {
      EXPECT_EQ(found.bitrateKbps, row.bitrate);
    }
    EXPECT_EQ(found.variableRate, row.bitrate == 0);
  }
}

// Hears the same two files with and without the encoder's lowpass, and the verdict turns round.
// For the -V0 file 22,100 Hz demands a cut-off of at least 19,000 Hz, so one near 17,000 is a
// transcode; its mean rate of some 140 kbit/s demands far less. For the other file 15,000 Hz
// demands 13,000, which its cut near 15,100 to 15,700 passes, while 320 kbit/s alone demands
// 18,094.
TEST(AudioProbe, TheEncodersLowpassDecidesWhereTheBitRateCannot) {
  struct Row {
    const char* file;
    const char* why;
    std::int32_t lowpass;
    TranscodeVerdict transcode;
  };
  const Row rows[] = {
      {"noise-128-to-v0.mp3", "-V0 of a 128 kbit/s file: lowpass 22,100 Hz, cut at 17 kHz", 22100,
       TranscodeVerdict::kYes},
      {"noise-128-to-v0.mp3", "the same by its mean rate (some 140 kbit/s) alone", 0,
       TranscodeVerdict::kNo},
      {"noise-320-lowpass-15k.mp3", "320 kbit/s with its user's --lowpass 15", 15000,
       TranscodeVerdict::kNo},
      {"noise-320-lowpass-15k.mp3", "the same by its bit rate alone", 0, TranscodeVerdict::kYes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.why);
    const AudioProbeFindings found = Hear(Bytes(row.file), 3.0, 65536, row.lowpass);
    EXPECT_STREQ(Text(found.transcode), Text(row.transcode));
  }
}

// Frames of the stream do not line up with the pieces, so a piece may end inside a frame. The
// findings of one single call serve as the reference; 1,000 bytes is the smallest piece and splits
// the most frames.
TEST(AudioProbe, TheSameInPiecesOfAnySize) {
  for (const char* file : {"noise-128-to-320.mp3", "junk-in-middle-128.mp3"}) {
    SCOPED_TRACE(file);
    const std::vector<std::uint8_t> bytes = Bytes(file);
    // Has to be the length the fixture was made with, as in the first test.
    const double seconds = std::string(file).starts_with("junk") ? 12.0 : 3.0;
    const AudioProbeFindings whole = Hear(bytes, seconds, bytes.size());
    for (std::size_t piece : {std::size_t{1000}, std::size_t{4096}, std::size_t{65536}}) {
      SCOPED_TRACE(piece);
      const AudioProbeFindings found = Hear(bytes, seconds, piece);
      EXPECT_EQ(found.decodeErrors, whole.decodeErrors);
      EXPECT_EQ(found.cutoffHz, whole.cutoffHz);
      EXPECT_EQ(found.transcode, whole.transcode);
      EXPECT_EQ(found.samplesHeard, whole.samplesHeard);
    }
  }
}

// Feeds the bytes inside the probe's own windows and nothing between them, and expects the
// findings of a run over the full stream. This is what lets a caller skip the rest of a file.
TEST(AudioProbe, TheWindowsBytesAloneAreEnough) {
  const std::vector<std::uint8_t> bytes = Bytes("junk-in-middle-128.mp3");
  const AudioProbeFindings everything = Hear(bytes, 12.0, 65536);
  AudioProbe probe;
  probe.Begin(bytes.size(), 12.0);
  // In a 12-second stream the windows start at 20, 50 and 80 %, 3.6 seconds apart, so 2.5 seconds
  // of bytes from each start do not run together.
  ASSERT_EQ(probe.Windows().size(), 3u);
  for (const ByteWindow& window : probe.Windows()) {
    // A window is half open: end is the first byte after it, so end - start is its length.
    probe.FeedAt(window.start, bytes.data() + window.start, window.end - window.start);
  }
  EXPECT_TRUE(probe.Done());
  const AudioProbeFindings found = probe.Finish();
  EXPECT_EQ(found.decodeErrors, everything.decodeErrors);
  EXPECT_EQ(found.cutoffHz, everything.cutoffHz);
  EXPECT_EQ(found.samplesHeard, everything.samplesHeard);
  // Two seconds are 88,200 samples, or 76 frames and 648 samples over; rounded up that is 77
  // frames or 88,704 samples a window, 266,112 for the three.
  EXPECT_EQ(found.samplesHeard, 3u * 2 * 44100 + 3 * 1152 - 3 * (2 * 44100 % 1152))
      << "two seconds a window, in whole frames of 1,152 samples";
}

// Pins the placing of the windows by numbers. In the short stream 16,384 bytes from 8,000, 20,000
// and 32,000 overlap, and the last would pass the end, so they merge into 8,000 to 40,000. An
// empty stream has no window, not one of length zero.
TEST(ProbeWindows, ThreeWindowsOrTheWholeStream) {
  struct Row {
    const char* why;
    std::uint64_t length;
    double seconds;
    std::vector<ByteWindow> windows;
  };
  const Row rows[] = {
      {"a 240-second stream at 320 kbit/s: 2.5 s of bytes at 20, 50 and 80 %",
       9600000,
       240.0,
       {{1920000, 2020000}, {4800000, 4900000}, {7680000, 7780000}}},
      {"6.5 seconds or less: the whole stream", 260000, 6.5, {{0, 260000}}},
      {"a short stream at a low rate: at least 16 KiB a window, run together",
       40000,
       10.0,
       {{8000, 40000}}},
      {"no time known: 100,000 bytes each",
       1000000,
       0.0,
       {{200000, 300000}, {500000, 600000}, {800000, 900000}}},
      {"no time known, 300,000 bytes or less: the whole stream", 300000, 0.0, {{0, 300000}}},
      {"an empty stream", 0, 10.0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::vector<ByteWindow> windows = ProbeWindows(row.length, row.seconds);
    // Stops the row on a wrong count, since the loop below indexes both lists by it.
    ASSERT_EQ(windows.size(), row.windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      EXPECT_EQ(windows[i].start, row.windows[i].start);
      EXPECT_EQ(windows[i].end, row.windows[i].end);
    }
  }
}

}  // namespace
