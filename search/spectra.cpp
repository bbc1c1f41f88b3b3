// shorttimespectra: the coarse picture the search starts from. Windows of one
// symbol match a symbol's length, zero padding to two symbols puts a bin on
// every half tone spacing, and a hop of a quarter symbol keeps any start
// within an eighth of a symbol of a window, so a signal anywhere loses little
// of its sync energy to the grid. These are not spectrum::stft's (Hann
// windows a fixed length apart, in double): a rectangular window a symbol
// long holds all of a symbol's energy in its bin, and the sync scores and
// their thresholds were measured on these.
#include <algorithm>
#include <cmath>

#include "search/internal.h"

namespace vesk::search::detail {

spectra shorttimespectra(std::span<const float> x, int nsps, double freqlo, double freqhi,
                         int extrabins) {
  spectra s;
  s.nsps = nsps;
  s.hop = nsps / 4;
  const auto n = static_cast<std::int64_t>(x.size());
  s.nwin = n < nsps ? 0 : static_cast<int>((n - nsps) / s.hop + 1);
  const int nfft = 2 * nsps;
  const double binhz = s.binhz();
  s.klo = std::max(0, static_cast<int>(std::floor(freqlo / binhz)) - extrabins);
  const int khi =
      std::min(nsps, static_cast<int>(std::ceil(freqhi / binhz)) + 2 * (ntones - 1) + extrabins);
  s.nbins = std::max(0, khi - s.klo + 1);
  s.p.assign(static_cast<std::size_t>(s.nwin) * static_cast<std::size_t>(s.nbins), 0.0f);
  if (s.nbins == 0) return s;

  fft::buffer<float> in = fft::allocate<float>(static_cast<std::size_t>(nfft));
  fft::buffer<cfloat> out = fft::allocate<cfloat>(static_cast<std::size_t>(nsps + 1));
  std::fill(in.get() + nsps, in.get() + nfft, 0.0f);
  const fft::plan<float> transform(fft::kind::real, nfft);
  for (int w = 0; w < s.nwin; ++w) {
    std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(w) * s.hop, nsps, in.get());
    transform(in.get(), out.get());
    float* row = s.p.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(s.nbins);
    for (int k = 0; k < s.nbins; ++k)
      row[k] = std::norm(out[s.klo + k]);
  }

  // A bin of noise has exponentially distributed power, whose median is ln 2
  // of its mean; the signals hold too few bins to move the median far.
  if (!s.p.empty()) {
    std::vector<float> copy = s.p;
    auto mid = copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2);
    std::nth_element(copy.begin(), mid, copy.end());
    s.noise = static_cast<float>(*mid / std::log(2.0));
    s.clip = std::max(20 * s.noise, 1e-3f * *std::max_element(s.p.begin(), s.p.end()));
  }
  return s;
}

}  // namespace vesk::search::detail
