// The averaged spectrum of samples made here: where a sine's power lies, how flat white noise
// is, and that no block spans two runs.
#include "audiocheck/band_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Samples of a sine that starts at phase 0; rate is in samples per second.
std::vector<float> Sine(double hz, double amplitude, std::size_t count, double rate = 44100) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(
        amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return samples;
}

// Uses 5,050 Hz, the middle of band 50 (5,000 to 5,100 Hz), so that the power does not straddle a
// band edge, and exactly four blocks, so that no samples are left over.
TEST(AveragedSpectrum, ASineLiesInItsOwnBand) {
  AveragedSpectrum spectrum;
  const std::vector<float> sine = Sine(5050, 0.5, 4 * kSpectrumBlock);
  spectrum.Add(sine.data(), sine.size());
  ASSERT_EQ(spectrum.Blocks(), 4u);
  EXPECT_NEAR(spectrum.MeanSquare(), 0.125, 0.001) << "a sine of 0.5: its mean square 0.5^2/2";
  const std::vector<double> levels = spectrum.BandLevelsDb(44100);
  ASSERT_EQ(levels.size(), 220u) << "100 Hz bands to 22,050 Hz";
  std::size_t loudest = 0;
  for (std::size_t band = 0; band < levels.size(); ++band) {
    if (levels[band] > levels[loudest]) {
      loudest = band;
    }
  }
  EXPECT_EQ(loudest, 50u);
  // The Hann window's leakage is far down 1 kHz away, and further on.
  EXPECT_GT(levels[50] - levels[60], 80.0);
  EXPECT_GT(levels[50] - levels[200], 80.0);
}

TEST(AveragedSpectrum, WhiteNoiseIsFlat) {
  AveragedSpectrum spectrum;
  // The fixed seed repeats the same noise from run to run, so the tolerance below cannot fail by
  // chance.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  std::vector<float> noise(64 * kSpectrumBlock);
  for (float& sample : noise) {
    sample = uniform(random);
  }
  spectrum.Add(noise.data(), noise.size());
  const std::vector<double> levels = spectrum.BandLevelsDb(48000);
  ASSERT_EQ(levels.size(), 240u);
  // The lowest ten bands and the last one are left out; 3 dB is about a factor of two in power,
  // room for the scatter that 64 blocks leave.
  for (std::size_t band = 10; band < 239; ++band) {
    SCOPED_TRACE(band);
    EXPECT_NEAR(levels[band], levels[100], 3.0);
  }
}

// The two runs together hold 2 * (kSpectrumBlock - 1) samples, enough for one block if EndRun kept
// the first run's rest. A count of 0 therefore shows that the rest was dropped.
TEST(AveragedSpectrum, SamplesShortOfABlockAreDroppedAtTheEndOfARun) {
  AveragedSpectrum spectrum;
  const std::vector<float> sine = Sine(1000, 0.5, kSpectrumBlock - 1);
  spectrum.Add(sine.data(), sine.size());
  spectrum.EndRun();
  spectrum.Add(sine.data(), sine.size());
  EXPECT_EQ(spectrum.Blocks(), 0u) << "two runs one sample short of a block each";
  EXPECT_TRUE(spectrum.BandLevelsDb(44100).empty());
  // One more sample completes the second run, which is still open because EndRun was not called
  // after it.
  spectrum.Add(sine.data(), 1);
  EXPECT_EQ(spectrum.Blocks(), 1u) << "the second run's block filled";
  spectrum.Clear();
  EXPECT_EQ(spectrum.Blocks(), 0u);
  EXPECT_EQ(spectrum.MeanSquare(), 0.0);
}

}  // namespace
