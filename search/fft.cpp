// realdft and inversedft: FFTW's single-precision transforms, planned once per
// size for the whole program. Planning is not thread-safe in FFTW, so it runs
// under a lock; executing a plan on new arrays is.
#include <fftw3.h>

#include <map>
#include <mutex>

#include "common/require.h"
#include "search/internal.h"

namespace vesk::search::detail {
namespace {

std::mutex planlock;

// Destroyed with the program's other static objects, so that no plan is
// left allocated at the end.
struct plans {
  std::map<int, fftwf_plan> real;
  std::map<int, fftwf_plan> inverse;
  plans() = default;
  plans(const plans&) = delete;
  plans& operator=(const plans&) = delete;
  ~plans() {
    for (const std::map<int, fftwf_plan>* m : {&real, &inverse})
      for (const auto& [n, p] : *m)
        if (p != nullptr) fftwf_destroy_plan(p);
  }
};

plans& cache() {
  static plans p;
  return p;
}

}  // namespace

void fftwfree::operator()(void* p) const {
  fftwf_free(p);
}

alignedbuffer<float> allocreal(std::size_t n) {
  auto* p = static_cast<float*>(fftwf_malloc(sizeof(float) * std::max<std::size_t>(n, 1)));
  require("allocreal", p != nullptr, "out of memory: values", static_cast<long long>(n));
  return alignedbuffer<float>(p);
}

alignedbuffer<cfloat> alloccomplex(std::size_t n) {
  auto* p = static_cast<cfloat*>(fftwf_malloc(sizeof(cfloat) * std::max<std::size_t>(n, 1)));
  require("alloccomplex", p != nullptr, "out of memory: values", static_cast<long long>(n));
  return alignedbuffer<cfloat>(p);
}

void realdft(int n, float* in, cfloat* out) {
  fftwf_plan plan;
  {
    std::lock_guard<std::mutex> lock(planlock);
    fftwf_plan& slot = cache().real[n];
    if (slot == nullptr) {
      alignedbuffer<float> a = allocreal(static_cast<std::size_t>(n));
      alignedbuffer<cfloat> b = alloccomplex(static_cast<std::size_t>(n / 2 + 1));
      slot = fftwf_plan_dft_r2c_1d(n, a.get(), reinterpret_cast<fftwf_complex*>(b.get()),
                                   FFTW_ESTIMATE);
      require("realdft", slot != nullptr, "no plan for size", n);
    }
    plan = slot;
  }
  fftwf_execute_dft_r2c(plan, in, reinterpret_cast<fftwf_complex*>(out));
}

void inversedft(int n, cfloat* x) {
  fftwf_plan plan;
  {
    std::lock_guard<std::mutex> lock(planlock);
    fftwf_plan& slot = cache().inverse[n];
    if (slot == nullptr) {
      alignedbuffer<cfloat> a = alloccomplex(static_cast<std::size_t>(n));
      slot = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(a.get()),
                               reinterpret_cast<fftwf_complex*>(a.get()), FFTW_BACKWARD,
                               FFTW_ESTIMATE);
      require("inversedft", slot != nullptr, "no plan for size", n);
    }
    plan = slot;
  }
  auto* c = reinterpret_cast<fftwf_complex*>(x);
  fftwf_execute_dft(plan, c, c);
}

}  // namespace vesk::search::detail
