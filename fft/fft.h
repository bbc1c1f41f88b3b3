// The program's FFTW plans: every transform of vesk's libraries is planned
// here, once per kind, size and precision for the whole program, and
// executed by the caller on arrays of its own.
//
// FFTW's planner is not thread-safe, so planning runs under one lock (the
// single- and double-precision planners share it); executing a plan on new
// arrays of the plan's layout is thread-safe. The plans live until the
// program ends.
//
// Two precisions, because their users need both: the blind search
// transforms whole periods (21 million points in 30 minutes) and keeps their
// spectra, so single precision halves its memory and doubles the values a
// vector instruction takes; the short-time spectra of spectrum/ give the
// noise levels and waterfalls that vesk prints, and stay in double so that
// those figures do not move.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace vesk::fft {

// Storage aligned as FFTW wants it (T: float, double or their complex), n
// elements (at least one is allocated). std::bad_alloc when memory runs out.
template <typename T>
struct release {
  void operator()(T* p) const noexcept;
};
template <typename T>
using buffer = std::unique_ptr<T[], release<T>>;
template <typename T>
buffer<T> allocate(std::size_t n);

// The transforms, unnormalised, of size n:
enum class kind {
  real,         // n reals in, the spectrum's n / 2 + 1 values out (two arrays)
  realinplace,  // the same in one array of n / 2 + 1 complex values
  forward,      // n complex values in place, x[k] <- sum_i x[i] exp(-2 pi j k i / n)
  inverse,      // the same with exp(+2 pi j k i / n)
  realinverse,  // in place: the spectrum x[0 .. n / 2] of a real sequence
                // becomes its n reals, sum_k x[k] exp(+2 pi j k i / n)
};

// A plan of one kind and size in precision Real (float or double): cheap to
// copy, valid for the whole program. Arrays passed to it come from
// allocate (FFTW's alignment); arrays of another kind's layout, or a call of
// the wrong form for the kind, stop the program.
template <typename Real>
class plan {
 public:
  using complex = std::complex<Real>;

  // The plan for `k` and size n (>= 1), made by FFTW the first time anyone
  // asks for it (FFTW_ESTIMATE: the same plan, and so the same bits, on every
  // run). Thread-safe; a size FFTW cannot plan stops the program.
  plan(kind k, int n);

  kind what() const { return kind_; }
  int size() const { return n_; }

  // kind::real: in[0 .. n - 1] to out[0 .. n / 2].
  void operator()(const Real* in, complex* out) const;
  // The in-place kinds.
  void operator()(complex* x) const;

 private:
  void* fftw_;
  kind kind_;
  int n_;
};

extern template class plan<float>;
extern template class plan<double>;

}  // namespace vesk::fft
