// The threads of a synthesizer and the tasks of a pass: each thread draws
// noise when it may, else takes the next task.
#include <algorithm>

#include "driver/synthesizer.h"

namespace vesk::driver {

void synthesizer::impl::runtask(std::unique_lock<std::mutex>& lock) {
  const std::int64_t t = nexttask++;
  const std::function<void(std::int64_t)>& fn = task;
  if (firstsample >= 0) {
    const std::int64_t first = firstsample + t * blocksize;
    // The chunks before `held` are gone, and hold nothing of this block.
    cursor = std::max(cursor, held);
    while (ring[cursor % ring.size()].first +
               static_cast<std::int64_t>(ring[cursor % ring.size()].samples.size()) <=
           first)
      ++cursor;
    taskchunk[t] = cursor;
  }
  lock.unlock();
  std::exception_ptr e;
  try {
    fn(t);
  } catch (...) {
    e = std::current_exception();
  }
  lock.lock();
  const bool couldraw = candraw();
  if (firstsample >= 0) {
    taskdone[t] = 1;
    while (undone < ntasks && taskdone[undone])
      ++undone;
    consumed = firstsample + std::min(undone * blocksize, p.npts);
    release();
  }
  ++donetasks;
  if (e) fail(e);
  if (passdone())
    wake.notify_all();  // the thread waiting for the pass
  else if (!couldraw && candraw())
    wake.notify_one();
}

void synthesizer::impl::workloop(bool forever) {
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    if (!forever && passdone()) return;
    if (stopping) return;
    if (drawfirst()) {
      drawchunk(lock);
    } else if (cantake()) {
      runtask(lock);
    } else {
      wake.wait(lock,
                [&] { return stopping || candraw() || cantake() || (!forever && passdone()); });
    }
  }
}

bool synthesizer::impl::runpass(std::int64_t n, std::int64_t sample0,
                                std::function<void(std::int64_t)> fn) {
  {
    std::lock_guard<std::mutex> lock(m);
    ntasks = n;
    nexttask = 0;
    donetasks = 0;
    firstsample = sample0;
    undone = 0;
    std::fill(taskdone.begin(), taskdone.end(), 0);
    task = std::move(fn);
  }
  wake.notify_all();
  workloop(false);
  // Every other thread has finished its task of this pass before this
  // returns, so the pass's state can be replaced.
  std::lock_guard<std::mutex> lock(m);
  task = nullptr;
  ntasks = 0;
  nexttask = 0;
  donetasks = 0;
  if (error) std::rethrow_exception(error);
  return !halted;
}

}  // namespace vesk::driver
