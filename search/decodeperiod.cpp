// decodeperiod: the whole receiver. The short-time spectra give candidates
// where the sync pattern stands out; each candidate is refined on a finer
// grid of start, frequency and drift from the baseband around it, turned into
// soft symbols and decoded. A blind search tries many candidates, and the
// sequential decoder now and then completes on noise, so a decode is kept
// only when the re-encoded message's tones are the strongest ones at enough
// of its symbols (the guard, see defaultminagree): at noise the tones of a
// wrong message agree at a dozen symbols, a signal at the edge of decoding
// at more than half of them. With more than one pass, each decode of a pass
// is then subtracted from the period and the search runs again on what is
// left, where a weak signal that a strong one covered, or pushed down the
// list of candidates, now stands out.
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

// A decode with what its subtraction needs.
struct found {
  decoded d;
  hypothesis h;
  coding::tones tones{};
  double noise = 0;  // tonenoise at the hypothesis
};

// One search of the period: the candidates of s tried in order, each decode
// that passes the guard and is not already in `out` (from this pass or an
// earlier one) added to it and to the returned list. A candidate where one
// failed before (in `failed`, which gets this pass's failures) is tried
// again only if a signal subtracted since (in `last`) reaches it: far from
// those the samples are as they were, and so is the decoder's answer.
std::vector<found> onepass(const spectra& s, const wideband& wb, const searchparams& params,
                           int minutes, const std::vector<found>& last,
                           std::vector<candidate>& failed, std::vector<decoded>& out) {
  const int nsps = coding::samplespersymbol(minutes).value_or(0);
  const double spacing = static_cast<double>(samplerate) / nsps;
  const double length = coding::nframe * static_cast<double>(nsps) / samplerate;  // s
  const int minagree = params.minagree == 0 ? defaultminagree : params.minagree;
  std::vector<found> now;
  const std::vector<candidate> cands = findcandidates(s, params, minscore, params.candidates);
  if (cands.empty()) return now;
  const std::size_t before = failed.size();
  auto repeated = [&](const candidate& c) {
    const bool tried =
        std::any_of(failed.begin(), failed.begin() + before, [&](const candidate& f) {
          return std::abs(f.freq_hz - c.freq_hz) < spacing &&
                 std::abs(f.start - c.start) < nsps / 2 &&
                 std::abs(f.drift_hz_per_s - c.drift_hz_per_s) * length < spacing / 2;
        });
    // Two signals share tones when their tone 0s are within nine spacings
    // (a tenth for a small drift apart).
    const bool touched = std::any_of(last.begin(), last.end(), [&](const found& f) {
      return std::abs(f.d.freq_hz - c.freq_hz) < 10 * spacing;
    });
    return tried && !touched;
  };

  fft::buffer<cfloat> z = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  fft::buffer<cfloat> y = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
  tonepowers tp;

  for (const candidate& c : cands) {
    // A candidate on a signal decoded in this pass is that signal again (one
    // decoded earlier is gone from the samples).
    const bool known = std::any_of(now.begin(), now.end(), [&](const found& f) {
      return std::abs(f.d.freq_hz - c.freq_hz) < 1.5 * spacing &&
             std::abs(static_cast<double>(f.h.start - c.start)) < nsps;
    });
    if (known || repeated(c)) continue;

    const hypothesis best = refine(wb, c, params, z.get(), y.get(), tp);

    const double noise = tonenoise(tp);
    const demod::decoded dec =
        demod::decode(demod::deinterleave(demod::fadingsoftbits(tp, noise)), params.maxcyc);
    if (!dec.ok) {
      failed.push_back(c);
      continue;
    }
    const msgtext& msg = dec.message;

    msgtext msgsent;
    coding::tones tones{};
    int text = 0;
    coding::genvesk(msg, 0, msgsent, tones, text);
    const fit ft = fittones(tp, tones);
    if (params.minagree >= 0 && ft.agree < minagree) {
      failed.push_back(c);
      continue;
    }

    const double freq = best.freq_hz;
    const bool twice = std::any_of(out.begin(), out.end(), [&](const decoded& d) {
      return d.message == msg && std::abs(d.freq_hz - freq) < 2 * spacing;
    });
    if (twice) continue;

    decoded d;
    d.freq_hz = freq;
    // refine's start is where its symbols' baseband samples collect the most,
    // and each such sample stands for the stretch of decim samples around it:
    // the signal's first sample lies half a baseband sample before.
    d.dt_s = (static_cast<double>(best.start) - wb.decim / 2.0) / samplerate;
    d.drift_hz_per_min = best.drift_hz_per_s * 60;
    d.message = msg;
    // A symbol's signal-to-noise ratio is a^2 nsps / 4 for a tone of
    // amplitude a in noise of unit variance per sample.
    d.snr_db = ft.ratio > 0 ? 10 * std::log10(4 * ft.ratio / nsps) : -99;
    d.cycles_per_bit = dec.cycles_per_bit;
    d.agree = ft.agree;
    d.symbols = static_cast<int>(std::count(tp.present.begin(), tp.present.end(), true));
    d.score = c.score;
    out.push_back(d);
    now.push_back({d, best, tones, noise});
  }
  return now;
}

}  // namespace

std::vector<decoded> decodeperiod(std::span<const float> samples, int minutes,
                                  const searchparams& asked) {
  const int nsps = coding::samplespersymbol(minutes).value_or(0);
  require("decodeperiod", nsps > 0, "no such period: minutes", minutes);
  require("decodeperiod",
          static_cast<std::int64_t>(samples.size()) == coding::samplesperfile(minutes),
          "not a whole period: samples, minutes", static_cast<long long>(samples.size()), minutes);
  searchparams params = asked;
  const double most = maxdrift(minutes);
  params.driftlo = std::clamp(asked.driftlo, -most, most);
  params.drifthi = std::clamp(asked.drifthi, params.driftlo, most);
  const double spacing = static_cast<double>(samplerate) / nsps;
  const double length = coding::nframe * static_cast<double>(nsps) / samplerate;  // s
  const double maxdrift = std::max(std::abs(params.driftlo), std::abs(params.drifthi)) / 60.0;
  const int driftbins = static_cast<int>(std::ceil(maxdrift * length / (spacing / 2))) + 1;

  std::vector<decoded> out;
  wideband wb = makewideband(samples, nsps);
  std::vector<found> last;
  std::vector<candidate> failed;
  for (int pass = 1; pass <= std::max(1, params.passes); ++pass) {
    const spectra s = pass == 1
                          ? shorttimespectra(samples, nsps, params.freqlo, params.freqhi, driftbins)
                          : shorttimespectra(samplesof(wb, samples.size()).samples(), nsps,
                                             params.freqlo, params.freqhi, driftbins);
    last = onepass(s, wb, params, minutes, last, failed, out);
    if (last.empty() || pass == params.passes) break;
    fft::buffer<cfloat> z = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
    fft::buffer<cfloat> y = fft::allocate<cfloat>(static_cast<std::size_t>(wb.m));
    for (const found& f : last)
      subtract(wb, f.h, f.tones, f.noise, z.get(), y.get());
  }
  std::sort(out.begin(), out.end(),
            [](const decoded& a, const decoded& b) { return a.freq_hz < b.freq_hz; });
  return out;
}

}  // namespace vesk::search
