// stft: short-time power spectra, one real transform per window (fft/'s
// double-precision plans, see fft/fft.h for why double).
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "common/require.h"
#include "fft/fft.h"
#include "spectrum/spectrum.h"

namespace vesk::spectrum {
namespace {

// A frequency outside the spectrum lands on its nearest end. With a window of 4096 at 12000
// samples per second, 100 Hz falls at 34.13 and gives bin 34, and 5900 Hz falls at 2013.87 and
// gives bin 2014.
int nearestbin(double hz, int window) {
  const long b = std::lround(hz * window / samplerate);
  return static_cast<int>(std::clamp<long>(b, 0, window / 2));
}

}  // namespace

void prepare(int window) {
  require("prepare", window >= 2, "window below 2: window", window);
  const fft::plan<double> made(fft::kind::real, window);  // kept by fft/ for the program
  static_cast<void>(made);
}

spectrogram stft(std::span<const float> x, int window, int hop, std::int64_t first, double lo_hz,
                 double hi_hz) {
  require("stft", window >= 2 && hop >= 1, "window below 2 or hop below 1: window, hop", window,
          hop);
  require("stft", first >= 0, "first sample before the period: first", first);
  spectrogram s;
  s.window = window;
  s.hop = hop;
  s.first = first;
  s.lobin = nearestbin(lo_hz, window);
  const int hibin = nearestbin(hi_hz, window);
  require("stft", hibin >= s.lobin, "no bins between the frequencies: low bin, high bin", s.lobin,
          hibin);
  s.nbins = hibin - s.lobin + 1;
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  // The length is tested first because integer division rounds toward zero: one sample too few
  // with hop 2048 would give -1 / 2048 + 1 = 1 spectrum, read past the end of x. With 10000
  // samples, first 0, window 4096 and hop 2048 it is 5904 / 2048 + 1 = 3.
  s.ncolumns = n - first >= window ? (n - first - window) / hop + 1 : 0;
  s.power.resize(static_cast<std::size_t>(s.ncolumns * s.nbins));
  if (s.ncolumns == 0) return s;

  const std::size_t w = static_cast<std::size_t>(window);
  std::vector<double> hann(w);
  double sumsq = 0;
  for (std::size_t i = 0; i < w; ++i) {
    // Dividing by window, not window - 1, makes the Hann window periodic over the transform's
    // length.
    hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / window);
    sumsq += hann[i] * hann[i];
  }
  const fft::plan<double> transform(fft::kind::real, window);
  fft::buffer<double> in = fft::allocate<double>(w);
  // A real transform of w points gives w / 2 + 1 bins, the range nearestbin clamps to, so lobin +
  // b stays inside.
  fft::buffer<std::complex<double>> out = fft::allocate<std::complex<double>>(w / 2 + 1);
  for (std::int64_t c = 0; c < s.ncolumns; ++c) {
    const float* from = x.data() + first + c * hop;
    for (std::size_t i = 0; i < w; ++i)
      in[i] = hann[i] * static_cast<double>(from[i]);
    transform(in.get(), out.get());
    for (int b = 0; b < s.nbins; ++b) {
      const std::complex<double>& v = out[static_cast<std::size_t>(s.lobin + b)];
      s.power[static_cast<std::size_t>(c * s.nbins + b)] =
          static_cast<float>((v.real() * v.real() + v.imag() * v.imag()) / sumsq);
    }
  }
  return s;
}

}  // namespace vesk::spectrum
