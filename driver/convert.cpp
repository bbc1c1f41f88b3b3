/*
 * Scales float samples to 16-bit counts, saturating at the limits of the type.
 */
#include <cmath>

#include "common/require.h"
#include "driver/driver.h"

namespace vesk::driver {

std::int16_t tosample(float x) {
  // 10^1.25 in single precision: unit-variance noise becomes about 17.8 counts.
  const float v = 17.782795f * x;
  // NaN would pass both range checks below and reach an undefined cast.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  // Rounding cannot overflow here: 32766.6 becomes 32767, which still fits.
  return static_cast<std::int16_t>(std::round(v));
}

void convert(std::span<const float> dat, std::span<std::int16_t> iwave) {
  require("convert", iwave.size() == dat.size(), "iwave and dat of the same size",
          static_cast<long long>(iwave.size()), static_cast<long long>(dat.size()));
  for (std::size_t i = 0; i < dat.size(); ++i)
    iwave[i] = tosample(dat[i]);
}

}  // namespace vesk::driver
