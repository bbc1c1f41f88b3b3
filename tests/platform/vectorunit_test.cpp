#include "platform/vectorunit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace vesk::platform {
namespace {

// The processor's feature flags as the kernel reports them, a source apart
// from the compiler's feature test the choice is made by.
std::set<std::string> cpuflags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;)
      flags.insert(w);
    return flags;
  }
  return {};
}

bool hasall(const std::set<std::string>& flags, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!flags.count(n)) return false;
  return true;
}

// The best unit the processor has is chosen, and the vector routines run the
// build for that unit (a wrong fall-through in the dispatch would run a lesser
// build, still correct but slower, and no result would show it).
TEST(VectorUnit, TheBestTheProcessorRunsIsChosenAndDispatched) {
#if defined(__x86_64__)
  const std::set<std::string> flags = cpuflags();
  if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo flags";
  const bool sse4 = hasall(flags, {"ssse3", "sse4_1", "sse4_2", "pclmulqdq", "aes"});
  const bool avx2 = sse4 && hasall(flags, {"avx", "avx2", "bmi1", "bmi2", "fma", "f16c"});
  const vectorunit want = avx2 ? vectorunit::avx2 : sse4 ? vectorunit::sse4 : vectorunit::baseline;
  EXPECT_EQ(chosenunit(), want);
  const char* name = avx2 ? "AVX2" : sse4 ? "SSE4" : "EMU128";
  EXPECT_EQ(vectortarget(), name);
#else
  GTEST_SKIP() << "the vector units chosen among are x86's";
#endif
}

}  // namespace
}  // namespace vesk::platform
