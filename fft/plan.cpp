// plan and allocate: FFTW's plans made once per kind, size and precision
// under one lock, and its aligned storage.
#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "common/require.h"
#include "fft/fft.h"

namespace vesk::fft {
namespace {

// FFTW's two libraries, one name per precision.
template <typename Real>
struct fftw;

// The overloads of r2c, c2r and c2c that start with a size make a plan, and those that start with
// a planptr execute one, so the templates below can use the same names for both steps.
template <>
struct fftw<float> {
  using planptr = fftwf_plan;
  using cpx = fftwf_complex;
  static void* malloc(std::size_t n) { return fftwf_malloc(n); }
  static void free(void* p) { fftwf_free(p); }
  static planptr r2c(int n, float* in, cpx* out) {
    return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  }
  static planptr c2r(int n, cpx* in, float* out) {
    return fftwf_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE);
  }
  static planptr c2c(int n, cpx* x, int sign) {
    // Passing x twice makes the plan in-place. FFTW requires a later execution on other arrays to
    // be in-place too, which is why c2c below also passes x twice.
    return fftwf_plan_dft_1d(n, x, x, sign, FFTW_ESTIMATE);
  }
  static void r2c(planptr p, float* in, cpx* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void c2r(planptr p, cpx* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
  static void c2c(planptr p, cpx* x) { fftwf_execute_dft(p, x, x); }
  static void destroy(planptr p) { fftwf_destroy_plan(p); }
  static void cleanup() { fftwf_cleanup(); }
};

// Must offer the same members as the float version, because the templates below name them through
// fftw<Real>.
template <>
struct fftw<double> {
  using planptr = fftw_plan;
  using cpx = fftw_complex;
  static void* malloc(std::size_t n) { return fftw_malloc(n); }
  static void free(void* p) { fftw_free(p); }
  static planptr r2c(int n, double* in, cpx* out) {
    return fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  }
  static planptr c2r(int n, cpx* in, double* out) {
    return fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE);
  }
  static planptr c2c(int n, cpx* x, int sign) {
    return fftw_plan_dft_1d(n, x, x, sign, FFTW_ESTIMATE);
  }
  static void r2c(planptr p, double* in, cpx* out) { fftw_execute_dft_r2c(p, in, out); }
  static void c2r(planptr p, cpx* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
  static void c2c(planptr p, cpx* x) { fftw_execute_dft(p, x, x); }
  static void destroy(planptr p) { fftw_destroy_plan(p); }
  static void cleanup() { fftw_cleanup(); }
};

// The real type under T (float for std::complex<float>).
template <typename T>
struct realof {
  using type = T;
};
// Without this, allocate and release on a complex element type would look for an
// fftw<std::complex<...>> that has no definition.
template <typename T>
struct realof<std::complex<T>> {
  using type = T;
};

// Both planners are used under this lock.
std::mutex& planlock() {
  // Being local, the mutex is constructed on first use, so a plan may be made even while other
  // static objects are being initialised.
  static std::mutex m;
  return m;
}

// The plans made so far in one precision, destroyed with the program.
template <typename Real>
struct cache {
  // Precision is not part of the key, since each Real has a cache of its own.
  std::map<std::pair<kind, int>, typename fftw<Real>::planptr> plans;
  cache() = default;
  cache(const cache&) = delete;
  cache& operator=(const cache&) = delete;
  // The plans go before cleanup, which leaves any plan still existing undefined. A null entry
  // remains where make threw or failed, hence the test.
  ~cache() {
    for (const auto& [key, p] : plans)
      if (p != nullptr) fftw<Real>::destroy(p);
    fftw<Real>::cleanup();
  }
};

template <typename Real>
cache<Real>& plans() {
  static cache<Real> c;
  return c;
}

template <typename Real>
typename fftw<Real>::cpx* asfftw(std::complex<Real>* x) {
  // std::complex<Real> is laid out as two consecutive Reals, real part first, which matches FFTW's
  // own complex type.
  return reinterpret_cast<typename fftw<Real>::cpx*>(x);
}

// A new plan on scratch arrays of the kind's layout.
template <typename Real>
typename fftw<Real>::planptr make(kind k, int n) {
  using F = fftw<Real>;
  // The rest of a real sequence's spectrum follows by conjugate symmetry. For n = 8 this is 5
  // values, for n = 7 it is 4.
  const auto half = static_cast<std::size_t>(n / 2 + 1);
  switch (k) {
    case kind::real: {
      // The scratch arrays are freed on return, and the plan outlives them because it is executed
      // on the caller's arrays. They fix its layout and alignment.
      buffer<Real> in = allocate<Real>(static_cast<std::size_t>(n));
      buffer<std::complex<Real>> out = allocate<std::complex<Real>>(half);
      return F::r2c(n, in.get(), asfftw(out.get()));
    }
    case kind::realinplace: {
      buffer<std::complex<Real>> x = allocate<std::complex<Real>>(half);
      // The reals share the front of the complex array: for n = 8, its 5 complex values have room
      // for 10 reals, and the last two are padding.
      return F::r2c(n, reinterpret_cast<Real*>(x.get()), asfftw(x.get()));
    }
    case kind::realinverse: {
      buffer<std::complex<Real>> x = allocate<std::complex<Real>>(half);
      return F::c2r(n, asfftw(x.get()), reinterpret_cast<Real*>(x.get()));
    }
    case kind::forward:
    case kind::inverse: {
      buffer<std::complex<Real>> x = allocate<std::complex<Real>>(static_cast<std::size_t>(n));
      return F::c2c(n, asfftw(x.get()), k == kind::forward ? FFTW_FORWARD : FFTW_BACKWARD);
    }
  }
  // Reached for a value outside the enum; the constructor's second require then stops on the null
  // plan.
  return nullptr;
}

}  // namespace

template <typename T>
void release<T>::operator()(T* p) const noexcept {
  fftw<typename realof<T>::type>::free(p);
}

template <typename T>
buffer<T> allocate(std::size_t n) {
  // Asking for at least one element keeps a null result unambiguous: it means memory ran out,
  // never an empty request. The storage is not initialised.
  void* p = fftw<typename realof<T>::type>::malloc(sizeof(T) * std::max<std::size_t>(n, 1));
  if (p == nullptr) throw std::bad_alloc();
  return buffer<T>(static_cast<T*>(p));
}

// The template bodies are visible in this source alone, so a type missing from this list would
// compile elsewhere but fail to link.
template struct release<float>;
template struct release<double>;
template struct release<std::complex<float>>;
template struct release<std::complex<double>>;
template buffer<float> allocate<float>(std::size_t);
template buffer<double> allocate<double>(std::size_t);
template buffer<std::complex<float>> allocate<std::complex<float>>(std::size_t);
template buffer<std::complex<double>> allocate<std::complex<double>>(std::size_t);

template <typename Real>
plan<Real>::plan(kind k, int n) : fftw_(nullptr), kind_(k), n_(n) {
  require("fft::plan", n >= 1, "transform size below 1: n", n);
  // Held from the lookup until the slot is filled, so two threads asking for the same new plan
  // cannot both make it or change the map together.
  const std::lock_guard<std::mutex> hold(planlock());
  // A key seen for the first time gets a null slot here. If make throws, the slot stays null and
  // the next request tries again.
  auto& slot = plans<Real>().plans[{k, n}];
  if (slot == nullptr) {
    slot = make<Real>(k, n);
    require("fft::plan", slot != nullptr, "FFTW made no plan for the size: n", n);
  }
  // A borrowed pointer: the cache keeps ownership, so copies of this object can share it and need
  // no destructor.
  fftw_ = slot;
}

template <typename Real>
void plan<Real>::operator()(const Real* in, complex* out) const {
  require("fft::plan", kind_ == kind::real, "an in-place plan called with two arrays: n", n_);
  // FFTW's r2c leaves its input alone unless asked to destroy it.
  fftw<Real>::r2c(static_cast<typename fftw<Real>::planptr>(fftw_), const_cast<Real*>(in),
                  asfftw(out));
}

template <typename Real>
void plan<Real>::operator()(complex* x) const {
  const auto p = static_cast<typename fftw<Real>::planptr>(fftw_);
  // The realinplace and realinverse cases view the same storage as reals on one side and as
  // complex values on the other, so the result overwrites the input.
  switch (kind_) {
    case kind::realinplace:
      fftw<Real>::r2c(p, reinterpret_cast<Real*>(x), asfftw(x));
      return;
    case kind::realinverse:
      fftw<Real>::c2r(p, asfftw(x), reinterpret_cast<Real*>(x));
      return;
    case kind::forward:
    case kind::inverse:
      fftw<Real>::c2c(p, asfftw(x));
      return;
    case kind::real:
      break;
  }
  require("fft::plan", false, "a plan of two arrays called with one: n", n_);
}

template class plan<float>;
template class plan<double>;

}  // namespace vesk::fft
