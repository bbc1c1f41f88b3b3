// makewideband, extract and samplesof: one transform of the whole period, from which the
// few hundred bins around any candidate return, by a small inverse transform,
// as a baseband signal of 16 samples per symbol. The band is cut with the
// bins themselves, so neighbouring signals outside it are gone entirely, and
// the hypothesis's frequency can then be set to any fraction of a spacing by
// turning the baseband's phase. After a subtraction the samples come back
// from the bins by the inverse transform.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "search/internal.h"

namespace vesk::search::detail {
namespace {

bool smooth(int n) {
  for (int f : {2, 3, 5})
    while (n % f == 0)
      n /= f;
  return n == 1;
}

}  // namespace

wideband makewideband(std::span<const float> x, int nsps) {
  wideband wb;
  wb.nsps = nsps;
  wb.decim = nsps / perbaseband;
  const auto n = static_cast<std::int64_t>(x.size());
  wb.nvalid = n / wb.decim;
  int m = static_cast<int>((n + wb.decim - 1) / wb.decim);
  while (!smooth(m))
    ++m;
  wb.m = m;
  wb.nfft = std::int64_t{wb.decim} * m;
  wb.bins = fft::allocate<cfloat>(static_cast<std::size_t>(wb.nfft / 2 + 1));
  auto* in = reinterpret_cast<float*>(wb.bins.get());
  std::copy(x.begin(), x.end(), in);
  std::fill(in + n, in + 2 * (wb.nfft / 2 + 1), 0.0f);
  fft::plan<float>(fft::kind::realinplace, static_cast<int>(wb.nfft))(wb.bins.get());
  return wb;
}

double extract(const wideband& wb, double centre_hz, double shift, cfloat* z) {
  const auto c = static_cast<std::int64_t>(std::llround(centre_hz / wb.binhz()));
  const std::int64_t top = wb.nfft / 2;
  // A delay of `shift` samples turns bin i of the band by 2 pi i shift / nfft
  // (the common turn of bin c changes no power).
  const double turn = 2 * std::numbers::pi * shift / static_cast<double>(wb.nfft);
  for (int i = -wb.m / 2; i < wb.m - wb.m / 2; ++i) {
    const std::int64_t b = c + i;
    cfloat v = b >= 0 && b <= top ? wb.bins[static_cast<std::size_t>(b)] : cfloat{};
    if (shift != 0)
      v *= cfloat(static_cast<float>(std::cos(turn * i)), static_cast<float>(std::sin(turn * i)));
    z[(i + wb.m) % wb.m] = v;
  }
  fft::plan<float>(fft::kind::inverse, wb.m)(z);
  return static_cast<double>(c) * wb.binhz();
}

rebuilt samplesof(const wideband& wb, std::size_t n) {
  rebuilt out;
  out.buffer = fft::allocate<cfloat>(static_cast<std::size_t>(wb.nfft / 2 + 1));
  std::copy_n(wb.bins.get(), wb.nfft / 2 + 1, out.buffer.get());
  fft::plan<float>(fft::kind::realinverse, static_cast<int>(wb.nfft))(out.buffer.get());
  auto* x = reinterpret_cast<float*>(out.buffer.get());
  out.n = std::min(n, static_cast<std::size_t>(wb.nfft));
  const auto scale = static_cast<float>(1.0 / static_cast<double>(wb.nfft));
  for (std::size_t i = 0; i < out.n; ++i)
    x[i] *= scale;
  return out;
}

}  // namespace vesk::search::detail
