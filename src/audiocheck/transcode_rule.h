#pragma once
// The rule that tells a file whose audio stops well below the frequency its own bit rate
// would give (a "transcode": encoded from a lossy source) from one that does not. Pure: it
// reads an averaged spectrum in bands of 100 Hz and the stream's facts, nothing else.
//
// An MP3 encoder cuts the spectrum above a frequency that rises with the bit rate; below it
// the spectrum carries the music, above it next to nothing. The cut-off of a spectrum is the
// upper edge of its highest band that is no more than kCutoffDropDb below the level at mid
// frequencies (1 to 4 kHz). A cut-off far below the one the bit rate gives, with a steep
// edge (the level falling by kSteepEdgeDb or more across it), is a transcode; a cut-off at or
// above it is none; a low one without a steep edge (the music itself fades out, as speech
// does) cannot be told.

#include <cstdint>
#include <span>

inline constexpr std::int32_t kBandHz = 100;
// A band this far below the level at mid frequencies counts as empty.
inline constexpr double kCutoffDropDb = 60.0;
// The level just below a cut-off lies this much above the level just above it, or more,
// where an encoder cut it (lame's edge is some 500 Hz wide, the music's own fall gentler).
inline constexpr double kSteepEdgeDb = 25.0;
// Mean square of the samples (full scale 1.0) below which the windows are silence: -70 dBFS.
inline constexpr double kSilenceMeanSquare = 1e-7;

enum class TranscodeVerdict : std::int16_t {
  kUnknown = -1,  // cannot tell: silence, low sample rates, mono speech at low rates, no edge
  kNo = 0,
  kYes = 1,
};

// The cut-off of levelsDb (band i covers i * 100 to (i + 1) * 100 Hz, its mean power in dB):
// the upper edge, in Hz, of the highest band no more than kCutoffDropDb below the mean power
// of the bands of 1 to 4 kHz. -1 when the spectrum does not reach 4 kHz.
std::int32_t CutoffHz(std::span<const double> levelsDb);

// The mean power (dB) of the bands from fromHz to toHz (band edges), those present; a very
// low level when there are none.
double BandsLevelDb(std::span<const double> levelsDb, std::int32_t fromHz, std::int32_t toHz);

// True when the level falls steeply across cutoffHz: the bands of the 800 Hz below it (the
// 200 Hz next to it left out) lie kSteepEdgeDb or more above those of the 800 Hz above it.
// False when fewer than 400 Hz of bands lie above it (the cut-off is the spectrum's end).
bool HasSteepEdge(std::span<const double> levelsDb, std::int32_t cutoffHz);

// The lowest cut-off a first encoding at bitrateKbps would have (the table in the .cpp, its
// source beside it), no higher than 500 Hz below the Nyquist frequency of sampleRateHz. Where
// the stream's encoder wrote the lowpass it applied (encoderLowpassHz above 0, from its LAME
// tag), that lowpass less the table's margin instead, whatever the bit rate: a VBR file is
// judged by what its encoder did, not by the rate its frames average, and so is a file encoded
// with a lowpass of its user's choice. A lowpass at or above the Nyquist frequency expects the
// whole band (500 Hz below it); none expects more than 19,000 Hz.
std::int32_t ExpectedMinimumCutoffHz(std::int32_t bitrateKbps, std::int32_t sampleRateHz,
                                     std::int32_t encoderLowpassHz = 0);

struct TranscodeFacts {
  std::int32_t bitrateKbps = 0;       // the average of the frames heard
  std::int32_t sampleRateHz = 0;      // of the stream
  std::int16_t channels = 0;          // 1 or 2
  double meanSquare = 0;              // of the samples heard, full scale 1.0
  std::int32_t cutoffHz = -1;         // CutoffHz of the spectrum heard, -1 for none
  bool steepEdge = false;             // HasSteepEdge at that cut-off
  std::int32_t encoderLowpassHz = 0;  // the lowpass its encoder wrote, 0 where none
  bool variableRate = false;          // the frames heard have more than one bit rate
};

// True when cutoffHz (a band's upper edge) lies within 300 Hz of where scale factor band 21 of
// Layer III's long blocks begins at sampleRateHz (about 16 kHz at 44.1 and 48 kHz; other rates
// never: at 32 kHz the band begins where a 96 kbit/s source ends, see the .cpp). A VBR
// encoder leaves that band out where the music in it is quiet (lame does, at every -V), so
// a VBR file cut there may be a first encoding of music with a quiet top.
bool AtScaleFactorBand21(std::int32_t cutoffHz, std::int32_t sampleRateHz);

// The verdict on facts: unknown for silence, no cut-off, sample rates below 32 kHz and mono
// at 64 kbit/s or less; no where the cut-off reaches the expected minimum (by the encoder's
// lowpass where it is known, else by the bit rate); yes where it lies below it with a steep
// edge; unknown where it lies below it without one, or, in a VBR stream, at the start of
// scale factor band 21.
TranscodeVerdict JudgeTranscode(const TranscodeFacts& facts);
