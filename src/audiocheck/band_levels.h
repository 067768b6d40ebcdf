#pragma once
// The averaged power spectrum of a run of mono samples: blocks of kSpectrumBlock samples,
// each under a Hann window, transformed by kissfft (Debian's libkissfft-dev, spoken to by
// band_levels.cpp alone) and their powers summed; given as levels of 100 Hz bands.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

inline constexpr std::size_t kSpectrumBlock = 4096;

class AveragedSpectrum {
 public:
  AveragedSpectrum();
  ~AveragedSpectrum();
  AveragedSpectrum(const AveragedSpectrum&) = delete;
  AveragedSpectrum& operator=(const AveragedSpectrum&) = delete;

  // Starts over: no block, no sample.
  void Clear();
  // More samples (full scale 1.0) of the same run; a block is transformed when it is full.
  void Add(const float* samples, std::size_t count);
  // Ends a run: samples short of a block are dropped, so no block spans two runs.
  void EndRun();

  std::uint64_t Blocks() const { return blocks_; }
  // The mean square of the samples of the blocks transformed.
  double MeanSquare() const;
  // The mean power of each 100 Hz band (band i: i * 100 to (i + 1) * 100 Hz) up to the
  // Nyquist frequency of sampleRateHz, in dB; empty without a block.
  std::vector<double> BandLevelsDb(std::int32_t sampleRateHz) const;

 private:
  void Transform();

  struct Fft;
  std::unique_ptr<Fft> fft_;
  std::vector<float> window_;  // the Hann window
  std::vector<float> block_;   // the samples of the block being filled
  std::vector<double> power_;  // the summed power of each bin, 0 .. kSpectrumBlock / 2
  std::size_t filled_ = 0;
  std::uint64_t blocks_ = 0;
  double squares_ = 0;
};
