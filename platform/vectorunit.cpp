#include "platform/vectorunit.h"

namespace vesk::platform {

vectorunit chosenunit() {
  static const vectorunit unit = [] {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool sse4 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
                      __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
                      __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
    if (avx2) return vectorunit::avx2;
    if (sse4) return vectorunit::sse4;
#endif
    return vectorunit::baseline;
  }();
  return unit;
}

}  // namespace vesk::platform
