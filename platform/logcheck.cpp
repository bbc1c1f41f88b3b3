/*
 * Settles which logarithm this process uses: the fused copy is chosen only if it matches std::log
 * bit for bit on a fixed set of inputs.
 */
#include <bit>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/platform.h"

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

namespace vesk::platform {
namespace {

std::vector<double> makecheckinputs() {
  std::vector<double> v;
  constexpr std::uint32_t spread = 4096;
  v.reserve(spread + 64);
  // Floats of (0, 1), every magnitude, both sides of many pieces.
  const std::uint32_t one = std::bit_cast<std::uint32_t>(1.0f);
  // Steps of 260096 bit patterns, less 0 to 28 to vary the low bits; k = 4096 gives the float 7
  // patterns below 1.
  for (std::uint32_t k = 1; k <= spread; ++k)
    v.push_back(std::bit_cast<float>(k * (one / spread) - 7u * (k % 5)));
  // The edges of the cases near 1.
  for (double edge : {1.0 - 0x1p-4, 1.0 + 0x1.09p-4, 1.0, 0.6875, 1.375, 0.5, 2.0}) {
    v.push_back(edge);
    v.push_back(std::nextafter(edge, 0.0));
    v.push_back(std::nextafter(edge, 4.0));
  }
  return v;
}

}  // namespace

bool passescheck(logpath path) {
  static const std::vector<double> in = makecheckinputs();
  std::vector<double> out(in.size());
  logs(path, in, out);
  for (std::size_t i = 0; i < in.size(); ++i)
    if (std::bit_cast<std::uint64_t>(out[i]) != std::bit_cast<std::uint64_t>(std::log(in[i])))
      return false;
  return true;
}

logpath chosenlog() {
  static const logpath path = [] {
#if defined(__GLIBC__)
    // The order matters: logs falls back to std::log where the fused path cannot run, so
    // passescheck without runnable before it would succeed there.
    if (std::string_view(gnu_get_libc_version()) == provenlibc && runnable(logpath::fused) &&
        passescheck(logpath::fused))
      return logpath::fused;
#endif
    return logpath::library;
  }();
  return path;
}

}  // namespace vesk::platform
