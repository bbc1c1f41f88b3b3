// Micro-benchmarks of vesk make: where one corpus file's time goes. The noise
// of a 2-minute file (Philox and Box-Muller, one thread) against the cost of
// converting and writing the file, and one signal through each kind of
// channel.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/audio.h"
#include "channel/channel.h"
#include "corpus/corpus.h"
#include "samples/samples.h"

namespace {

using namespace vesk;

const std::int64_t npts = coding::samplesperfile(2);

// The noise of one 2-minute file: 1368000 normal values.
void BM_SeededNoisePerFile(benchmark::State& state) {
  std::vector<float> dat(static_cast<std::size_t>(npts));
  std::uint32_t file = 1;
  for (auto _ : state) {
    channel::fillnoise(dat, 1, file++);
    benchmark::DoNotOptimize(dat.data());
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(npts), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SeededNoisePerFile)->Unit(benchmark::kMillisecond);

// Converting one 2-minute period to 16-bit samples and writing it as WAV into
// a tmpfs (/dev/shm, or the temporary folder when there is none).
void BM_ConvertAndWritePerFile(benchmark::State& state) {
  std::vector<float> dat(static_cast<std::size_t>(npts));
  channel::fillnoise(dat, 1, 1);
  std::vector<std::int16_t> iwave(dat.size());
  const std::filesystem::path dir = std::filesystem::is_directory("/dev/shm")
                                        ? "/dev/shm"
                                        : std::filesystem::temp_directory_path();
  const std::string path = (dir / ("vesk-bench-" + std::to_string(getpid()) + ".wav")).string();
  for (auto _ : state) {
    for (std::size_t i = 0; i < dat.size(); ++i)
      iwave[i] = samples::tosample(dat[i]);
    audio::writefile(path, iwave, audio::format::wav);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_ConvertAndWritePerFile)->Unit(benchmark::kMillisecond);

// One 2-minute signal through a channel: 0 awgn, 1 moderate, 2 flutter, 3
// moderate with drift.
void BM_SignalPerChannel(benchmark::State& state) {
  std::vector<float> dat(static_cast<std::size_t>(npts));
  const char* names[] = {"awgn", "moderate", "flutter", "moderate"};
  const channel::model m = *channel::preset(names[state.range(0)]);
  channel::signal s;
  s.freq_hz = 1400;
  s.start = 12000;
  s.snr_db = -20;
  s.nsps = 15360;
  s.drift_hz_per_min = state.range(0) == 3 ? 1.5 : 0;
  for (int j = 0; j < 85; ++j)
    s.tones[j] = j % 9;
  std::uint32_t n = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(channel::addsignal(dat, s, m, 1, 1, n++));
}
BENCHMARK(BM_SignalPerChannel)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One whole corpus file as the benchmark corpus makes them: 10 signals at
// random levels through moderate fading, noise, conversion (not written).
void BM_CorpusFile(benchmark::State& state) {
  corpus::options o;
  o.randommessages = true;
  o.files = 1000;
  o.signalslo = o.signalshi = 10;
  o.level = corpus::levelmode::random;
  o.snrlo = -30;
  o.snrhi = -10;
  o.channel = *channel::preset("moderate");
  const corpus::planner p(o);
  corpus::workspace ws;
  std::int64_t k = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(corpus::makefile(o, p.plan(k++), ws));
}
BENCHMARK(BM_CorpusFile)->Unit(benchmark::kMillisecond);

// The planner of a 200 million-file corpus with a message list and a drawn
// signal count, and the plan of its last file: what making one file of it
// costs before the file itself.
void BM_PlanOneFileOfALargeCorpus(benchmark::State& state) {
  corpus::options o;
  o.messages = {"CQ K1ABC FN42", "K1ABC W9XYZ EN37", "W9XYZ K1ABC -11"};
  o.files = 200000000;
  o.signalslo = 1;
  o.signalshi = 3;
  for (auto _ : state) {
    const corpus::planner p(o);
    benchmark::DoNotOptimize(p.plan(o.files));
  }
}
BENCHMARK(BM_PlanOneFileOfALargeCorpus)->Unit(benchmark::kMicrosecond);

}  // namespace
