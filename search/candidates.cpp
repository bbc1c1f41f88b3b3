// syncscore and findcandidates: where in time, frequency and drift the sync
// pattern stands out of the noise.
#include <algorithm>
#include <cmath>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

constexpr std::array<int, 16> syncpositions = [] {
  std::array<int, 16> t{};
  int n = 0;
  for (int j = 0; j < coding::nframe; ++j)
    if (coding::isync[j] != 0) t[n++] = j;
  return t;
}();
static_assert(syncpositions[0] == 0 && syncpositions[15] == 84);

}  // namespace

namespace {

// The drift's move of tone 0 at each sync symbol, bins: driftbins over the
// whole signal, the middle of symbol j (j + 0.5) / 85 of the way.
std::array<int, 16> driftoffsets(double driftbins) {
  std::array<int, 16> off{};
  for (std::size_t i = 0; i < syncpositions.size(); ++i)
    off[i] = static_cast<int>(std::lround(driftbins * (syncpositions[i] + 0.5) / coding::nframe));
  return off;
}

// The full and the clipped sync score at once.
std::pair<double, double> syncscores(const spectra& s, int w, int k,
                                     const std::array<int, 16>& off) {
  double sum = 0, sumclipped = 0;
  int used = 0;
  for (std::size_t i = 0; i < syncpositions.size(); ++i) {
    const int wj = w + 4 * syncpositions[i];
    if (wj < 0 || wj >= s.nwin) continue;
    const int kj = k + off[i];
    if (kj < s.klo || kj + 2 * (ntones - 1) >= s.klo + s.nbins) continue;
    double others = 0, othersclipped = 0;
    for (int m = 1; m < ntones; ++m) {
      const double v = s.at(wj, kj + 2 * m);
      others += v;
      othersclipped += std::min<double>(v, s.clip);
    }
    const double v = s.at(wj, kj);
    sum += v - others / (ntones - 1);
    sumclipped += std::min<double>(v, s.clip) - othersclipped / (ntones - 1);
    ++used;
  }
  if (used < 8 || s.noise <= 0) return {0, 0};
  // In noise each term has variance noise^2 (1 + 1/8).
  const double sd = s.noise * std::sqrt(used * (1.0 + 1.0 / (ntones - 1)));
  return {sum / sd, sumclipped / sd};
}

}  // namespace

double syncscore(const spectra& s, int w, int k, double driftbins, bool clipped) {
  const auto [full, limited] = syncscores(s, w, k, driftoffsets(driftbins));
  return clipped ? limited : full;
}

std::vector<candidate> findcandidates(const spectra& s, const searchparams& p, double minscore,
                                      int most) {
  std::vector<candidate> out;
  if (s.nwin == 0 || most <= 0) return out;
  const double binhz = s.binhz();
  const int wlo = static_cast<int>(std::floor(p.dtlo * samplerate / s.hop));
  const int whi = static_cast<int>(std::ceil(p.dthi * samplerate / s.hop));
  const int klo = static_cast<int>(std::ceil(p.freqlo / binhz));
  const int khi = static_cast<int>(std::floor(p.freqhi / binhz));
  if (whi < wlo || khi < klo) return out;

  // Drift steps of one bin (half a tone spacing) over the signal's length.
  const double length = coding::nframe * static_cast<double>(s.nsps) / samplerate;  // s
  const double binperhzpers = length / binhz;
  const int dlo = static_cast<int>(std::ceil(p.driftlo / 60.0 * binperhzpers - 1e-9));
  const int dhi = static_cast<int>(std::floor(p.drifthi / 60.0 * binperhzpers + 1e-9));
  const int nd = std::max(1, dhi - dlo + 1);
  const double d0 = dhi < dlo ? p.driftlo / 60.0 * binperhzpers : dlo;

  const int nw = whi - wlo + 1;
  const int nk = khi - klo + 1;
  auto idx = [&](int d, int w, int k) {
    return (static_cast<std::size_t>(d) * nw + static_cast<std::size_t>(w)) * nk +
           static_cast<std::size_t>(k);
  };
  std::vector<float> full(static_cast<std::size_t>(nd) * nw * nk);
  std::vector<float> clipped(full.size());
  for (int d = 0; d < nd; ++d) {
    const std::array<int, 16> off = driftoffsets(d0 + d);
    for (int w = 0; w < nw; ++w)
      for (int k = 0; k < nk; ++k) {
        const auto [f, c] = syncscores(s, wlo + w, klo + k, off);
        full[idx(d, w, k)] = static_cast<float>(f);
        clipped[idx(d, w, k)] = static_cast<float>(c);
      }
  }

  struct cell {
    int d, w, k;
    float v;
  };
  // The local maxima of a score over half a symbol and a tone spacing either
  // way and the neighbouring drifts, strongest first.
  auto peaks = [&](const std::vector<float>& score) {
    std::vector<cell> found;
    for (int d = 0; d < nd; ++d)
      for (int w = 0; w < nw; ++w)
        for (int k = 0; k < nk; ++k) {
          const float v = score[idx(d, w, k)];
          if (v < minscore) continue;
          bool peak = true;
          for (int dd = std::max(0, d - 1); peak && dd <= std::min(nd - 1, d + 1); ++dd)
            for (int ww = std::max(0, w - 2); peak && ww <= std::min(nw - 1, w + 2); ++ww)
              for (int kk = std::max(0, k - 2); kk <= std::min(nk - 1, k + 2); ++kk) {
                const float u = score[idx(dd, ww, kk)];
                // Ties go to the earliest, so a flat top gives one peak.
                if (u > v || (u == v && idx(dd, ww, kk) < idx(d, w, k))) {
                  peak = false;
                  break;
                }
              }
          if (peak) found.push_back({d, w, k, v});
        }
    std::sort(found.begin(), found.end(), [](const cell& a, const cell& b) { return a.v > b.v; });
    return found;
  };
  const std::vector<cell> strong = peaks(full);
  std::vector<cell> weak = peaks(clipped);
  const std::vector<cell>& weakc = weak;
  // Clipped, a strong signal's score is flat over its neighbours; its place
  // is where the full score peaks near it.
  for (cell& c : weak) {
    cell at = c;
    float best = -INFINITY;
    for (int ww = std::max(0, c.w - 2); ww <= std::min(nw - 1, c.w + 2); ++ww)
      for (int kk = std::max(0, c.k - 2); kk <= std::min(nk - 1, c.k + 2); ++kk)
        if (full[idx(c.d, ww, kk)] > best) {
          best = full[idx(c.d, ww, kk)];
          at.w = ww;
          at.k = kk;
        }
    c = at;
  }

  // The two lists in turn: the full score finds the strongest signals
  // wherever they are, also in periods with hardly any noise, where the
  // clipped score sees little but the strong signals' leakage; the clipped
  // one finds weak signals among strong ones.
  std::vector<cell> chosen;
  for (std::size_t i = 0; static_cast<int>(chosen.size()) < most; ++i) {
    if (i >= strong.size() && i >= weak.size()) break;
    for (const std::vector<cell>* list : {&strong, &weakc}) {
      if (i >= list->size() || static_cast<int>(chosen.size()) >= most) continue;
      const cell& c = (*list)[i];
      const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const cell& o) {
        return std::abs(o.d - c.d) <= 1 && std::abs(o.w - c.w) <= 2 && std::abs(o.k - c.k) <= 2;
      });
      if (!near) chosen.push_back(c);
    }
  }
  for (const cell& c : chosen) {
    candidate x;
    x.start = static_cast<std::int64_t>(wlo + c.w) * s.hop;
    x.freq_hz = (klo + c.k) * binhz;
    x.drift_hz_per_s = (d0 + c.d) / binperhzpers;
    x.score = full[idx(c.d, c.w, c.k)];
    out.push_back(x);
  }
  return out;
}

}  // namespace vesk::search::detail
