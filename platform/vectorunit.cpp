#include "platform/vectorunit.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vesk::platform {

vectorunit chosenunit() {
  static const vectorunit unit = [] {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return vectorunit::baseline;
    const unsigned c1 = c;
    const bool sse4 = (c1 & bit_SSSE3) && (c1 & bit_SSE4_1) && (c1 & bit_SSE4_2) &&
                      (c1 & bit_PCLMUL) && (c1 & bit_AES);
    if (!sse4) return vectorunit::baseline;
    // The AVX registers are usable only when the operating system saves them
    // (XCR0 bits 1 and 2, readable once it has enabled XSAVE).
    bool avxstate = false;
    if (c1 & bit_OSXSAVE) {
      unsigned lo = 0, hi = 0;
      __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
      avxstate = (lo & 6u) == 6u;
    }
    unsigned b7 = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) b7 = b;
    const bool avx2 = avxstate && (c1 & bit_AVX) && (c1 & bit_FMA) && (c1 & bit_F16C) &&
                      (b7 & bit_AVX2) && (b7 & bit_BMI) && (b7 & bit_BMI2);
    return avx2 ? vectorunit::avx2 : vectorunit::sse4;
#else
    return vectorunit::baseline;
#endif
  }();
  return unit;
}

}  // namespace vesk::platform
