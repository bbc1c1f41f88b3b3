// vesk score's matching: many signals of one message in one file, each
// decoded once near where it is, then once more (duplicates).
#include <benchmark/benchmark.h>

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
BENCHMARK(BM_MatchOneMessageOneFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
