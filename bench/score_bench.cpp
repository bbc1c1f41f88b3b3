// vesk score's matching: a large corpus of files of a few dozen signals, and
// many signals of one message in one file, each decoded once near where it
// is, then once more (duplicates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "score/score.h"

namespace {

using namespace vesk;

void BM_MatchOneMessageOneFile(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 r(1);
  std::uniform_real_distribution<double> f(1200, 1600), t(0, 3), jitter(-1, 1);
  std::vector<corpus::truthrow> truth(n);
  for (corpus::truthrow& s : truth) {
    s.file = "000000_0000.wav";
    s.msgsent = "CQ K1ABC FN42";
    s.freq_hz = f(r);
    s.dt_s = t(r);
  }
  std::vector<score::decode> decodes;
  for (int pass = 0; pass < 2; ++pass)
    for (const corpus::truthrow& s : truth)
      decodes.push_back({s.file, s.freq_hz + jitter(r), s.dt_s + 0.1 * jitter(r), s.msgsent, 0});
  const std::set<std::string> files = {"000000_0000.wav"};
  for (auto _ : state)
    benchmark::DoNotOptimize(score::match(truth, decodes, files, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(decodes.size()));
}
// Thousands of signals of one message within 400 Hz give every decode
// hundreds of candidates and the assignment one connected group of them all:
// the hardest case, not a real band.
BENCHMARK(BM_MatchOneMessageOneFile)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// range(0) files of 30 signals each, their messages drawn from 40, over
// 2500 Hz: nine in ten decoded near where they are, one in ten of those
// twice, and one false decode in each file.
void BM_MatchLargeCorpus(benchmark::State& state) {
  const auto nfiles = static_cast<int>(state.range(0));
  std::mt19937 r(2);
  std::uniform_real_distribution<double> f(200, 2700), t(-1, 3), jitter(-1, 1), u(0, 1);
  std::uniform_int_distribution<int> pick(0, 39);
  std::vector<corpus::truthrow> truth;
  std::vector<score::decode> decodes;
  std::set<std::string> files;
  for (int k = 0; k < nfiles; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "%06d_0000.wav", k);
    files.insert(name);
    for (int i = 0; i < 30; ++i) {
      corpus::truthrow s;
      s.file = name;
      s.msgsent = "CQ K" + std::to_string(pick(r)) + "ABC FN42";
      s.freq_hz = f(r);
      s.dt_s = t(r);
      truth.push_back(s);
      if (u(r) < 0.9)
        decodes.push_back({s.file, s.freq_hz + jitter(r), s.dt_s + 0.1 * jitter(r), s.msgsent, 0});
      if (u(r) < 0.09)
        decodes.push_back({s.file, s.freq_hz + jitter(r), s.dt_s + 0.1 * jitter(r), s.msgsent, 0});
    }
    decodes.push_back({name, f(r), t(r), "CQ NOBODY", 0});
  }
  std::shuffle(decodes.begin(), decodes.end(), r);
  for (auto _ : state)
    benchmark::DoNotOptimize(score::match(truth, decodes, files, {}));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(decodes.size()));
}
BENCHMARK(BM_MatchLargeCorpus)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
