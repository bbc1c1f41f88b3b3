// workpool::run: tasks handed out one at a time from a shared counter.
#include "common/workpool.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

namespace vesk::workpool {

int run(std::int64_t count, int threads, const std::function<void(std::int64_t, int)>& task,
        const hooks& h) {
  std::mutex m;
  std::int64_t next = 0, finished = 0;
  std::exception_ptr error;

  // Takes and runs one task on thread t; false when there is none to take.
  auto step = [&](int t) {
    std::int64_t i = 0;
    {
      const std::lock_guard<std::mutex> lock(m);
      if (error || next >= count) return false;
      i = next++;
    }
    // Asked outside the lock: it may take a lock of its own.
    if (h.stop && h.stop()) return false;
    try {
      task(i, t);
      const std::lock_guard<std::mutex> lock(m);
      ++finished;
      if (h.done) h.done(finished);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(m);
      if (!error) error = std::current_exception();
      return false;
    }
    return true;
  };
  auto body = [&](int t) {
    while (step(t)) {
    }
  };
  // The first task alone, before any other thread takes memory.
  if (h.firstalone && !step(0)) {
    if (error) std::rethrow_exception(error);
    return 1;
  }

  std::int64_t wanted = std::max<std::int64_t>(1, std::min<std::int64_t>(threads, count));
  std::vector<std::thread> pool;
  try {
    pool.reserve(static_cast<std::size_t>(wanted - 1));
  } catch (const std::bad_alloc&) {
    wanted = 1;  // no room to keep them: this thread alone
  }
  {
    // As much of the reserve as can be had, halved down to a sixteenth.
    std::unique_ptr<char[]> held;
    for (std::size_t n = h.reserve; wanted > 1 && !held && n >= h.reserve / 16 && n > 0; n /= 2)
      held.reset(new (std::nothrow) char[n]);
    for (int t = 1; t < wanted; ++t) {
      try {
        auto numbered = [&body, t] { body(t); };
        pool.push_back(h.start ? h.start(numbered) : std::thread(numbered));  // reserved: no throw
      } catch (...) {  // std::system_error, or no memory for the thread
        break;
      }
    }
  }
  body(0);
  for (std::thread& t : pool)
    t.join();
  if (error) std::rethrow_exception(error);
  return static_cast<int>(pool.size()) + 1;
}

std::string describe(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
  }
  return "an unknown error";
}

}  // namespace vesk::workpool
