// Allocations that fail on demand, for the paths that must survive running
// out of memory: the test binary replaces the global operator new.
#pragma once

#include <cstddef>

namespace vesk::testing {

// While an object lives, every allocation of `from` to `to` bytes, on any
// thread, throws std::bad_alloc.
class failingallocations {
 public:
  failingallocations(std::size_t from, std::size_t to);
  ~failingallocations();
  failingallocations(const failingallocations&) = delete;
  failingallocations& operator=(const failingallocations&) = delete;
};

}  // namespace vesk::testing
