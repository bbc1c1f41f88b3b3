#include <cmath>
#include <numbers>

#include "common/require.h"
#include "driver/driver.h"

namespace vesk::driver {
namespace {

constexpr double twopi = 2 * std::numbers::pi;
constexpr double dt = 8.333333333333333e-05;  // 1 / 12000 s

// The phase runs on across symbol boundaries; only its increment changes, so
// the waveform has no phase jumps. It is kept in double precision within
// (-2 pi, 2 pi). `sample` receives each sample index with its phase.
template <typename Sample>
double runphase(std::int64_t first, std::int64_t last, double f, const coding::tones& i4tones,
                std::int32_t nsps, bool puretone, float puretonefreq, double phi, Sample sample) {
  const std::int64_t end = signalstart + std::int64_t{coding::nframe} * nsps;
  first = std::max(first, signalstart);
  last = std::min(last, end);
  const double spacing = 12000.0 / nsps;
  std::int64_t i = first;
  while (i < last) {
    const std::int64_t j = (i - signalstart) / nsps;  // symbol 0 .. 84
    const std::int64_t symend = std::min(last, signalstart + (j + 1) * nsps);
    const double freq = puretone ? static_cast<double>(puretonefreq) : f + i4tones[j] * spacing;
    const double dphi = (freq * twopi) * dt;
    for (; i < symend; ++i) {
      phi += dphi;
      if (phi < -twopi) phi += twopi;
      if (phi > twopi) phi -= twopi;
      sample(i, phi);
    }
  }
  return phi;
}

}  // namespace

float amplitude(float snr) {
  return std::pow(10.0f, 0.05f * snr);
}

// Each sample is the single-precision sine of the phase rounded to single
// precision, scaled and added in single precision.
double addsignalpart(std::span<float> dat, std::int64_t first, std::int64_t last, double f,
                     const coding::tones& i4tones, float a, std::int32_t nsps, bool puretone,
                     float puretonefreq, double phi) {
  require("addsignalpart",
          nsps > 0 && signalstart + std::int64_t{coding::nframe} * nsps <=
                          static_cast<std::int64_t>(dat.size()),
          "the whole signal inside dat", nsps, static_cast<long long>(dat.size()));
  const signalparams one{f, i4tones};
  addsignals(dat, first, last, std::span<const signalparams>(&one, 1), a, nsps, puretone,
             puretonefreq, std::span<double>(&phi, 1));
  return phi;
}

double advancephase(std::int64_t first, std::int64_t last, double f, const coding::tones& i4tones,
                    std::int32_t nsps, bool puretone, float puretonefreq, double phi) {
  return runphase(first, last, f, i4tones, nsps, puretone, puretonefreq, phi,
                  [](std::int64_t, double) {});
}

void addsignal(std::span<float> dat, double f, const coding::tones& i4tones, float snr,
               std::int32_t nsps, bool puretone, float puretonefreq) {
  addsignalpart(dat, 0, static_cast<std::int64_t>(dat.size()), f, i4tones, amplitude(snr), nsps,
                puretone, puretonefreq, 0.0);
}

}  // namespace vesk::driver
