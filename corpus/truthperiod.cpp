// truthperiod: the period a truth's signals were made for.
#include <algorithm>
#include <array>
#include <cmath>

#include "channel/channel.h"
#include "coding/periods.h"
#include "corpus/truth.h"

namespace vesk::corpus {
namespace {

// Whether a row's positions are those of its transmission in a period of
// `p`: started at dt_s, 85 symbols and the second path's delay long, cut at
// the period's ends.
bool fits(const truthrow& r, const coding::period& p) {
  // Through a sound card's clock dt_s is the receiver's: the synthesis's
  // start is (1 + p 1e-6) times it.
  const std::int64_t start = std::llround(r.dt_s * (1 + r.clock_ppm * 1e-6) * channel::samplerate);
  const std::int64_t total =
      std::int64_t{coding::nframe} * p.nsps + std::llround(r.delay_ms * 12.0);
  const std::int64_t npts = coding::samplesperfile(p.minutes);
  return r.first_sample == std::max<std::int64_t>(start, 0) + 1 &&
         r.last_sample == std::min(start + total - 1, npts - 1) + 1;
}

}  // namespace

std::optional<int> truthperiod(std::span<const truthrow> rows, const std::string& name) {
  std::array<bool, coding::periods.size()> open{};
  open.fill(true);
  for (const truthrow& r : rows) {
    // Far outside any period the positions cannot be computed; no period
    // fits them.
    const bool sane = std::abs(r.dt_s) < 1e6 && r.delay_ms >= 0 && r.delay_ms < 1e6;
    bool any = false;
    for (std::size_t i = 0; i < open.size(); ++i) {
      open[i] = open[i] && sane && fits(r, coding::periods[i]);
      any = any || open[i];
    }
    if (!any)
      throw badtruth(name + ": line " + std::to_string(r.line) + ": first_sample " +
                     std::to_string(r.first_sample) + " and last_sample " +
                     std::to_string(r.last_sample) + " of " + r.file + " signal " +
                     std::to_string(r.signal) +
                     " are not those of its transmission in any period (or not in the period "
                     "of the lines before)");
  }
  std::optional<int> minutes;
  for (std::size_t i = 0; i < open.size(); ++i)
    if (open[i]) {
      if (minutes) return std::nullopt;  // the rows fit more than one period
      minutes = coding::periods[i].minutes;
    }
  return rows.empty() ? std::nullopt : minutes;
}

}  // namespace vesk::corpus
