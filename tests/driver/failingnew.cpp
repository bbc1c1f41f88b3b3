/*
 * Replaces the global operator new and delete with malloc and free, refusing sizes inside a window
 * held in two atomics. A failingallocations object sets that window, upper bound first, and its
 * destructor closes it by zeroing the lower bound.
 */
#include "failingnew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vesk::testing {
namespace {

std::atomic<std::size_t> failfrom{0};  // 0: nothing fails
std::atomic<std::size_t> failto{0};

}  // namespace

failingallocations::failingallocations(std::size_t from, std::size_t to) {
  failto = to;
  failfrom = from;
}

failingallocations::~failingallocations() {
  failfrom = 0;
}

}  // namespace vesk::testing

void* operator new(std::size_t n) {
  using namespace vesk::testing;
  const std::size_t from = failfrom.load();
  if (from != 0 && n >= from && n <= failto.load()) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
