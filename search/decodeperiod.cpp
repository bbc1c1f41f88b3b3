// decodeperiod: the whole receiver. The short-time spectra give candidates
// where the sync pattern stands out; each candidate is refined on a finer
// grid of start, frequency and drift from the baseband around it, turned into
// soft symbols and decoded. A blind search tries many candidates, and the
// sequential decoder now and then completes on noise, so a decode is kept
// only when the re-encoded message's tones are the strongest ones at enough
// of its symbols (the guard): on noise alone the agreement is about 85 / 9,
// and at the edge of decoding about half the symbols agree.
#include <algorithm>
#include <cmath>

#include "coding/coding.h"
#include "common/require.h"
#include "search/internal.h"

namespace vesk::search {
namespace {

using namespace detail;

// Candidates must stand this far out of the noise (in its standard
// deviations); a signal the decoder can read scores well above 8.
constexpr double minscore = 3.0;

struct hypothesis {
  double freqhz = 0;  // tone 0 at the start
  double drifthzpers = 0;
  std::int64_t n0 = 0;  // baseband sample of the start
  double metric = -INFINITY;
};

// The energy a hypothesis collects: tone 0 at the sync symbols and the
// strongest data tone elsewhere, each against the mean of the other tones.
double collected(const tonepowers& tp) {
  double sum = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    if (!tp.present[j]) continue;
    const auto& p = tp.e[j];
    double total = 0;
    for (double v : p)
      total += v;
    const double sel = coding::isync[j] != 0 ? p[0] : *std::max_element(p.begin() + 1, p.end());
    sum += sel - (total - sel) / (ntones - 1);
  }
  return sum;
}

}  // namespace

std::vector<decoded> decodeperiod(std::span<const float> samples, int minutes,
                                  const searchparams& params) {
  const int nsps = symbolsamples(minutes);
  require("decodeperiod", nsps > 0, "no such period: minutes", minutes);
  require("decodeperiod", static_cast<std::int64_t>(samples.size()) == periodsamples(minutes),
          "not a whole period: samples, minutes", static_cast<long long>(samples.size()), minutes);
  const double spacing = static_cast<double>(samplerate) / nsps;
  const double length = coding::nframe * static_cast<double>(nsps) / samplerate;
  const int minagree = params.minagree == 0 ? defaultminagree : params.minagree;

  const double maxdrift = std::max(std::abs(params.driftlo), std::abs(params.drifthi)) / 60.0;
  const int driftbins = static_cast<int>(std::ceil(maxdrift * length / (spacing / 2))) + 1;
  const spectra s = shorttimespectra(samples, nsps, params.fromhz, params.tohz, driftbins);
  const std::vector<candidate> cands = findcandidates(s, params, minscore, params.candidates);
  std::vector<decoded> out;
  if (cands.empty()) return out;

  const wideband wb = makewideband(samples, nsps);
  alignedbuffer<cfloat> z = alloccomplex(static_cast<std::size_t>(wb.m));
  alignedbuffer<cfloat> y = alloccomplex(static_cast<std::size_t>(wb.m));
  const bool drifting = params.drifthi > params.driftlo;
  // The coarse drift step: one half spacing over the signal.
  const double driftstep = spacing / 2 / length;
  tonepowers tp;

  for (const candidate& c : cands) {
    // A candidate on a signal already decoded is that signal again.
    const bool known = std::any_of(out.begin(), out.end(), [&](const decoded& d) {
      return std::abs(d.freqhz - c.freqhz) < 1.5 * spacing &&
             std::abs(d.dts * samplerate - static_cast<double>(c.start)) < nsps;
    });
    if (known) continue;

    // The coarse grid leaves the start within an eighth of a symbol and the
    // frequency within a quarter spacing; the fine grid steps a sixteenth of
    // a symbol and an eighth of a spacing, a little beyond either way.
    const double fc = extract(wb, c.freqhz + 4 * spacing, z.get());
    const auto n0c =
        static_cast<std::int64_t>(std::llround(static_cast<double>(c.start) / wb.decim));
    hypothesis best;
    for (int q = drifting ? -1 : 0; q <= (drifting ? 1 : 0); ++q) {
      const double r =
          std::clamp(c.drifthzpers + q * driftstep / 2, params.driftlo / 60, params.drifthi / 60);
      for (int df = -3; df <= 3; ++df) {
        const double f = c.freqhz + df * spacing / 8;
        mixdown(wb, z.get(), f + 4 * spacing - fc, r, n0c, y.get());
        for (std::int64_t n0 = n0c - 3; n0 <= n0c + 3; ++n0) {
          powersat(wb, y.get(), n0, tp);
          const double m = collected(tp);
          if (m > best.metric) best = {f, r, n0, m};
        }
      }
    }
    mixdown(wb, z.get(), best.freqhz + 4 * spacing - fc, best.drifthzpers, best.n0, y.get());
    powersat(wb, y.get(), best.n0, tp);

    const demod::decoded dec =
        demod::decode(demod::deinterleave(demod::softbits(tp, tonenoise(tp))), params.maxcyc);
    if (!dec.ok) continue;
    const msgtext& msg = dec.message;

    msgtext msgsent;
    coding::tones tones{};
    int text = 0;
    coding::genvesk(msg, 0, msgsent, tones, text);
    const fit ft = fittones(tp, tones);
    if (params.minagree >= 0 && ft.agree < minagree) continue;

    const double freq = best.freqhz;
    const bool twice = std::any_of(out.begin(), out.end(), [&](const decoded& d) {
      return d.message == msg && std::abs(d.freqhz - freq) < 2 * spacing;
    });
    if (twice) continue;

    decoded d;
    d.freqhz = freq;
    d.dts = static_cast<double>(best.n0 * wb.decim) / samplerate;
    d.drifthzpermin = best.drifthzpers * 60;
    d.message = msg;
    // A symbol's signal-to-noise ratio is a^2 nsps / 4 for a tone of
    // amplitude a in noise of unit variance per sample.
    d.snrdb = ft.ratio > 0 ? 10 * std::log10(4 * ft.ratio / nsps) : -99;
    d.cyclesperbit = dec.cycles_per_bit;
    d.agree = ft.agree;
    d.symbols = static_cast<int>(std::count(tp.present.begin(), tp.present.end(), true));
    d.score = c.score;
    out.push_back(d);
  }
  std::sort(out.begin(), out.end(),
            [](const decoded& a, const decoded& b) { return a.freqhz < b.freqhz; });
  return out;
}

}  // namespace vesk::search
