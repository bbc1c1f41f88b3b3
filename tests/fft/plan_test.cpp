// fft::plan against the sums it stands for, in both precisions and every
// kind, and its planning from many threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "fft/fft.h"

namespace vesk {
namespace {

// sum_i x[i] exp(sign 2 pi j k i / n), directly.
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>>& x, int sign) {
  const auto n = static_cast<int>(x.size());
  std::vector<std::complex<double>> out(x.size());
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i)
      out[static_cast<std::size_t>(k)] +=
          x[static_cast<std::size_t>(i)] *
          std::polar(1.0, sign * 2 * std::numbers::pi * static_cast<double>(k * i % n) / n);
  return out;
}

// Values of no pattern, the same every run.
std::vector<std::complex<double>> values(int n) {
  std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<std::size_t>(i)] = {std::sin(1.7 * i + 0.3), std::cos(2.9 * i * i + 0.1)};
  return x;
}

template <typename Real>
class Plan : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Plan, Precisions);

// Within a few roundings of the precision on unit values, for the sizes
// used (odd, even, a power of two and one of 2, 3 and 5).
template <typename Real>
double tolerance(int n) {
  return 20 * std::numeric_limits<Real>::epsilon() * std::sqrt(static_cast<double>(n)) *
         std::log2(static_cast<double>(n) + 1);
}

TYPED_TEST(Plan, EveryKindIsItsSum) {
  using Real = TypeParam;
  using C = std::complex<Real>;
  for (const int n : {1, 7, 12, 64, 90}) {
    SCOPED_TRACE(n);
    const auto x = values(n);
    const auto half = static_cast<std::size_t>(n / 2 + 1);
    const double tol = tolerance<Real>(n) * n;
    std::vector<std::complex<double>> realx(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
      realx[i] = x[i].real();
    const auto forward = dft(x, -1), inverse = dft(x, +1), realforward = dft(realx, -1);

    auto r = fft::allocate<Real>(static_cast<std::size_t>(n));
    auto c = fft::allocate<C>(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      r[static_cast<std::size_t>(i)] = static_cast<Real>(x[static_cast<std::size_t>(i)].real());
    fft::plan<Real>(fft::kind::real, n)(r.get(), c.get());
    for (std::size_t k = 0; k < half; ++k)
      EXPECT_NEAR(std::abs(std::complex<double>(c[k]) - realforward[k]), 0, tol) << "real " << k;

    auto inplace = fft::allocate<C>(half);
    for (int i = 0; i < n; ++i)
      reinterpret_cast<Real*>(inplace.get())[i] = r[static_cast<std::size_t>(i)];
    fft::plan<Real>(fft::kind::realinplace, n)(inplace.get());
    for (std::size_t k = 0; k < half; ++k)
      EXPECT_NEAR(std::abs(std::complex<double>(inplace[k]) - realforward[k]), 0, tol)
          << "realinplace " << k;

    // Back again: n times the reals.
    fft::plan<Real>(fft::kind::realinverse, n)(inplace.get());
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(reinterpret_cast<Real*>(inplace.get())[i],
                  n * x[static_cast<std::size_t>(i)].real(), tol)
          << "realinverse " << i;

    for (const auto& [k, want] :
         {std::pair{fft::kind::forward, &forward}, std::pair{fft::kind::inverse, &inverse}}) {
      for (int i = 0; i < n; ++i)
        c[static_cast<std::size_t>(i)] = C(x[static_cast<std::size_t>(i)]);
      fft::plan<Real>(k, n)(c.get());
      for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(std::abs(std::complex<double>(c[i]) - (*want)[i]), 0, tol)
            << (k == fft::kind::forward ? "forward " : "inverse ") << i;
    }
  }
}

// Threads that plan the same sizes at once all get working plans (and
// ThreadSanitizer sees the planner used under its lock).
TYPED_TEST(Plan, PlansFromManyThreadsAtOnce) {
  using Real = TypeParam;
  using C = std::complex<Real>;
  std::vector<std::thread> threads;
  std::vector<double> peak(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &peak] {
      const int n = 100 + 10 * (t % 3);  // sizes not planned before
      auto x = fft::allocate<C>(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = C(1);
      fft::plan<Real>(fft::kind::forward, n)(x.get());
      peak[static_cast<std::size_t>(t)] = std::abs(std::complex<double>(x[0])) / n;
    });
  for (auto& t : threads)
    t.join();
  for (const double p : peak)
    EXPECT_NEAR(p, 1, 1e-5);
}

TEST(PlanDeath, WrongFormOrSizeStops) {
  auto r = fft::allocate<double>(8);
  auto c = fft::allocate<std::complex<double>>(8);
  EXPECT_DEATH(fft::plan<double>(fft::kind::real, 0), "fft::plan: transform size below 1");
  EXPECT_DEATH(fft::plan<double>(fft::kind::forward, 8)(r.get(), c.get()),
               "an in-place plan called with two arrays");
  EXPECT_DEATH(fft::plan<double>(fft::kind::real, 8)(c.get()),
               "a plan of two arrays called with one");
}

}  // namespace
}  // namespace vesk
