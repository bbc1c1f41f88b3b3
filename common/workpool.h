// Work over many items (files) on a pool of threads, which fails well: a
// thread that cannot be started (a limit on processes or memory) leaves its
// share to the threads that did start, and an exception in any task (running
// out of memory among them) stops the others and reaches the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace vesk::workpool {

struct hooks {
  // Asked before each task: true takes no more (the tasks begun finish).
  std::function<bool()> stop;
  // Called after each task that returned, with the tasks done so far, one
  // call at a time (under the pool's lock), on the thread that ran it.
  std::function<void(std::int64_t)> done;
  // Memory held while the threads start and let go before the work begins:
  // under a limit on memory (ulimit -v) the threads' stacks would otherwise
  // take what the work needs, and fewer threads start instead. When that
  // much cannot be had, half as much, down to a sixteenth.
  std::size_t reserve = std::size_t{64} << 20;
  // Runs the first task on this thread before the others start: what it
  // makes once for the run (FFTW's plans, which FFTW cannot make when memory
  // runs out without stopping the program) is made while memory is there.
  bool firstalone = false;
  // Starts a thread running `body`; throws std::system_error when it cannot
  // (as std::thread does). A test may put a failing one here.
  std::function<std::thread(std::function<void()>)> start;
};

// Runs task(i, t) for every i from 0 to count - 1 on up to `threads`
// threads (this one among them, t the thread's number from 0, this one's 0,
// for state kept per thread) and returns when every thread has ended. Threads
// that cannot be started are done without; at worst this thread does all
// the tasks. The first exception a task throws stops the others from taking
// more, and is rethrown here once every thread has ended. Returns the
// threads that ran.
int run(std::int64_t count, int threads, const std::function<void(std::int64_t, int)>& task,
        const hooks& h = {});

// An exception's one line: "out of memory" for std::bad_alloc, what() for
// another std::exception.
std::string describe(const std::exception_ptr& e);

}  // namespace vesk::workpool
