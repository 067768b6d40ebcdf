#include "audiocheck/transcode_rule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr std::int32_t kMidFromHz = 1000;
constexpr std::int32_t kMidToHz = 4000;
constexpr std::int32_t kEdgeGapHz = 200;     // next to the cut-off, left out of both sides
constexpr std::int32_t kEdgeSpanHz = 800;    // the bands compared on each side
constexpr std::int32_t kLeastAboveHz = 400;  // bands above a cut-off needed to judge its edge
constexpr double kNoLevelDb = -400.0;
constexpr std::int32_t kBelowNyquistHz = 500;

constexpr std::int32_t kMarginHz = 2000;
// No cut-off is expected above this where the encoder's lowpass is known (below).
constexpr std::int32_t kHighestExpectedHz = 19000;
// A cut-off this near the start of scale factor band 21 is taken for it.
constexpr std::int32_t kBand21SpreadHz = 300;

struct BitrateCutoff {
  std::int32_t bitrateKbps;
  std::int32_t cutoffHz;
};

// The lowest cut-off of a first encoding, by bit rate. Source: the lowpass filter LAME 3.100
// (Debian's lame 3.100-6, also what ffmpeg's libmp3lame encoder uses) chooses for each CBR bit
// rate at 44.1 kHz, the lower edge of its transition band as `lame -b N` prints it ("Using
// polyphase lowpass filter, transition band: 16538 Hz - 17071 Hz" at 128 kbit/s), less a margin
// of 2,000 Hz for the spectrum's own fall below the edge and for other encoders (libshine, the
// other MP3 encoder of Debian's ffmpeg, cut pink noise falling 12 dB an octave above 6 kHz at
// 18,400 Hz at 320 kbit/s). Between two rows the lower row's cut-off holds; above the last,
// the last.
constexpr BitrateCutoff kExpectedCutoffs[] = {
    // bit rate, lame's transition band begins at (Hz) minus the margin
    {32, 5484 - kMarginHz},   {48, 7557 - kMarginHz},   {64, 10935 - kMarginHz},
    {80, 13548 - kMarginHz},  {96, 15097 - kMarginHz},  {112, 15115 - kMarginHz},
    {128, 16538 - kMarginHz}, {160, 17249 - kMarginHz}, {192, 18671 - kMarginHz},
    {224, 19383 - kMarginHz}, {256, 19383 - kMarginHz}, {320, 20094 - kMarginHz},
};

double PowerOf(double db) { return std::pow(10.0, db / 10.0); }

}  // namespace

double BandsLevelDb(std::span<const double> levelsDb, std::int32_t fromHz, std::int32_t toHz) {
  const auto first = static_cast<std::size_t>(std::max(0, fromHz / kBandHz));
  const auto last =
      std::min(levelsDb.size(), static_cast<std::size_t>(std::max(0, toHz / kBandHz)));
  if (first >= last) {
    return kNoLevelDb;
  }
  double power = 0;
  for (std::size_t band = first; band < last; ++band) {
    power += PowerOf(levelsDb[band]);
  }
  power /= static_cast<double>(last - first);
  return power > 0 ? 10.0 * std::log10(power) : kNoLevelDb;
}

std::int32_t CutoffHz(std::span<const double> levelsDb) {
  if (levelsDb.size() < static_cast<std::size_t>(kMidToHz / kBandHz)) {
    return -1;
  }
  const double floorDb = BandsLevelDb(levelsDb, kMidFromHz, kMidToHz) - kCutoffDropDb;
  for (std::size_t band = levelsDb.size(); band > 0; --band) {
    if (levelsDb[band - 1] >= floorDb) {
      return static_cast<std::int32_t>(band) * kBandHz;
    }
  }
  return -1;  // the mid bands' own mean lies above the floor, so never reached
}

bool HasSteepEdge(std::span<const double> levelsDb, std::int32_t cutoffHz) {
  const auto spectrumEnd = static_cast<std::int32_t>(levelsDb.size()) * kBandHz;
  if (cutoffHz < 0 || spectrumEnd - cutoffHz - kEdgeGapHz < kLeastAboveHz) {
    return false;
  }
  const double below =
      BandsLevelDb(levelsDb, cutoffHz - kEdgeGapHz - kEdgeSpanHz, cutoffHz - kEdgeGapHz);
  const double above =
      BandsLevelDb(levelsDb, cutoffHz + kEdgeGapHz, cutoffHz + kEdgeGapHz + kEdgeSpanHz);
  return below - above >= kSteepEdgeDb;
}

std::int32_t ExpectedMinimumCutoffHz(std::int32_t bitrateKbps, std::int32_t sampleRateHz,
                                     std::int32_t encoderLowpassHz) {
  const std::int32_t nyquistHz = sampleRateHz / 2;
  std::int32_t cutoff = 0;
  if (encoderLowpassHz > 0) {
    // lame's tag holds the lowpass rounded to 100 Hz, inside its transition band (170 at 128
    // kbit/s for the band 16,538 - 17,071 Hz); the same margin below it covers the music's own
    // fall. A lowpass at or above the Nyquist frequency is none: the whole band was kept. And
    // where the encoder kept everything up to 19 kHz or more, the recording's own end (many a
    // master's filter lies at 19 to 21 kHz) is no sign of a lossy source.
    cutoff = encoderLowpassHz >= nyquistHz ? nyquistHz : encoderLowpassHz - kMarginHz;
    cutoff = std::max(0, std::min(cutoff, kHighestExpectedHz));
  } else {
    for (const BitrateCutoff& row : kExpectedCutoffs) {
      if (bitrateKbps >= row.bitrateKbps) {
        cutoff = row.cutoffHz;
      }
    }
  }
  // lame keeps the whole band at 32 kHz from 128 kbit/s on: no cut-off lies higher than
  // 500 Hz below the Nyquist frequency.
  return std::min(cutoff, nyquistHz - kBelowNyquistHz);
}

bool AtScaleFactorBand21(std::int32_t cutoffHz, std::int32_t sampleRateHz) {
  // Where band 21 of the long blocks begins (ISO/IEC 11172-3, the Layer III scale factor bands:
  // line 418 of 576 at 44.1 kHz, 384 at 48 kHz). At 32 kHz it begins at line 550, 15,278 Hz,
  // inside the band a source of 96 kbit/s keeps (lame encodes those at 32 kHz, so a VBR file at
  // 32 kHz is seldom a first encoding): not taken there.
  std::int32_t edgeHz = 0;
  switch (sampleRateHz) {
    case 44100:
      edgeHz = 16002;
      break;
    case 48000:
      edgeHz = 16000;
      break;
    default:
      return false;
  }
  return std::abs(cutoffHz - edgeHz) <= kBand21SpreadHz;
}

TranscodeVerdict JudgeTranscode(const TranscodeFacts& facts) {
  constexpr std::int32_t kLowestRateHz = 32000;
  constexpr std::int32_t kMonoSpeechKbps = 64;
  if (facts.cutoffHz < 0 || facts.meanSquare < kSilenceMeanSquare ||
      facts.sampleRateHz < kLowestRateHz ||
      (facts.channels == 1 && facts.bitrateKbps <= kMonoSpeechKbps)) {
    return TranscodeVerdict::kUnknown;
  }
  const std::int32_t expected =
      ExpectedMinimumCutoffHz(facts.bitrateKbps, facts.sampleRateHz, facts.encoderLowpassHz);
  if (expected <= 0 || facts.cutoffHz >= expected) {
    return expected <= 0 ? TranscodeVerdict::kUnknown : TranscodeVerdict::kNo;
  }
  if (facts.variableRate && AtScaleFactorBand21(facts.cutoffHz, facts.sampleRateHz)) {
    return TranscodeVerdict::kUnknown;  // a VBR encoder may have left out band 21's quiet top
  }
  return facts.steepEdge ? TranscodeVerdict::kYes : TranscodeVerdict::kUnknown;
}
