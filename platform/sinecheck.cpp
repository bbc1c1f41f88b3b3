#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include "platform/platform.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace vesk::platform {
namespace {

// Hard cases found by comparing every input of the domain: those whose
// double result lies closest to the middle between two floats (where any
// difference of evaluation shows first), and those where the fused and the
// unfused evaluation round to different floats (which tell the two apart).
constexpr std::uint32_t hardcases[] = {
#include "platform/sinehard.inc"
};

std::vector<float> makecheckinputs() {
  constexpr std::uint32_t spread = 1500;
  std::vector<float> v;
  v.reserve(2 * (std::size(hardcases) + 9 + 3 * 77 + spread) + 1);
  for (std::uint32_t bits : hardcases)
    v.push_back(std::bit_cast<float>(bits));
  // The edges of the evaluation's cases, and their neighbours.
  for (float edge : {0x1p-12f, 0.75f, vectordomain}) {
    v.push_back(edge);
    v.push_back(std::nextafter(edge, 0.0f));
    v.push_back(std::nextafter(edge, 1000.0f));
  }
  // Where the quadrant changes: the floats around (k + 1/2) pi/2.
  for (int k = 0; k < 77; ++k) {
    const float x = static_cast<float>((k + 0.5) * (std::numbers::pi / 2));
    v.push_back(std::nextafter(x, 0.0f));
    v.push_back(x);
    v.push_back(std::nextafter(x, 1000.0f));
  }
  // Spread over the domain: every magnitude from the smallest float on.
  const std::uint32_t top = std::bit_cast<std::uint32_t>(vectordomain);
  for (std::uint32_t k = 0; k < spread; ++k)
    v.push_back(std::bit_cast<float>(k * (top / spread) + 12345u));
  for (std::size_t i = 0, n = v.size(); i < n; ++i)
    v.push_back(-v[i]);
  v.push_back(0.0f);
  return v;
}

}  // namespace

std::span<const float> sinecheckinputs() {
  static const std::vector<float> inputs = makecheckinputs();
  return inputs;
}

bool passescheck(sinepath path) {
  const std::span<const float> in = sinecheckinputs();
  std::vector<float> out(in.size());
  sines(path, in, out);
  for (std::size_t i = 0; i < in.size(); ++i)
    if (std::bit_cast<std::uint32_t>(out[i]) != std::bit_cast<std::uint32_t>(std::sin(in[i])))
      return false;
  return true;
}

sinepath chosensine() {
  static const sinepath path = [] {
#if defined(__GLIBC__)
    if (std::string_view(gnu_get_libc_version()) != provenlibc) return sinepath::library;
    // The library picks its sinf by processor; whichever evaluation matches
    // it here is the one to copy.
    for (sinepath p : {sinepath::fused, sinepath::unfused})
      if (runnable(p) && passescheck(p)) return p;
#endif
    return sinepath::library;
  }();
  return path;
}

}  // namespace vesk::platform
