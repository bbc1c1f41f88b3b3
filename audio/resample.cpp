#include <soxr.h>

#include <algorithm>
#include <memory>

#include "audio/audio.h"

namespace vesk::audio {

void resample(std::span<const float> in, double from, double to, std::span<float> out) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t rt = soxr_runtime_spec(1);  // the caller's threads are the parallelism
  auto fail = [&](const char* why) {
    throw error("cannot resample from " + std::to_string(from) + " Hz to " + std::to_string(to) +
                " Hz: " + why);
  };
  soxr_error_t e = nullptr;
  const std::unique_ptr<soxr, void (*)(soxr_t)> s(soxr_create(from, to, 1, &e, &io, &q, &rt),
                                                  soxr_delete);
  if (e != nullptr) fail(e);
  // In blocks, so that libsoxr's buffers (in double precision at this
  // quality) stay small however long the signal; past the input's end it is
  // told so, and gives what its filter still holds.
  constexpr std::size_t block = 1 << 16;
  std::size_t inat = 0, outat = 0;
  while (outat < out.size()) {
    const std::size_t n = std::min(block, in.size() - inat);
    std::size_t used = 0, made = 0;
    e = soxr_process(s.get(), n > 0 ? in.data() + inat : nullptr, n, &used, out.data() + outat,
                     std::min(block, out.size() - outat), &made);
    if (e != nullptr) fail(e);
    inat += used;
    outat += made;
    if (n == 0 && made == 0) break;  // all given out
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(outat), out.end(), 0.0f);
}

}  // namespace vesk::audio
