#include <soxr.h>

#include <algorithm>

#include "audio/audio.h"

namespace vesk::audio {

void resample(std::span<const float> in, double from, double to, std::span<float> out) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);  // the caller's threads are the parallelism
  std::size_t done = 0;
  const soxr_error_t e = soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(),
                                      out.size(), &done, &io, &q, &rt);
  if (e != nullptr)
    throw error("cannot resample from " + std::to_string(from) + " Hz to " + std::to_string(to) +
                " Hz: " + e);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(std::min(done, out.size())), out.end(), 0.0f);
}

}  // namespace vesk::audio
