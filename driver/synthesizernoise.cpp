// The ring of noise chunks: drawn on any thread, put in order, copied into
// the blocks of a pass and freed when every sample is used.
#include <algorithm>

#include "driver/synthesizer.h"

namespace vesk::driver {

void synthesizer::impl::order() {
  while (inorder < handed && ring[inorder % ring.size()].drawn) {
    chunk& c = ring[inorder % ring.size()];
    c.first = ordered;
    ordered += static_cast<std::int64_t>(c.samples.size());
    ++inorder;
  }
}

void synthesizer::impl::release() {
  while (held < inorder) {
    chunk& c = ring[held % ring.size()];
    if (c.first + static_cast<std::int64_t>(c.samples.size()) > consumed) break;
    c.drawn = false;
    ++held;
  }
}

void synthesizer::impl::drawchunk(std::unique_lock<std::mutex>& lock) {
  const std::int64_t k = handed++;
  chunk& c = ring[k % ring.size()];
  const platform::agwords state = nextstate;
  if (parallelnoise)
    nextstate = jump(nextstate);
  else
    drawing = true;
  std::unique_ptr<drawspace> space = std::move(spaces);
  if (space) spaces = std::move(space->next);
  lock.unlock();
  std::exception_ptr e;
  try {
    if (!space) space = std::make_unique<drawspace>();
    if (parallelnoise) {
      platform::agwords s = state;
      platform::agfill(s, space->values);
    } else {
      noise.stream().fill(space->values);
    }
    const std::size_t accepted = acceptpairs(space->values, space->pairs);
    c.samples.resize(2 * accepted);
    handout(std::span<const noisepair>(space->pairs).first(accepted), c.samples, logpath);
  } catch (...) {
    e = std::current_exception();
  }
  lock.lock();
  if (space) {
    space->next = std::move(spaces);
    spaces = std::move(space);
  }
  drawing = false;
  if (e) {
    fail(e);
    return;
  }
  c.drawn = true;
  const std::int64_t before = ordered;
  order();
  // A thread for each task whose noise is now in order; this one draws the
  // next chunk itself when it may.
  const std::int64_t ready = readybefore(ordered) - std::max(nexttask, readybefore(before));
  for (std::int64_t t = 0; t < std::min<std::int64_t>(ready, nthreads); ++t)
    wake.notify_one();
}

void synthesizer::impl::copynoise(std::int64_t first, std::int64_t k, std::span<float> out) const {
  std::size_t done = 0;
  for (; done < out.size(); ++k) {
    const chunk& c = ring[k % ring.size()];
    const std::int64_t from =
        std::max<std::int64_t>(0, first + static_cast<std::int64_t>(done) - c.first);
    const std::size_t n =
        std::min(out.size() - done, c.samples.size() - static_cast<std::size_t>(from));
    std::copy_n(c.samples.begin() + from, n, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
  }
}

}  // namespace vesk::driver
