// The pool of threads: every task run once, threads that cannot start left
// out, and the first failure of any task carried to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/workpool.h"

namespace vesk::workpool {
namespace {

// A starter that starts `n` threads and then fails as std::thread does
// when the process may have no more.
hooks startsonly(int n, std::atomic<int>& started) {
  hooks h;
  h.start = [n, &started](std::function<void()> body) {
    if (started >= n)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return std::thread(std::move(body));
  };
  return h;
}

TEST(WorkPool, RunsEveryTaskOnceWhateverThreadsStart) {
  for (int canstart : {0, 1, 3, 100}) {
    SCOPED_TRACE(canstart);
    std::atomic<int> started{0};
    hooks h = startsonly(canstart, started);
    std::vector<std::int64_t> dones;
    h.done = [&](std::int64_t k) { dones.push_back(k); };
    std::vector<std::atomic<int>> ran(50);
    std::atomic<int> badnumber{0};
    const int threads = run(
        50, 8,
        [&](std::int64_t i, int t) {
          ++ran[static_cast<std::size_t>(i)];
          if (t < 0 || t > std::min(canstart, 7)) ++badnumber;
        },
        h);
    EXPECT_EQ(badnumber, 0);
    EXPECT_EQ(threads, std::min(canstart, 7) + 1);
    EXPECT_EQ(started, std::min(canstart, 7));
    for (const auto& r : ran)
      EXPECT_EQ(r, 1);
    ASSERT_EQ(dones.size(), 50u);
    for (std::size_t k = 0; k < dones.size(); ++k)
      EXPECT_EQ(dones[k], static_cast<std::int64_t>(k + 1));
  }
}

TEST(WorkPool, NoMoreThreadsThanTasks) {
  std::atomic<int> started{0};
  EXPECT_EQ(run(
                3, 64, [](std::int64_t, int) {}, startsonly(100, started)),
            3);
  EXPECT_EQ(started, 2);
  EXPECT_EQ(run(0, 4, [](std::int64_t, int) { FAIL(); }), 1);
}

// A task that fails stops the others from taking more, and its exception,
// the first, reaches the caller after every thread has ended.
TEST(WorkPool, TheFirstFailureStopsTheRestAndIsCarried) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int> ran{0};
    try {
      run(10000, threads, [&](std::int64_t i, int) {
        ++ran;
        if (i == 5) throw std::bad_alloc();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      });
      FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
      EXPECT_EQ(describe(std::current_exception()), "out of memory");
    }
    // The tasks begun while the failure was being recorded, no more: 10000
    // without the stop.
    EXPECT_LT(ran, 100);
  }
  try {
    run(4, 2, [](std::int64_t, int) { throw std::runtime_error("f.wav: cannot read"); });
  } catch (...) {
    EXPECT_EQ(describe(std::current_exception()), "f.wav: cannot read");
  }
}

// With firstalone, task 0 ends before any other thread starts.
TEST(WorkPool, TheFirstTaskAlone) {
  std::atomic<int> started{0};
  hooks h = startsonly(100, started);
  h.firstalone = true;
  std::atomic<int> whenfirstended{-1};
  run(
      20, 4,
      [&](std::int64_t i, int t) {
        if (i == 0) {
          EXPECT_EQ(t, 0);
          whenfirstended = started.load();
        }
      },
      h);
  EXPECT_EQ(whenfirstended, 0);
  EXPECT_EQ(started, 3);
  // A failure of the first task starts no thread.
  std::atomic<int> none{0};
  hooks g = startsonly(100, none);
  g.firstalone = true;
  EXPECT_THROW(run(
                   20, 4, [](std::int64_t, int) { throw std::bad_alloc(); }, g),
               std::bad_alloc);
  EXPECT_EQ(none, 0);
}

TEST(WorkPool, StopTakesNoMoreTasks) {
  std::atomic<int> ran{0};
  hooks h;
  h.stop = [&] { return ran >= 7; };
  run(
      1000, 1, [&](std::int64_t, int) { ++ran; }, h);
  EXPECT_EQ(ran, 7);
}

}  // namespace
}  // namespace vesk::workpool
