// realdft, inversedft, forwarddft and realinversedft: FFTW's single-precision
// transforms (the real ones of a whole period in place, to halve their memory), planned once per
// size for the whole program. Planning is not thread-safe in FFTW, so it runs under a lock;
// executing a plan on new arrays is.
#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>

#include "common/require.h"
#include "search/internal.h"

namespace vesk::search::detail {
namespace {

std::mutex planlock;

// The plans made so far, destroyed with the program.
struct plans {
  std::map<int, fftwf_plan> real;
  std::map<int, fftwf_plan> realinplace;
  std::map<int, fftwf_plan> inverse;
  std::map<int, fftwf_plan> forward;
  std::map<int, fftwf_plan> realinverse;
  plans() = default;
  plans(const plans&) = delete;
  plans& operator=(const plans&) = delete;
  ~plans() {
    for (auto* m : {&real, &realinplace, &inverse, &forward, &realinverse})
      for (const auto& [n, plan] : *m)
        if (plan != nullptr) fftwf_destroy_plan(plan);
    fftwf_cleanup();
  }
};

plans& cache() {
  static plans p;
  return p;
}

// The plan of size n in `kind`, made by make() the first time.
template <typename Make>
fftwf_plan planfor(std::map<int, fftwf_plan> plans::*kind, int n, const char* who, Make make) {
  std::lock_guard<std::mutex> lock(planlock);
  fftwf_plan& slot = (cache().*kind)[n];
  if (slot == nullptr) {
    slot = make();
    require(who, slot != nullptr, "no plan for size", n);
  }
  return slot;
}

fftwf_complex* asfftw(cfloat* x) {
  return reinterpret_cast<fftwf_complex*>(x);
}

// In place, x[k] <- sum_i x[i] exp(sign 2 pi i k i / n).
void complexdft(std::map<int, fftwf_plan> plans::*kind, int sign, const char* who, int n,
                cfloat* x) {
  const fftwf_plan plan = planfor(kind, n, who, [&] {
    alignedbuffer<cfloat> a = alloccomplex(static_cast<std::size_t>(n));
    return fftwf_plan_dft_1d(n, asfftw(a.get()), asfftw(a.get()), sign, FFTW_ESTIMATE);
  });
  fftwf_execute_dft(plan, asfftw(x), asfftw(x));
}

}  // namespace

void fftwfree::operator()(void* p) const {
  fftwf_free(p);
}

alignedbuffer<float> allocreal(std::size_t n) {
  auto* p = static_cast<float*>(fftwf_malloc(sizeof(float) * std::max<std::size_t>(n, 1)));
  if (p == nullptr) throw std::bad_alloc();
  return alignedbuffer<float>(p);
}

alignedbuffer<cfloat> alloccomplex(std::size_t n) {
  auto* p = static_cast<cfloat*>(fftwf_malloc(sizeof(cfloat) * std::max<std::size_t>(n, 1)));
  if (p == nullptr) throw std::bad_alloc();
  return alignedbuffer<cfloat>(p);
}

void realdft(int n, float* in, cfloat* out) {
  const fftwf_plan plan = planfor(&plans::real, n, "realdft", [&] {
    alignedbuffer<float> a = allocreal(static_cast<std::size_t>(n));
    alignedbuffer<cfloat> b = alloccomplex(static_cast<std::size_t>(n / 2 + 1));
    return fftwf_plan_dft_r2c_1d(n, a.get(), asfftw(b.get()), FFTW_ESTIMATE);
  });
  fftwf_execute_dft_r2c(plan, in, asfftw(out));
}

void realdft(int n, cfloat* x) {
  const fftwf_plan plan = planfor(&plans::realinplace, n, "realdft", [&] {
    alignedbuffer<cfloat> a = alloccomplex(static_cast<std::size_t>(n / 2 + 1));
    return fftwf_plan_dft_r2c_1d(n, reinterpret_cast<float*>(a.get()), asfftw(a.get()),
                                 FFTW_ESTIMATE);
  });
  fftwf_execute_dft_r2c(plan, reinterpret_cast<float*>(x), asfftw(x));
}

void inversedft(int n, cfloat* x) {
  complexdft(&plans::inverse, FFTW_BACKWARD, "inversedft", n, x);
}

void forwarddft(int n, cfloat* x) {
  complexdft(&plans::forward, FFTW_FORWARD, "forwarddft", n, x);
}

void realinversedft(int n, cfloat* x) {
  const fftwf_plan plan = planfor(&plans::realinverse, n, "realinversedft", [&] {
    alignedbuffer<cfloat> a = alloccomplex(static_cast<std::size_t>(n / 2 + 1));
    return fftwf_plan_dft_c2r_1d(n, asfftw(a.get()), reinterpret_cast<float*>(a.get()),
                                 FFTW_ESTIMATE);
  });
  fftwf_execute_dft_c2r(plan, asfftw(x), reinterpret_cast<float*>(x));
}

}  // namespace vesk::search::detail
