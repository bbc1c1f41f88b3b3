// stft: short-time power spectra by FFTW, one real transform per window.
//
// FFTW's planner is not thread-safe, so plans are made under a lock and kept
// for the run, one per window length; executing a plan on arrays of one's
// own (fftw_execute_dft_r2c) is.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "common/require.h"
#include "spectrum/spectrum.h"

namespace vesk::spectrum {
namespace {

struct fftwfree {
  void operator()(void* p) const { fftw_free(p); }
};
using realbuf = std::unique_ptr<double[], fftwfree>;
using complexbuf = std::unique_ptr<fftw_complex[], fftwfree>;

// The plans made so far, one per window length, destroyed with the program.
struct plancache {
  std::map<int, fftw_plan> plans;
  plancache() = default;
  plancache(const plancache&) = delete;
  plancache& operator=(const plancache&) = delete;
  ~plancache() {
    for (const auto& [n, plan] : plans)
      if (plan != nullptr) fftw_destroy_plan(plan);
    fftw_cleanup();
  }
};

// A plan for windows of n samples, made once per n.
fftw_plan planfor(int n) {
  static std::mutex lock;
  static plancache cache;
  const std::lock_guard<std::mutex> hold(lock);
  fftw_plan& p = cache.plans[n];
  if (p == nullptr) {
    realbuf in(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n))));
    complexbuf out(static_cast<fftw_complex*>(
        fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n / 2 + 1))));
    if (!in || !out) throw std::bad_alloc();
    p = fftw_plan_dft_r2c_1d(n, in.get(), out.get(), FFTW_ESTIMATE);
    require("stft", p != nullptr, "FFTW made no plan for a window of samples", n);
  }
  return p;
}

int nearestbin(double hz, int window) {
  const long b = std::lround(hz * window / samplerate);
  return static_cast<int>(std::clamp<long>(b, 0, window / 2));
}

}  // namespace

void prepare(int window) {
  require("prepare", window >= 2, "window below 2: window", window);
  planfor(window);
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
  s.ncolumns = n - first >= window ? (n - first - window) / hop + 1 : 0;
  s.power.resize(static_cast<std::size_t>(s.ncolumns * s.nbins));
  if (s.ncolumns == 0) return s;

  const std::size_t w = static_cast<std::size_t>(window);
  std::vector<double> hann(w);
  double sumsq = 0;
  for (std::size_t i = 0; i < w; ++i) {
    hann[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / window);
    sumsq += hann[i] * hann[i];
  }
  const fftw_plan plan = planfor(window);
  realbuf in(static_cast<double*>(fftw_malloc(sizeof(double) * w)));
  complexbuf out(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (w / 2 + 1))));
  if (!in || !out) throw std::bad_alloc();
  for (std::int64_t c = 0; c < s.ncolumns; ++c) {
    const float* from = x.data() + first + c * hop;
    for (std::size_t i = 0; i < w; ++i)
      in[i] = hann[i] * static_cast<double>(from[i]);
    fftw_execute_dft_r2c(plan, in.get(), out.get());
    for (int b = 0; b < s.nbins; ++b) {
      const fftw_complex& v = out[static_cast<std::size_t>(s.lobin + b)];
      s.power[static_cast<std::size_t>(c * s.nbins + b)] =
          static_cast<float>((v[0] * v[0] + v[1] * v[1]) / sumsq);
    }
  }
  return s;
}

}  // namespace vesk::spectrum
