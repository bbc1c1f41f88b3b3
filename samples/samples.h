// Sample values: the period's floating-point values as the 16-bit samples of
// a file. Both programs store their periods this way.
#pragma once

#include <cstdint>
#include <span>

namespace vesk::samples {

// The scale of a sample file: 10^1.25 in single precision, so that
// unit-variance noise becomes about 17.8 counts.
inline constexpr float scale = 17.782795f;

// One sample of the file: scale * x in single precision, rounded to the
// nearest integer with halves away from zero, saturated to the 16-bit range;
// a value that is not a number gives 0.
std::int16_t tosample(float x);

// Converts the period to 16-bit samples, each as tosample does: iwave[i] for
// dat[i]. Requires iwave and dat of the same size.
void convert(std::span<const float> dat, std::span<std::int16_t> iwave);

}  // namespace vesk::samples
