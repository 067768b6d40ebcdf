// The cut-off of a spectrum and the transcode verdict, on spectra made here band by band.
#include "audiocheck/transcode_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// 100 Hz bands up to nyquistHz, each band's level (dB) from its lower edge in Hz.
std::vector<double> Spectrum(std::int32_t nyquistHz, const std::function<double(double)>& level) {
  // Band i covers i * 100 to i * 100 + 100 Hz, so 22,000 Hz gives 220 bands, the last from 21,900
  // Hz.
  std::vector<double> bands(static_cast<std::size_t>(nyquistHz / 100));
  for (std::size_t i = 0; i < bands.size(); ++i) {
    bands[i] = level(static_cast<double>(i) * 100.0);
  }
  return bands;
}

// Flat at 0 dB up to edgeHz, then -120 dB (an encoder's lowpass).
std::function<double(double)> CutAt(double edgeHz) {
  // edgeHz is captured by value because the function outlives this call. An edge at 30,000 Hz lies
  // above the spectra used here and so gives a flat one without a cut.
  return [edgeHz](double hz) { return hz < edgeHz ? 0.0 : -120.0; };
}

// The rows fix the floor at 60 dB below the mid level by a case on either side, 59 and 61 dB. The
// answer is the upper edge of a band: for a cut at 19,950 Hz the band from 19,900 is still at 0
// dB, so the cut-off is 20,000. A spectrum to 3,900 Hz lacks the last band of the 1 to 4 kHz range
// and gives -1.
TEST(CutoffHz, IsTheUpperEdgeOfTheHighestBandNotFarBelowTheMidLevel) {
  struct Row {
    const char* why;
    std::vector<double> levels;
    std::int32_t cutoff;
  };
  const Row rows[] = {
      {"a flat spectrum to the Nyquist frequency", Spectrum(22000, CutAt(30000)), 22000},
      {"cut at 16,500 Hz (128 kbit/s)", Spectrum(22000, CutAt(16500)), 16500},
      {"cut at 19,950 Hz: the band of 19,900 holds it", Spectrum(22000, CutAt(19950)), 20000},
      {"an edge that is not a band edge: its band still counts",
       Spectrum(22000, [](double hz) { return hz < 16540 ? -3.0 : -100.0; }), 16600},
      {"59 dB below the mid level is still music",
       Spectrum(22000, [](double hz) { return hz < 4000 ? 0.0 : (hz < 18000 ? -59.0 : -130.0); }),
       18000},
      {"61 dB below is empty",
       Spectrum(22000, [](double hz) { return hz < 4000 ? 0.0 : (hz < 18000 ? -61.0 : -130.0); }),
       4000},
      {"the mid level is the mean power of 1 to 4 kHz, not its loudest band",
       Spectrum(22000,
                [](double hz) {
                  if (hz >= 1000 && hz < 1100) {
                    return 30.0;  // one loud band: the mean of 30 bands lies 14.8 dB below it
                  }
                  // The mean of the 30 bands is about 15.2 dB, so -44 dB lies 59.2 dB below it and
                  // still counts. Measured from the loud band it would be 74 dB down, and the
                  // cut-off would drop to 1,100 Hz.
                  return hz < 17000 ? -44.0 : -120.0;
                }),
       17000},
      {"one loud band above a cut (a pilot tone) is a band above the floor",
       Spectrum(22000,
                [](double hz) { return (hz >= 19000 && hz < 19100) ? -20.0 : CutAt(16000)(hz); }),
       19100},
      {"a spectrum that ends at 3,900 Hz has no mid level", Spectrum(3900, CutAt(30000)), -1},
      {"a 16 kHz stream cut by its Nyquist frequency", Spectrum(8000, CutAt(30000)), 8000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(CutoffHz(row.levels), row.cutoff);
  }
}

// The cut-off is handed in with the levels, so a row can place it where the spectrum has no edge.
// A drop of 30 dB counts as steep and one of 20 dB does not; a cut-off at the end of the spectrum
// or of -1 is not steep, as there is nothing above it to compare.
TEST(HasSteepEdge, TellsAnEncodersCutFromTheMusicsOwnFall) {
  struct Row {
    const char* why;
    std::vector<double> levels;
    std::int32_t cutoff;
    bool steep;
  };
  // The music's own fall: 12 dB per octave above 2 kHz.
  const auto falling = [](double hz) {
    // Gives -12 dB at 4,000 Hz and -36 dB at 16,000. From 16,500 to 17,500 Hz it falls by about 1
    // dB, far from an encoder's drop.
    return hz < 2000 ? 0.0 : -12.0 * std::log2(std::max(hz, 1.0) / 2000.0);
  };
  const Row rows[] = {
      {"a cut from 0 to -120 dB", Spectrum(22000, CutAt(16500)), 16500, true},
      {"a cut of 30 dB", Spectrum(22000, [](double hz) { return hz < 16500 ? 0.0 : -30.0; }), 16500,
       true},
      {"a cut of 20 dB is no encoder's",
       Spectrum(22000, [](double hz) { return hz < 16500 ? 0.0 : -20.0; }), 16500, false},
      {"12 dB per octave", Spectrum(22000, falling), 16500, false},
      {"no bands above the cut-off: the spectrum's end", Spectrum(22000, CutAt(30000)), 22000,
       false},
      {"300 Hz of bands above it are too few", Spectrum(22000, CutAt(21500)), 21500, false},
      {"no cut-off", Spectrum(22000, CutAt(16500)), -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(HasSteepEdge(row.levels, row.cutoff), row.steep);
  }
}

// Reads the table without an encoder's lowpass: 16,538 - 2,000 = 14,538 for 128 kbit/s. A rate
// between two entries takes the lower one, so 200 answers as 192, and 448 answers as 320. Below 32
// kbit/s the result is 0, which means no expectation. At 32 kHz and 320 kbit/s it is 16,000 - 500
// = 15,500.
TEST(ExpectedMinimumCutoffHz, FollowsLamesLowpassLessTheMargin) {
  struct Row {
    std::int32_t kbps;
    std::int32_t rate;
    std::int32_t expected;
  };
  // lame 3.100's transition bands begin at 16,538 Hz (128 kbit/s), 18,671 (192), 19,383
  // (224, 256) and 20,094 (320); 2,000 Hz less. At 32 kHz it keeps the whole band from 128
  // kbit/s on (no lowpass): 500 Hz below the Nyquist frequency.
  const Row rows[] = {
      {128, 44100, 14538}, {160, 44100, 15249}, {192, 44100, 16671}, {224, 44100, 17383},
      {256, 44100, 17383}, {320, 44100, 18094}, {200, 44100, 16671}, {31, 44100, 0},
      {32, 44100, 3484},   {448, 44100, 18094}, {320, 32000, 15500}, {96, 32000, 13097},
      {320, 48000, 18094},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.kbps) + " kbit/s at " + std::to_string(row.rate));
    EXPECT_EQ(ExpectedMinimumCutoffHz(row.kbps, row.rate), row.expected);
  }
}

// A known lowpass takes the place of the bit rate. 17,000 - 2,000 gives 15,000, while 22,100 -
// 2,000 is 20,100 and is held to 19,000. A lowpass at or above the Nyquist frequency removes
// nothing, so 12,100 Hz at a rate of 24,000 gives 12,000 - 500 = 11,500 and not 10,100. The result
// is not allowed below 0: 1,000 gives 0, not -1,000.
TEST(ExpectedMinimumCutoffHz, FollowsTheEncodersOwnLowpassWhereItIsKnown) {
  struct Row {
    const char* why;
    std::int32_t kbps;
    std::int32_t rate;
    std::int32_t lowpass;
    std::int32_t expected;
  };
  // The lowpass bytes of lame 3.100's tags: 170 at -b 128, 205 at -b 320, 185 at -V 2, 221 at
  // -V 0, 150 with --lowpass 15; 160 at 32 kHz (the Nyquist frequency).
  const Row rows[] = {
      {"-b 128: the lowpass less 2,000 Hz", 128, 44100, 17000, 15000},
      {"-b 320", 320, 44100, 20500, 18500},
      {"-V 2: by its lowpass, not its mean rate (106 kbit/s gives 13,097)", 106, 44100, 18500,
       16500},
      {"-V 0: 20,100 Hz would pass the recording's own end; 19,000 at most", 141, 44100, 22100,
       19000},
      {"a lowpass of the user's choice below the rate's", 320, 44100, 15000, 13000},
      {"a lowpass at the Nyquist frequency: the whole band, 500 Hz below it", 320, 32000, 16000,
       15500},
      {"a lowpass above it, at 24 kHz", 160, 24000, 12100, 11500},
      {"no lowpass written (0): the table by the bit rate", 320, 44100, 0, 18094},
      {"a tiny lowpass gives no negative minimum", 320, 44100, 1000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ExpectedMinimumCutoffHz(row.kbps, row.rate, row.lowpass), row.expected);
  }
}

// The limit is inclusive: at 48 kHz 16,300 is exactly 300 Hz from 16,000 and counts. At 44.1 kHz
// 15,700 lies 302 Hz away and does not. Other rates, among them 0, answer false.
TEST(AtScaleFactorBand21, IsWithin300HzOfWhereTheBandBegins) {
  struct Row {
    std::int32_t cutoff;
    std::int32_t rate;
    bool at;
  };
  // Band 21 begins at line 418 of 576 at 44.1 kHz (16,002 Hz), 384 at 48 kHz (16,000 Hz); at
  // 32 kHz (line 550, 15,278 Hz) it lies where a 96 kbit/s source ends: never taken.
  const Row rows[] = {
      {16100, 44100, true},  {16300, 44100, true},  {15800, 44100, true},  {16400, 44100, false},
      {15700, 44100, false}, {16900, 44100, false}, {16300, 48000, true},  {16400, 48000, false},
      {15300, 32000, false}, {16000, 32000, false}, {16000, 22050, false}, {16000, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.cutoff) + " Hz at " + std::to_string(row.rate));
    EXPECT_EQ(AtScaleFactorBand21(row.cutoff, row.rate), row.at);
  }
}

// Each verdict is checked on facts made by hand, without a stream. A transcode needs a steep
// cut-off below the expected minimum; the comparison is strict, so 18,094 Hz at 320 kbit/s is
// still no and 17,994 is yes. Doubtful facts give kUnknown and not a guess.
TEST(JudgeTranscode, YesNoOrUnknownFromTheFacts) {
  // A stereo stream at 44.1 kHz, loud enough to be judged, so that a row names just the facts it
  // is about.
  const auto facts = [](std::int32_t kbps, std::int32_t cutoff, bool steep) {
    TranscodeFacts f;
    f.bitrateKbps = kbps;
    f.sampleRateHz = 44100;
    f.channels = 2;
    f.meanSquare = 0.01;
    f.cutoffHz = cutoff;
    f.steepEdge = steep;
    return f;
  };
  struct Row {
    const char* why;
    TranscodeFacts facts;
    TranscodeVerdict verdict;
  };
  TranscodeFacts silence = facts(320, 16500, true);
  // The other facts are those of the first row, which is a transcode, so the low level alone must
  // turn the verdict to unknown.
  silence.meanSquare = 1e-8;
  TranscodeFacts lowRate = facts(320, 10000, true);
  lowRate.sampleRateHz = 22050;
  TranscodeFacts monoSpeech = facts(64, 4000, true);
  monoSpeech.channels = 1;
  // Mono as such is no bar: at 128 kbit/s the minimum is 14,538 Hz, and 11,000 lies below it.
  TranscodeFacts monoMusic = facts(128, 11000, true);
  monoMusic.channels = 1;
  // The same stereo facts with the lowpass of the encoder's tag and the kind of rate; the edge is
  // steep in these rows.
  const auto tagged = [&facts](std::int32_t kbps, std::int32_t cutoff, std::int32_t lowpass,
                               bool variable) {
    TranscodeFacts f = facts(kbps, cutoff, true);
    f.encoderLowpassHz = lowpass;
    f.variableRate = variable;
    return f;
  };
  // The band 21 rows show where the variable rate matters. A lowpass of 18,500 Hz demands 16,500,
  // so a cut at 16,100 would be a transcode, but at a variable rate it stands where band 21 begins
  // and stays unknown. At a constant rate that excuse does not hold, nor for 15,500 Hz, 500 Hz
  // below the band.
  const Row rows[] = {
      {"320 kbit/s cut at 16.5 kHz, steeply", facts(320, 16500, true), TranscodeVerdict::kYes},
      {"320 kbit/s cut at 20.1 kHz", facts(320, 20100, true), TranscodeVerdict::kNo},
      {"at the expected minimum itself", facts(320, 18094, true), TranscodeVerdict::kNo},
      {"100 Hz below it", facts(320, 17994, true), TranscodeVerdict::kYes},
      {"128 kbit/s at 16.5 kHz, its own cut", facts(128, 16500, true), TranscodeVerdict::kNo},
      {"256 kbit/s from 128", facts(256, 16900, true), TranscodeVerdict::kYes},
      {"low, but the music fades out itself", facts(320, 12000, false), TranscodeVerdict::kUnknown},
      {"silence", silence, TranscodeVerdict::kUnknown},
      {"22,050 Hz", lowRate, TranscodeVerdict::kUnknown},
      {"mono at 64 kbit/s", monoSpeech, TranscodeVerdict::kUnknown},
      {"mono at 128 kbit/s is judged", monoMusic, TranscodeVerdict::kYes},
      {"no cut-off", facts(320, -1, false), TranscodeVerdict::kUnknown},
      {"a bit rate below the table", facts(24, 2000, true), TranscodeVerdict::kUnknown},
      {"-V 0 averaging 141 kbit/s, cut at 17 kHz: its lowpass of 22,100 Hz says transcode",
       tagged(141, 17000, 22100, true), TranscodeVerdict::kYes},
      {"the same without a lowpass: by its mean rate, none", facts(141, 17000, true),
       TranscodeVerdict::kNo},
      {"-V 0 cut at 19.5 kHz: no", tagged(250, 19500, 22100, true), TranscodeVerdict::kNo},
      {"-V 2 cut where band 21 begins: the encoder may have left it out",
       tagged(190, 16100, 18500, true), TranscodeVerdict::kUnknown},
      {"the same cut at a constant rate is a transcode", tagged(320, 16100, 20500, false),
       TranscodeVerdict::kYes},
      {"VBR cut at 15.5 kHz, below band 21: a transcode", tagged(190, 15500, 22100, true),
       TranscodeVerdict::kYes},
      {"-V0 at 32 kHz of a 96 kbit/s file (lame resampled it), cut at 15.3 kHz",
       [&tagged] {
         TranscodeFacts f = tagged(113, 15300, 16000, true);
         // Set after tagged, which puts in 44,100. At 32 kHz the lowpass of 16,000 is the Nyquist
         // frequency and demands 15,500 Hz, so 15,300 is too low; at 44.1 kHz it would demand
         // 14,000 and the verdict would be no. Band 21 gives no excuse at this rate.
         f.sampleRateHz = 32000;
         return f;
       }(),
       TranscodeVerdict::kYes},
      {"320 kbit/s cut at 15.5 kHz by the user's --lowpass 15", tagged(320, 15500, 15000, false),
       TranscodeVerdict::kNo},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(JudgeTranscode(row.facts), row.verdict);
  }
}

}  // namespace
