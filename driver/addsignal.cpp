#include <cassert>
#include <cmath>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

constexpr double twopi = 6.283185307179586;
constexpr double dt = 8.333333333333333e-05;  // 1 / 12000 s

}  // namespace

// The phase runs on across symbol boundaries; only its increment changes, so
// the waveform has no phase jumps. It is kept in double precision within
// (-2 pi, 2 pi); each sample is the single-precision sine of the phase rounded
// to single precision, scaled and added in single precision.
void addsignal(std::span<float> dat, double f, const coding::tones& i4tones, float snr,
               std::int32_t nsps, bool puretone, float puretonefreq) {
  assert(nsps > 0 && signalstart + std::int64_t{coding::nframe} * nsps <=
                         static_cast<std::int64_t>(dat.size()));
  const float a = std::pow(10.0f, 0.05f * snr);
  const double spacing = 12000.0 / nsps;
  double phi = 0;
  std::size_t i = signalstart;
  for (int j = 0; j < coding::nframe; ++j) {
    const double freq = puretone ? static_cast<double>(puretonefreq) : f + i4tones[j] * spacing;
    const double dphi = (freq * twopi) * dt;
    for (std::int32_t n = 0; n < nsps; ++n, ++i) {
      phi += dphi;
      if (phi < -twopi) phi += twopi;
      if (phi > twopi) phi -= twopi;
      dat[i] = a * std::sin(static_cast<float>(phi)) + dat[i];
    }
  }
}

}  // namespace vesk::driver
