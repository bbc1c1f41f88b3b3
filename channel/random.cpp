/*
 * Gives random numbers by counter instead of by state: philox mixes draw, signal, file and domain
 * under the seed, so the same arguments give the same words in whatever order or thread they are
 * asked for. A stream fixes all but the draw number and turns a draw's words into uniforms, an
 * integer or two normals. These readings share the same words, so two of them with the same n are
 * not independent.
 */
#include <Random123/philox.h>

#include <cmath>
#include <numbers>

#include "channel/channel.h"

namespace vesk::channel {

std::array<std::uint32_t, 4> philox(std::uint64_t seed, domain d, std::uint32_t file,
                                    std::uint32_t signal, std::uint32_t draw) {
  using gen = r123::Philox4x32;
  const gen::key_type key = {
      {static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)}};
  const gen::ctr_type ctr = {{draw, signal, file, static_cast<std::uint32_t>(d)}};
  const gen::ctr_type r = gen()(ctr, key);
  return {r[0], r[1], r[2], r[3]};
}

// Keeps the top 53 bits and adds 1: the result runs from 2^-53 to 1 and is never 0, which
// boxmuller's logarithm needs.
double uniform53(std::uint32_t hi, std::uint32_t lo) {
  const std::uint64_t x = (std::uint64_t{hi} << 32 | lo) >> 11;
  return static_cast<double>(x + 1) * 0x1p-53;
}

std::array<double, 2> boxmuller(double u1, double u2) {
  constexpr double twopi = 2 * std::numbers::pi;
  const double r = std::sqrt(-2.0 * std::log(u1));
  const double t = twopi * u2;
  return {r * std::cos(t), r * std::sin(t)};
}

std::array<double, 2> stream::uniforms(std::uint32_t n) const {
  const auto w = philox(seed_, d_, file_, signal_, n);
  return {uniform53(w[0], w[1]), uniform53(w[2], w[3])};
}

double stream::uniform(std::uint32_t n, double lo, double hi) const {
  // (0, 1] to [0, 1): the top value 1 becomes 0.
  double u = uniforms(n)[0];
  if (u >= 1.0) u = 0.0;
  return lo + (hi - lo) * u;
}

std::int64_t stream::integer(std::uint32_t n, std::int64_t lo, std::int64_t hi) const {
  const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;  // 1 .. 2^32
  const auto w = philox(seed_, d_, file_, signal_, n);
  // 64 bits against a span of at most 2^32 keep the modulo's relative bias to about 2^-32.
  const std::uint64_t x = std::uint64_t{w[0]} << 32 | w[1];
  return lo + static_cast<std::int64_t>(x % span);
}

std::array<double, 2> stream::normals(std::uint32_t n) const {
  const auto u = uniforms(n);
  return boxmuller(u[0], u[1]);
}

}  // namespace vesk::channel
