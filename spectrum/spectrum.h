// Short-time power spectra of a period of samples (by FFTW), and the noise
// level of a period from them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "coding/periods.h"

namespace vesk::spectrum {

using coding::samplerate;  // samples per second

// Power spectra of successive stretches of the samples.
struct spectrogram {
  int window = 0;             // samples per spectrum; bins are 12000 / window Hz apart
  int hop = 0;                // samples from one spectrum to the next
  std::int64_t first = 0;     // index of the first sample of spectrum 0
  int lobin = 0;              // the frequency of bin b is (lobin + b) * 12000 / window Hz
  int nbins = 0;              // bins per spectrum
  std::int64_t ncolumns = 0;  // spectra
  // power[c * nbins + b]: |sum over the window of w(n) x(n) exp(-2 pi j k n
  // / window)|^2 / sum w(n)^2, k = lobin + b, w the Hann window. White noise
  // of variance v per sample gives every bin the mean v; a steady tone of
  // amplitude a on a bin gives a^2 window / 6.
  std::vector<float> power;

  double binhz() const { return static_cast<double>(samplerate) / window; }
  double frequency(int b) const { return (lobin + b) * binhz(); }
  // The middle of spectrum c, in seconds from the period's start.
  double time(std::int64_t c) const {
    return (static_cast<double>(first + c * hop) + window / 2.0) / samplerate;
  }
  float at(std::int64_t c, int b) const { return power[static_cast<std::size_t>(c * nbins + b)]; }
};

// The spectra of windows of `window` samples (>= 2) starting at index
// `first` (>= 0) and every `hop` (>= 1) samples after it, as long as a whole
// window lies in x; the bins from the one nearest `lo_hz` to the one nearest
// `hi_hz`, both limited to 0 .. window / 2 (at least one bin). Other values
// stop the program; std::bad_alloc when memory runs out. Cost: one real FFT
// of `window` points per spectrum; thread-safe.
spectrogram stft(std::span<const float> x, int window, int hop, std::int64_t first, double lo_hz,
                 double hi_hz);

// Makes FFTW's plan for windows of `window` samples now (stft makes it on
// first use otherwise): FFTW stops the program when memory runs out while it
// plans, so a program plans before its threads take the memory.
void prepare(int window);

// The window of noisevariance's spectra.
inline constexpr int noisewindow = 4096;

// The spectrogram with every spectrum replaced by the mean of the `n` (>= 1)
// spectra centred on it (fewer at the ends, where the window is cut), so
// that a weak signal's power adds up along time while the noise averages
// out.
spectrogram smooth(const spectrogram& s, int n);

// The mean power of a bin of noise in `s` (before any smoothing), from the
// median of its bins: the signals cover too few bins to move it far. 0 for
// a spectrogram without bins.
double binnoise(const spectrogram& s);

// A band of frequencies, Hz: lo..hi for the whole period, or, for a band
// with a time (from < to, seconds from the period's start), only from `from`
// to `to`, lo..hi at `from` moving by `drift` Hz per minute.
struct band {
  double lo = 0, hi = 0;
  double from = 0, to = 0, drift = 0;
  bool timed() const { return from < to; }
};

// The noise variance per sample of the period x: the mean power of the
// spectra of its 4096-sample stretches between 100 Hz and 5900 Hz, leaving
// out every bin within 10 Hz of a band of `exclude` (the signals, other
// stations): of a timed band, in the spectra whose stretch it overlaps, at
// the frequencies it covers during that stretch. 0 for a silent period or
// one shorter than a window, or when every bin is left out. Cost: two FFTs
// of 4096 points per 4096 samples (the stretches overlap by half).
double noisevariance(std::span<const float> x, std::span<const band> exclude);

}  // namespace vesk::spectrum
