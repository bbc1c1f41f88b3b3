// The phases of a pass's signals at every block start, worked out once and
// kept for the same pass of the next file.
#include <algorithm>
#include <array>

#include "driver/synthesizer.h"

namespace vesk::driver {

bool synthesizer::impl::checkpointsfor(std::span<const signalparams> group, std::size_t place,
                                       double*& ck, bool& record) {
  phasecache& c = caches[std::min(place, maxcaches - 1)];
  record = false;
  ck = c.checkpoints.data();
  if (!c.signals.empty() &&
      std::equal(group.begin(), group.end(), c.signals.begin(), c.signals.end()))
    return true;
  c.signals.clear();  // until the phases below are complete
  c.checkpoints.assign(group.size() * static_cast<std::size_t>(nblocks + 1), 0.0);
  phaseruns += static_cast<std::int64_t>(group.size());
  ck = c.checkpoints.data();
  if (nthreads == 1) {
    record = true;
  } else {
    // The signals side by side (addsignals without adding), about as many
    // tasks as there are threads, of a multiple of four signals each (the
    // lanes of a vector) and at most sixteen.
    const std::size_t share = (group.size() + static_cast<std::size_t>(nthreads) - 1) /
                              static_cast<std::size_t>(nthreads);
    const std::size_t per = std::clamp<std::size_t>((share + 3) / 4 * 4, 4, 16);
    const std::int64_t tasks = static_cast<std::int64_t>((group.size() + per - 1) / per);
    const bool complete = runpass(tasks, -1, [&](std::int64_t t) {
      const std::size_t from = static_cast<std::size_t>(t) * per;
      const std::size_t n = std::min(per, group.size() - from);
      std::array<double, groupsize> phi{};
      const std::span<double> ph(phi.data(), n);
      for (std::int64_t b = 0; b < nblocks; ++b) {
        for (std::size_t s = 0; s < n; ++s)
          ck[(from + s) * (nblocks + 1) + b] = phi[s];
        addsignals(dat, b * blocksize, b * blocksize + blocklength(b), group.subspan(from, n), 0.0f,
                   p.nsps, p.puretone, p.puretonefreq, ph, false);
      }
    });
    if (!complete) return false;
  }
  c.signals.assign(group.begin(), group.end());
  return true;
}

}  // namespace vesk::driver
