// VESK_DISPATCH(f): the build of vector routine `f` for the instruction set
// chosenunit() picks (see platform/vectorunit.h). Include after Highway's
// headers, in a file built by foreach_target.
#pragma once

#include <hwy/highway.h>

#include "platform/vectorunit.h"

// The build of `f` for the chosen unit. A unit the file was not built for
// (another architecture, or a baseline at or above it) falls through to the
// baseline build.
#if defined(HWY_TARGETS) && (HWY_TARGETS & HWY_AVX2) && HWY_STATIC_TARGET != HWY_AVX2
#define VESK_IF_AVX2(f) \
  ::vesk::platform::chosenunit() == ::vesk::platform::vectorunit::avx2 ? N_AVX2::f:
#else
#define VESK_IF_AVX2(f)
#endif
#if defined(HWY_TARGETS) && (HWY_TARGETS & HWY_SSE4) && HWY_STATIC_TARGET != HWY_SSE4
#define VESK_IF_SSE4(f) \
  ::vesk::platform::chosenunit() != ::vesk::platform::vectorunit::baseline ? N_SSE4::f:
#else
#define VESK_IF_SSE4(f)
#endif
#define VESK_DISPATCH(f) (VESK_IF_AVX2(f) VESK_IF_SSE4(f) HWY_STATIC_DISPATCH(f))
