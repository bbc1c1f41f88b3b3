#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// Samples per block: the unit of work. Even, so that every block starts with
// the first value of a noise pair.
constexpr std::int64_t blocksize = 16384;
constexpr std::size_t groupsize = synthesizer::groupsize;

}  // namespace

// The work of one file is split into blocks of samples. Every thread takes the
// next block in order and, in the first pass, fills it with noise from the
// block's chunk of noise pairs; a chunk is drawn from the one noise sequence
// by whichever thread finds the next chunk missing and nobody drawing. So the
// sequence runs in order, on one thread at a time, ahead of the blocks, while
// the other threads turn earlier chunks and the signals into samples.
struct synthesizer::impl {
  const runparams p;
  const int nthreads;
  noisesource& noise;
  const bool noisy;
  const std::int64_t nblocks;
  const std::int64_t totalchunks;  // chunks of noise of the whole run

  std::vector<float> dat;  // the period being built

  // Ring of noise chunks: chunk c is block c % nblocks of file c / nblocks.
  std::vector<std::vector<noisepair>> ring;
  std::int64_t drawn = 0;  // chunks drawn so far
  std::int64_t used = 0;   // the oldest chunk still in the ring
  std::vector<char> released;
  bool drawing = false;

  // The pass being worked on: tasks 0 .. ntasks-1.
  std::int64_t ntasks = 0;
  std::int64_t nexttask = 0;
  std::int64_t donetasks = 0;
  std::int64_t firstchunk = -1;  // chunk of task 0 when the pass needs noise, else -1
  std::function<void(std::int64_t)> task;

  bool stopping = false;
  std::mutex m;
  std::condition_variable wake;  // any change of the state above
  std::vector<std::thread> threads;

  std::int64_t file = 0;  // files synthesised so far

  // Phases at the block starts of the current group's signals, kept while the
  // signals stay the same from file to file.
  std::vector<signalspec> cachedspecs;
  std::vector<double> checkpoints;  // [signal][block]

  impl(const runparams& rp, int n, noisesource& source)
      : p(rp),
        nthreads(std::max(1, n)),
        noise(source),
        noisy(rp.snr < 90.0f),
        nblocks((rp.npts + blocksize - 1) / blocksize),
        totalchunks(noisy ? nblocks * std::max<std::int64_t>(rp.nfiles, 0) : 0),
        dat(static_cast<std::size_t>(rp.npts)) {
    assert(p.npts % 2 == 0);
    const std::size_t slots = static_cast<std::size_t>(std::max(64, 2 * nthreads + 2));
    if (noisy) {
      ring.resize(slots);
      released.assign(slots, 0);
    }
    for (int t = 1; t < nthreads; ++t)
      threads.emplace_back([this] { workloop(true); });
  }

  ~impl() {
    {
      std::lock_guard<std::mutex> lock(m);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads)
      t.join();
  }

  std::int64_t blocklength(std::int64_t b) const {
    return std::min(blocksize, p.npts - b * blocksize);
  }

  // With the lock held: can this thread draw the next chunk now?
  bool candraw() const {
    return noisy && !drawing && drawn < totalchunks &&
           drawn - used < static_cast<std::int64_t>(ring.size());
  }

  // With the lock held: is a task of the current pass ready to be taken?
  bool cantake() const {
    if (nexttask >= ntasks) return false;
    if (firstchunk < 0) return true;
    const std::int64_t c = firstchunk + nexttask;
    return c < drawn;
  }

  void drawchunk(std::unique_lock<std::mutex>& lock) {
    const std::int64_t c = drawn;
    drawing = true;
    lock.unlock();
    std::vector<noisepair>& chunk = ring[c % ring.size()];
    chunk.resize(static_cast<std::size_t>(blocklength(c % nblocks) / 2));
    noise.drawpairs(chunk);
    lock.lock();
    drawing = false;
    ++drawn;
    // One more task can be taken, or the next chunk drawn: one thread is enough.
    wake.notify_one();
  }

  void releasechunk(std::int64_t c) {
    released[c % ring.size()] = 1;
    while (used < drawn && released[used % ring.size()]) {
      released[used % ring.size()] = 0;
      ++used;
    }
  }

  void runtask(std::unique_lock<std::mutex>& lock) {
    const std::int64_t t = nexttask++;
    const std::function<void(std::int64_t)>& fn = task;
    const std::int64_t chunk = firstchunk < 0 ? -1 : firstchunk + t;
    lock.unlock();
    fn(t);
    lock.lock();
    const bool couldraw = candraw();
    if (chunk >= 0) releasechunk(chunk);
    if (++donetasks == ntasks)
      wake.notify_all();  // the thread waiting for the pass
    else if (!couldraw && candraw())
      wake.notify_one();
  }

  // A thread's work: drawing noise first, so that the one sequential part runs
  // without a pause, then the tasks of the current pass.
  // The thread that started a pass (`forever` false) returns when the pass is
  // complete; the other threads run until the synthesizer stops.
  void workloop(bool forever) {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      if (!forever && donetasks == ntasks) return;
      if (stopping) return;
      if (candraw()) {
        drawchunk(lock);
      } else if (cantake()) {
        runtask(lock);
      } else {
        wake.wait(lock, [&] {
          return stopping || candraw() || cantake() || (!forever && donetasks == ntasks);
        });
      }
    }
  }

  // Runs tasks 0 .. n-1 on all threads, this one included.
  void runpass(std::int64_t n, std::int64_t chunk0, std::function<void(std::int64_t)> fn) {
    {
      std::lock_guard<std::mutex> lock(m);
      ntasks = n;
      nexttask = 0;
      donetasks = 0;
      firstchunk = chunk0;
      task = std::move(fn);
    }
    wake.notify_all();
    workloop(false);
    // Every other thread has finished its task of this pass (donetasks == n)
    // before this returns, so the pass's state can be replaced.
    std::lock_guard<std::mutex> lock(m);
    task = nullptr;
    ntasks = 0;
    nexttask = 0;
    donetasks = 0;
  }

  // The phases of each signal at the start of every block: the recurrence
  // runs through the whole signal once, one signal per task. On one thread
  // the blocks run in order, and the first pass records them as it goes.
  // Returns whether the first pass must record them.
  bool computecheckpoints(std::span<const signalspec> group) {
    if (std::equal(group.begin(), group.end(), cachedspecs.begin(), cachedspecs.end()))
      return false;
    checkpoints.assign(group.size() * static_cast<std::size_t>(nblocks + 1), 0.0);
    cachedspecs.assign(group.begin(), group.end());
    if (nthreads == 1) return true;
    runpass(static_cast<std::int64_t>(group.size()), -1, [&](std::int64_t s) {
      double phi = 0;
      for (std::int64_t b = 0; b < nblocks; ++b) {
        checkpoints[s * (nblocks + 1) + b] = phi;
        phi = advancephase(b * blocksize, b * blocksize + blocklength(b), group[s].f,
                           group[s].i4tones, p.nsps, p.puretone, p.puretonefreq, phi);
      }
    });
    return false;
  }

  // One pass over the period: the noise floor first when `first`, the group's
  // signals in order, the conversion when `last`.
  void pass(std::span<const signalspec> group, bool first, bool last,
            std::span<std::int16_t> iwave) {
    assert(static_cast<std::int64_t>(iwave.size()) == p.npts && group.size() <= groupsize);
    const float a = amplitude(p.snr);
    const std::int64_t chunk0 = noisy ? file * nblocks : -1;
    const bool record = computecheckpoints(group);
    runpass(nblocks, first ? chunk0 : -1, [&](std::int64_t b) {
      const std::int64_t start = b * blocksize, len = blocklength(b);
      if (first) {
        if (noisy) {
          const std::vector<noisepair>& chunk = ring[(chunk0 + b) % ring.size()];
          for (std::int64_t q = 0; q < len / 2; ++q) {
            const noisepair& pr = chunk[q];
            const float fac = pr.fac();
            dat[start + 2 * q] = pr.y * fac;
            dat[start + 2 * q + 1] = pr.x * fac;
          }
        } else {
          std::fill_n(dat.begin() + start, len, 0.0f);
        }
      }
      for (std::size_t s = 0; s < group.size(); ++s) {
        double* ck = &checkpoints[s * (nblocks + 1) + b];
        const double end = addsignalpart(dat, start, start + len, group[s].f, group[s].i4tones, a,
                                         p.nsps, p.puretone, p.puretonefreq, ck[0]);
        if (record) ck[1] = end;
      }
      if (last)
        for (std::int64_t i = start; i < start + len; ++i)
          iwave[i] = tosample(dat[i]);
    });
    if (last) ++file;
  }
};

synthesizer::synthesizer(const runparams& p, int nthreads, noisesource& noise)
    : impl_(std::make_unique<impl>(p, nthreads, noise)) {}
synthesizer::~synthesizer() = default;

void synthesizer::pass(std::span<const signalspec> group, bool first, bool last,
                       std::span<std::int16_t> iwave) {
  impl_->pass(group, first, last, iwave);
}

void synthesizer::synthesize(std::span<const signalspec> signals, std::span<std::int16_t> iwave) {
  std::size_t from = 0;
  do {
    const std::size_t n = std::min(groupsize, signals.size() - from);
    impl_->pass(signals.subspan(from, n), from == 0, from + n == signals.size(), iwave);
    from += n;
  } while (from < signals.size());
}

}  // namespace vesk::driver
