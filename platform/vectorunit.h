// The instruction sets the vector routines are built for, and the choice among
// them for the processor this process runs on.
//
// Each vector routine is compiled by Highway once for AVX2, once for SSE4 and
// once for the baseline the compiler targets without flags. The choice is made
// here, from the processor's own feature flags, rather than by Highway's
// run-time library: that library measures its timer when it is loaded, which
// costs every run of either program several milliseconds before main.
//
// Include this header before any Highway header in a file built by
// foreach_target, and platform/vectordispatch.h after them; call a routine
// by VESK_DISPATCH(name)(arguments...) inside the file's HWY_ONCE part.
#pragma once

#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_AVX3 | HWY_AVX3_DL)
#endif

namespace vesk::platform {

enum class vectorunit { baseline, sse4, avx2 };

// The best unit this processor and its operating system run, worked out once
// from the processor's own feature flags: AVX2 needs every extension
// Highway's AVX2 build may use (AVX, AVX2, BMI, BMI2, FMA, F16C and the SSE4
// set) and an operating system that saves the AVX registers; SSE4 needs
// SSSE3, SSE4.1, SSE4.2, PCLMUL and AES.
vectorunit chosenunit();

}  // namespace vesk::platform
