/*
 * Averages the power spectrum of samples that arrive in pieces of any size. Add gathers them into
 * blocks, Transform adds a full block's squares and bin powers to running sums, and EndRun throws
 * away a partly filled block. MeanSquare and BandLevelsDb divide those sums by the number of
 * blocks without changing them, so they can be called between Adds.
 */
#include "audiocheck/band_levels.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "audiocheck/transcode_rule.h"

// Owns the kissfft configuration, hence no copying: two copies would free it twice. A block of
// 4,096 real samples yields 2,049 bins, from 0 Hz to the Nyquist frequency.
struct AveragedSpectrum::Fft {
  kiss_fftr_cfg config = nullptr;
  std::vector<kiss_fft_scalar> input;
  std::vector<kiss_fft_cpx> output;
  Fft()
      : config(kiss_fftr_alloc(static_cast<int>(kSpectrumBlock), 0, nullptr, nullptr)),
        input(kSpectrumBlock),
        output(kSpectrumBlock / 2 + 1) {}
  ~Fft() { kiss_fftr_free(config); }
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
};

AveragedSpectrum::AveragedSpectrum()
    : fft_(std::make_unique<Fft>()),
      window_(kSpectrumBlock),
      block_(kSpectrumBlock),
      power_(kSpectrumBlock / 2 + 1) {
  for (std::size_t i = 0; i < kSpectrumBlock; ++i) {
    window_[i] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(kSpectrumBlock)));
  }
}

AveragedSpectrum::~AveragedSpectrum() = default;

// block_ keeps its old samples; with filled_ at 0 they are overwritten before the next transform.
void AveragedSpectrum::Clear() {
  std::fill(power_.begin(), power_.end(), 0.0);
  filled_ = 0;
  blocks_ = 0;
  squares_ = 0;
}

// With frames of 1,152 samples the fourth gives 640 to complete the block, and its other 512 begin
// the next.
void AveragedSpectrum::Add(const float* samples, std::size_t count) {
  while (count > 0) {
    const std::size_t take = std::min(count, kSpectrumBlock - filled_);
    std::copy(samples, samples + take, block_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += take;
    samples += take;
    count -= take;
    if (filled_ == kSpectrumBlock) {
      Transform();
      filled_ = 0;
    }
  }
}

void AveragedSpectrum::EndRun() { filled_ = 0; }

void AveragedSpectrum::Transform() {
  // The squares summed four ways at once: one sum would wait on each addition before the next.
  std::array<double, 4> squares{};
  static_assert(kSpectrumBlock % 4 == 0);
  for (std::size_t i = 0; i < kSpectrumBlock; i += squares.size()) {
    for (std::size_t lane = 0; lane < squares.size(); ++lane) {
      const double sample = block_[i + lane];
      squares[lane] += sample * sample;
    }
  }
  // Taken before the window is applied, so MeanSquare gives the power of the samples themselves.
  squares_ += (squares[0] + squares[1]) + (squares[2] + squares[3]);
  for (std::size_t i = 0; i < kSpectrumBlock; ++i) {
    fft_->input[i] = block_[i] * window_[i];
  }
  kiss_fftr(fft_->config, fft_->input.data(), fft_->output.data());
  for (std::size_t bin = 0; bin < power_.size(); ++bin) {
    const double re = fft_->output[bin].r;
    const double im = fft_->output[bin].i;
    power_[bin] += re * re + im * im;
  }
  ++blocks_;
}

double AveragedSpectrum::MeanSquare() const {
  return blocks_ == 0 ? 0.0 : squares_ / (static_cast<double>(blocks_) * kSpectrumBlock);
}

std::vector<double> AveragedSpectrum::BandLevelsDb(std::int32_t sampleRateHz) const {
  std::vector<double> levels;
  if (blocks_ == 0 || sampleRateHz <= 0) {
    return levels;
  }
  const double binHz = static_cast<double>(sampleRateHz) / kSpectrumBlock;
  // At 44,100 Hz a bin is about 10.8 Hz wide and there are 220 bands; bins from 22,000 Hz up fall
  // in none and are left out.
  const std::size_t bands = static_cast<std::size_t>(sampleRateHz / 2 / kBandHz);
  std::vector<double> sums(bands, 0.0);
  std::vector<std::uint32_t> bins(bands, 0);
  for (std::size_t bin = 0; bin < power_.size(); ++bin) {
    const auto band = static_cast<std::size_t>(static_cast<double>(bin) * binHz / kBandHz);
    if (band < bands) {
      sums[band] += power_[bin];
      ++bins[band];
    }
  }
  // Normalised so that a full-scale sine in one band gives about 0 dB there.
  const double scale =
      static_cast<double>(blocks_) * (kSpectrumBlock / 4.0) * (kSpectrumBlock / 4.0);
  levels.resize(bands);
  double last = -400.0;
  for (std::size_t band = 0; band < bands; ++band) {
    if (bins[band] == 0) {
      levels[band] = last;  // a band without a bin (rates above 409.6 kHz): the one below
      continue;
    }
    // A band holds 9 or 10 bins at 44,100 Hz, so the mean, not the sum, keeps bands comparable.
    const double power = sums[band] / bins[band] / scale;
    // The floor keeps digital silence finite, as the logarithm of 0 is minus infinity.
    levels[band] = last = power > 1e-40 ? 10.0 * std::log10(power) : -400.0;
  }
  return levels;
}
