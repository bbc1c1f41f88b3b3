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

double syncscore(const spectra& s, int w, int k, double driftbins) {
  double sum = 0;
  int used = 0;
  for (int j : syncpositions) {
    const int wj = w + 4 * j;
    if (wj < 0 || wj >= s.nwin) continue;
    // The drift moves the tones by driftbins over the whole signal; the
    // middle of symbol j is (j + 0.5) / 85 of the way.
    const int kj = k + static_cast<int>(std::lround(driftbins * (j + 0.5) / coding::nframe));
    if (kj < s.klo || kj + 2 * (ntones - 1) >= s.klo + s.nbins) continue;
    double others = 0;
    for (int m = 1; m < ntones; ++m)
      others += s.at(wj, kj + 2 * m);
    sum += s.at(wj, kj) - others / (ntones - 1);
    ++used;
  }
  if (used < 8 || s.noise <= 0) return 0;
  // In noise each term has variance noise^2 (1 + 1/8).
  return sum / (s.noise * std::sqrt(used * (1.0 + 1.0 / (ntones - 1))));
}

std::vector<candidate> findcandidates(const spectra& s, const searchparams& p, double minscore,
                                      int most) {
  std::vector<candidate> out;
  if (s.nwin == 0 || most <= 0) return out;
  const double binhz = s.binhz();
  const int wlo = static_cast<int>(std::floor(p.dtlo * samplerate / s.hop));
  const int whi = static_cast<int>(std::ceil(p.dthi * samplerate / s.hop));
  const int klo = static_cast<int>(std::ceil(p.fromhz / binhz));
  const int khi = static_cast<int>(std::floor(p.tohz / binhz));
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
  std::vector<float> score(static_cast<std::size_t>(nd) * nw * nk);
  auto idx = [&](int d, int w, int k) {
    return (static_cast<std::size_t>(d) * nw + static_cast<std::size_t>(w)) * nk +
           static_cast<std::size_t>(k);
  };
  for (int d = 0; d < nd; ++d)
    for (int w = 0; w < nw; ++w)
      for (int k = 0; k < nk; ++k)
        score[idx(d, w, k)] = static_cast<float>(syncscore(s, wlo + w, klo + k, d0 + d));

  // A local maximum over half a symbol and a tone spacing either way and the
  // neighbouring drifts.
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
        if (!peak) continue;
        candidate c;
        c.start = static_cast<std::int64_t>(wlo + w) * s.hop;
        c.freqhz = (klo + k) * binhz;
        c.drifthzpers = (d0 + d) / binperhzpers;
        c.score = v;
        out.push_back(c);
      }
  std::sort(out.begin(), out.end(),
            [](const candidate& a, const candidate& b) { return a.score > b.score; });
  if (static_cast<int>(out.size()) > most) out.resize(static_cast<std::size_t>(most));
  return out;
}

}  // namespace vesk::search::detail
