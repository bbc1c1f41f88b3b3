// The ideal receiver's routines on one 2-minute transmission: the tone
// energies without and with drift, the soft values, and the decoder near
// the threshold and on noise for several cycle limits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "coding/coding.h"
#include "demod/demod.h"

namespace {

using namespace vesk;

constexpr int nsps = 15360;

// A 2-minute period: Gaussian noise (unit variance) and one transmission
// at `snr` dB from sample 12000 at 1400 Hz.
std::vector<float> period(double snr, demod::placement& p) {
  p = {12000, 1400.0, 0.0, nsps};
  std::vector<float> x(1368000);
  std::mt19937_64 r(1);
  std::normal_distribution<double> g;
  for (float& v : x)
    v = static_cast<float>(g(r));
  msgtext sent;
  coding::tones t{};
  int text = 0;
  coding::genvesk(msgtext("CQ K1ABC FN42"), 0, sent, t, text);
  const double a = std::pow(10.0, snr / 20);
  double phi = 0;
  for (int j = 0; j < coding::nframe; ++j)
    for (int m = 0; m < nsps; ++m) {
      phi += 2 * std::numbers::pi * (1400.0 + t[j] * 12000.0 / nsps) / 12000;
      x[static_cast<std::size_t>(12000 + j * nsps + m)] += static_cast<float>(a * std::sin(phi));
    }
  return x;
}

void BM_Energies(benchmark::State& state) {
  demod::placement p;
  const std::vector<float> x = period(-25, p);
  p.drift_hz_per_min = static_cast<double>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(demod::energies(x, p));
}
BENCHMARK(BM_Energies)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SoftBits(benchmark::State& state) {
  demod::placement p;
  const std::vector<float> x = period(-25, p);
  const demod::toneenergies te = demod::energies(x, p);
  for (auto _ : state)
    benchmark::DoNotOptimize(demod::softbits(te, nsps));
}
BENCHMARK(BM_SoftBits)->Unit(benchmark::kMicrosecond);

void BM_FadingSoftBits(benchmark::State& state) {
  demod::placement p;
  const std::vector<float> x = period(-25, p);
  const demod::toneenergies te = demod::energies(x, p);
  for (auto _ : state)
    benchmark::DoNotOptimize(demod::fadingsoftbits(te, nsps));
}
BENCHMARK(BM_FadingSoftBits)->Unit(benchmark::kMicrosecond);

// decode9 on the soft values of a transmission at the given level (-31 dB:
// near the 50 % point; -60 dB: noise, which takes the whole budget) with
// the cycle limit maxcyc.
void BM_Decode(benchmark::State& state) {
  demod::placement p;
  const std::vector<float> x = period(static_cast<double>(state.range(0)), p);
  const auto soft = demod::deinterleave(demod::softbits(demod::energies(x, p), nsps));
  const int maxcyc = static_cast<int>(state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(demod::decode(soft, maxcyc));
}
BENCHMARK(BM_Decode)
    ->ArgsProduct({{-25, -31, -60}, {100, 1000, 10000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
