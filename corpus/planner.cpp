#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "corpus/corpus.h"
#include "samples/names.h"

namespace vesk::corpus {
namespace {

// The draws of a file's own stream (seed, file, file number, 0).
enum filedraw : std::uint32_t {
  draw_count = 0,      // its signal count, when drawn
  draw_liststart = 1,  // its first place in the message list, when the count is drawn
  draw_clock = 2,      // its sound card's clock error, when asked for
};

// The draws of a signal's own stream (seed, signal, file, signal number).
enum draw : std::uint32_t {
  draw_dt = 0,
  draw_drift = 1,
  draw_snr = 2,
  draw_freq = 3,
  draw_message = 16,  // and on: a random message's choices
};

}  // namespace

planner::planner(options o) : o_(std::move(o)), points_(levelpoints(o_)) {
  for (const std::string& m : o_.messages) {
    coded c;
    coding::genvesk(msgtext(m), 0, c.msgsent, c.tones, c.text);
    coded_.push_back(c);
  }
}

std::int64_t planner::signalcount(std::int64_t k) const {
  if (o_.signalslo == o_.signalshi) return o_.signalslo;
  const channel::stream s(o_.seed, channel::domain::file, static_cast<std::uint32_t>(k), 0);
  return s.integer(draw_count, o_.signalslo, o_.signalshi);
}

fileplan planner::plan(std::int64_t k) const {
  fileplan p;
  p.k = k;
  p.name = samplename(o_, k);
  if (o_.clock) {
    const channel::stream s(o_.seed, channel::domain::file, static_cast<std::uint32_t>(k), 0);
    p.clock_ppm = s.uniform(draw_clock, o_.clocklo, o_.clockhi) + 0.0;
  }
  // Random levels have no points: the noise goes by the lowest level then.
  const double point =
      points_.empty() ? o_.snrlo : points_[static_cast<std::size_t>((k - 1) / o_.files)];
  p.noisy = point < 90;
  const std::int64_t n = signalcount(k);
  const auto file = static_cast<std::uint32_t>(k);
  const auto listsize = static_cast<std::int64_t>(coded_.size());
  std::int64_t first = 0;  // the list's place of the file's first signal
  if (listsize > 0) {
    if (o_.signalslo == o_.signalshi) {
      first = (k - 1) * o_.signalslo % listsize;
    } else {
      const channel::stream s(o_.seed, channel::domain::file, file, 0);
      first = s.integer(draw_liststart, 0, listsize - 1);
    }
  }

  // Frequencies: n points uniform in the band less the gaps, sorted, then
  // spread by one gap each, so no two are closer than the gap and every
  // placement that fits is equally likely; a signal keeps its rank.
  const double gap = gapinuse(o_);
  std::vector<double> freq(static_cast<std::size_t>(n));
  if (o_.even) {
    for (std::int64_t s = 0; s < n; ++s)
      freq[s] = n == 1 ? (o_.freqlo + o_.freqhi) / 2
                       : o_.freqlo + static_cast<double>(s) * (o_.freqhi - o_.freqlo) /
                                         static_cast<double>(n - 1);
  } else {
    const double free = std::max(
        0.0, (o_.freqhi - o_.freqlo) - static_cast<double>(std::max<std::int64_t>(n - 1, 0)) * gap);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (std::int64_t s = 0; s < n; ++s) {
      const channel::stream st(o_.seed, channel::domain::signal, file,
                               static_cast<std::uint32_t>(s + 1));
      x[s] = st.uniform(draw_freq, 0.0, free);
    }
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return x[a] < x[b]; });
    for (std::int64_t r = 0; r < n; ++r)
      freq[order[r]] = o_.freqlo + x[order[r]] + static_cast<double>(r) * gap;
  }

  for (std::int64_t s = 0; s < n; ++s) {
    const channel::stream st(o_.seed, channel::domain::signal, file,
                             static_cast<std::uint32_t>(s + 1));
    plannedsignal g;
    if (o_.randommessages) {
      g.message = randommessage(st, draw_message);
      coding::genvesk(msgtext(g.message), 0, g.msgsent, g.tones, g.text);
    } else {
      const auto m = static_cast<std::size_t>((first + s) % listsize);
      g.message = o_.messages[m];
      g.msgsent = coded_[m].msgsent;
      g.tones = coded_[m].tones;
      g.text = coded_[m].text;
    }
    g.freq_hz = freq[s];
    const double dt = o_.dtlo == o_.dthi ? o_.dtlo : st.uniform(draw_dt, o_.dtlo, o_.dthi);
    g.start = std::llround(dt * channel::samplerate);
    // + 0.0: a level or drift given as -0 is planned, and written, as 0.
    g.drift_hz_per_min =
        (o_.driftlo == o_.drifthi ? o_.driftlo : st.uniform(draw_drift, o_.driftlo, o_.drifthi)) +
        0.0;
    g.snr_db =
        (o_.level == levelmode::random ? st.uniform(draw_snr, o_.snrlo, o_.snrhi) : point) + 0.0;
    p.signals.push_back(std::move(g));
  }
  return p;
}

}  // namespace vesk::corpus
