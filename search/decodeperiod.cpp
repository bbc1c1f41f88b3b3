// decodeperiod: the whole receiver. The short-time spectra give candidates
// where the sync pattern stands out; each candidate is refined on a finer
// grid of start, frequency and drift from the baseband around it, turned into
// soft symbols and decoded. A blind search tries many candidates, and the
// sequential decoder now and then completes on noise, so a decode is kept
// only when the re-encoded message's tones are the strongest ones at enough
// of its symbols (the guard, see defaultminagree): at noise the tones of a
// wrong message agree at a dozen symbols, a signal at the edge of decoding
// at more than half of them.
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

}  // namespace

std::vector<decoded> decodeperiod(std::span<const float> samples, int minutes,
                                  const searchparams& params) {
  const int nsps = symbolsamples(minutes);
  require("decodeperiod", nsps > 0, "no such period: minutes", minutes);
  require("decodeperiod", static_cast<std::int64_t>(samples.size()) == periodsamples(minutes),
          "not a whole period: samples, minutes", static_cast<long long>(samples.size()), minutes);
  const double spacing = static_cast<double>(samplerate) / nsps;
  const double length = coding::nframe * static_cast<double>(nsps) / samplerate;  // s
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
  tonepowers tp;

  for (const candidate& c : cands) {
    // A candidate on a signal already decoded is that signal again.
    const bool known = std::any_of(out.begin(), out.end(), [&](const decoded& d) {
      return std::abs(d.freqhz - c.freqhz) < 1.5 * spacing &&
             std::abs(d.dts * samplerate - static_cast<double>(c.start)) < nsps;
    });
    if (known) continue;

    const hypothesis best = refine(wb, c, params, z.get(), y.get(), tp);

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
    d.dts = static_cast<double>(best.start) / samplerate;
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
