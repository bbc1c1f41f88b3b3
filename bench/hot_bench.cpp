// Micro-benchmarks of the routines a run spends its time in.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <numbers>
#include <vector>

#include "coding/coding.h"
#include "driver/driver.h"
#include "driver/noise.h"
#include "platform/platform.h"
#include "samples/samples.h"

namespace {

using namespace vesk;

// The floor of a run: the platform's rand called as often as one 2-minute
// file of noise needs (about 1.75 million times), on one thread.
void BM_RandStreamPerFile(benchmark::State& state) {
  for (auto _ : state) {
    unsigned sum = 0;
    for (int i = 0; i < 1750000; ++i)
      sum += static_cast<unsigned>(std::rand());
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RandStreamPerFile)->Unit(benchmark::kMillisecond);

// The same sequence from the program's own stream.
void BM_RandstreamPerFile(benchmark::State& state) {
  driver::randstream r;
  for (auto _ : state) {
    unsigned sum = 0;
    for (int i = 0; i < 1750000; ++i)
      sum += static_cast<unsigned>(r.next());
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RandstreamPerFile)->Unit(benchmark::kMillisecond);

// The generator's outputs for one 2-minute file, from the platform copy.
void BM_AgFillPerFile(benchmark::State& state) {
  platform::agwords s = platform::agstart();
  std::vector<std::int32_t> out(1750000);
  for (auto _ : state) {
    platform::agfill(s, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AgFillPerFile)->Unit(benchmark::kMillisecond);

// A jump of the generator's state: making the jump for a distance, and
// applying a made one.
void BM_AgJumpMake(benchmark::State& state) {
  std::uint64_t d = 1750000;
  for (auto _ : state) {
    platform::agjump j(d++);
    benchmark::DoNotOptimize(&j);
  }
}
BENCHMARK(BM_AgJumpMake)->Unit(benchmark::kMicrosecond);

void BM_AgJumpApply(benchmark::State& state) {
  const platform::agjump j(16384);
  platform::agwords s = platform::agstart();
  for (auto _ : state) {
    s = j(s);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_AgJumpApply)->Unit(benchmark::kMicrosecond);

// Sines of the phases of one signal over a 2-minute period, by each path.
void BM_Sines(benchmark::State& state) {
  const auto path = static_cast<platform::sinepath>(state.range(0));
  if (!platform::runnable(path)) {
    state.SkipWithError("path not runnable here");
    return;
  }
  std::vector<float> x(static_cast<std::size_t>(driver::samplesperfile(2)));
  double phi = 0;
  for (float& v : x) {
    phi += 0.7;
    if (phi > 2 * std::numbers::pi) phi -= 2 * std::numbers::pi;
    v = static_cast<float>(phi);
  }
  std::vector<float> out(x.size());
  for (auto _ : state) {
    platform::sines(path, x, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
  state.SetLabel(path == platform::sinepath::library ? "sinf" : platform::vectortarget());
}
BENCHMARK(BM_Sines)
    ->Arg(static_cast<int>(platform::sinepath::library))
    ->Arg(static_cast<int>(platform::chosensine()))
    ->Unit(benchmark::kMillisecond);

// The noise of one 2-minute period: its pairs drawn and handed out as samples.
void BM_NoisePerFile(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(driver::samplesperfile(2));
  driver::noisesource noise;
  std::vector<driver::noisepair> pairs(n / 2);
  std::vector<float> dat(n);
  for (auto _ : state) {
    noise.drawpairs(pairs);
    driver::handout(pairs, dat);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_NoisePerFile)->Unit(benchmark::kMillisecond);

// The noise of one 2-minute period the way the synthesizer's threads draw it:
// in chunks of 8192 candidate pairs, each from its own jumped state of the
// generator, its pairs accepted and handed out as samples (about 106 chunks).
void BM_NoiseChunksPerFile(benchmark::State& state) {
  constexpr std::size_t chunkpairs = 8192;
  const std::int64_t n = driver::samplesperfile(2);
  const platform::agjump jump(2 * chunkpairs);
  platform::agwords start = platform::agstart();
  std::vector<std::int32_t> values(2 * chunkpairs);
  std::vector<driver::noisepair> pairs(chunkpairs);
  std::vector<float> samples(2 * chunkpairs);
  for (auto _ : state) {
    for (std::int64_t made = 0; made < n;) {
      platform::agwords s = start;
      start = jump(start);
      platform::agfill(s, values);
      const std::size_t accepted = driver::acceptpairs(values, pairs);
      const std::span<float> out = std::span<float>(samples).first(2 * accepted);
      driver::handout(std::span<const driver::noisepair>(pairs).first(accepted), out);
      benchmark::DoNotOptimize(out.data());
      made += static_cast<std::int64_t>(out.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NoiseChunksPerFile)->Unit(benchmark::kMillisecond);

// One signal over a 2-minute period: 85 symbols of 15360 samples.
void BM_AddSignal(benchmark::State& state) {
  std::vector<float> dat(static_cast<std::size_t>(driver::samplesperfile(2)), 0.0f);
  coding::tones tones{};
  for (int j = 0; j < coding::nframe; ++j)
    tones[j] = j % 9;
  for (auto _ : state) {
    driver::addsignal(dat, 1400.0, tones, -28.0f, 15360, false, 0.0f);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 85 * 15360);
}
BENCHMARK(BM_AddSignal)->Unit(benchmark::kMillisecond);

// n signals 10 Hz apart from 1300 Hz, each with its own tone pattern.
std::vector<driver::signalparams> signalgroup(std::size_t n) {
  std::vector<driver::signalparams> group(n);
  for (std::size_t s = 0; s < group.size(); ++s) {
    group[s].f = 1300.0 + 10.0 * static_cast<double>(s);
    for (int j = 0; j < coding::nframe; ++j)
      group[s].i4tones[j] = (j + static_cast<int>(s)) % 9;
  }
  return group;
}

// The phases of signals through a whole 2-minute period without adding them
// (what the synthesizer works out once per run for the block starts): one
// signal by the scalar recurrence, and state.range(0) side by side.
void BM_AdvancePhase(benchmark::State& state) {
  coding::tones tones{};
  for (int j = 0; j < coding::nframe; ++j)
    tones[j] = j % 9;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        driver::advancephase(0, driver::samplesperfile(2), 1400.0, tones, 15360, false, 0.0f, 0.0));
}
BENCHMARK(BM_AdvancePhase)->Unit(benchmark::kMillisecond);

void BM_AdvanceSideBySide(benchmark::State& state) {
  std::vector<float> dat(static_cast<std::size_t>(driver::samplesperfile(2)));
  const std::vector<driver::signalparams> group =
      signalgroup(static_cast<std::size_t>(state.range(0)));
  std::vector<double> phi(group.size());
  for (auto _ : state) {
    driver::addsignals(dat, 0, driver::samplesperfile(2), group, 0.1f, 15360, false, 0.0f, phi,
                       false);
    benchmark::DoNotOptimize(phi.data());
  }
}
BENCHMARK(BM_AdvanceSideBySide)->Arg(1)->Arg(4)->Arg(20)->Unit(benchmark::kMillisecond);

// Twenty signals added over a 2-minute period side by side.
void BM_AddTwentySignals(benchmark::State& state) {
  std::vector<float> dat(static_cast<std::size_t>(driver::samplesperfile(2)));
  const std::vector<driver::signalparams> group = signalgroup(20);
  std::vector<double> phi(group.size());
  for (auto _ : state) {
    driver::addsignals(dat, 0, driver::samplesperfile(2), group, 0.1f, 15360, false, 0.0f, phi);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 20 * 85 * 15360);
}
BENCHMARK(BM_AddTwentySignals)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(driver::samplesperfile(2));
  std::vector<float> dat(n);
  driver::noisesource noise;
  std::vector<driver::noisepair> pairs(n / 2);
  noise.drawpairs(pairs);
  driver::handout(pairs, dat);
  std::vector<std::int16_t> iwave(n);
  for (auto _ : state) {
    samples::convert(dat, iwave);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond);

// A whole 2-minute file of the given number of signals, on the given number of
// threads: 64 signals are one pass over the period, 128 two.
void BM_SynthesizeFile(benchmark::State& state) {
  driver::runparams p;
  p.minutes = 2;
  p.nsps = 15360;
  p.npts = driver::samplesperfile(2);
  p.snr = -28.0f;
  p.nfiles = 1 << 30;
  const int nsigs = static_cast<int>(state.range(1));
  std::vector<driver::signalparams> signals(nsigs);
  for (int s = 0; s < nsigs; ++s) {
    signals[s].f = 1300.0 + s * 200.0 / 19;
    for (int j = 0; j < coding::nframe; ++j)
      signals[s].i4tones[j] = (j + s) % 9;
  }
  driver::noisesource noise;
  driver::synthesizer synth(p, static_cast<int>(state.range(0)), noise);
  std::vector<std::int16_t> iwave(static_cast<std::size_t>(p.npts));
  for (auto _ : state)
    synth.synthesize(signals, iwave);
}
BENCHMARK(BM_SynthesizeFile)
    ->Args({1, 20})
    ->Args({2, 20})
    ->Args({15, 20})
    ->Args({7, 64})
    ->Args({7, 128})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Encode232(benchmark::State& state) {
  coding::msgbytes data{0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x24, 0xA2, 0xCC, 0, 0, 0, 0};
  std::array<std::uint8_t, coding::nsym2> symbols{};
  for (auto _ : state) {
    coding::encode232(data, coding::nsym2, symbols);
    benchmark::DoNotOptimize(symbols.data());
  }
}
BENCHMARK(BM_Encode232);

// A hard case for the sequential decoder: eight neighbouring symbols of the
// code word inverted, which costs it 33087 cycles.
void BM_Fano232HardCase(benchmark::State& state) {
  coding::msgbytes data{0x04, 0x20, 0xC4, 0x14, 0x61, 0xC8, 0x24, 0xA2, 0xCC, 0, 0, 0, 0};
  std::array<std::uint8_t, coding::nsym2> bits{};
  coding::encode232(data, coding::nsym2, bits);
  std::array<std::uint8_t, coding::nsym2> soft{};
  for (int i = 0; i < coding::nsym2; ++i)
    soft[i] = bits[i] ? 138 : 118;
  for (int i = 100; i <= 107; ++i)
    soft[i] = static_cast<std::uint8_t>(256 - soft[i]);
  const coding::metrictable& mettab = coding::mettab();
  coding::msgbytes out{};
  int ncycles = 0, metric = 0, ierr = 0;
  for (auto _ : state) {
    coding::fano232(soft, coding::nencoded, mettab, 17, 1000, out, ncycles, metric, ierr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cycles"] = ncycles;
}
BENCHMARK(BM_Fano232HardCase)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
