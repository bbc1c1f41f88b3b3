#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/require.h"
#include "driver/driver.h"
#include "driver/noise.h"

namespace vesk::driver {
namespace {

// Samples per block: the unit of work. Even, so that every block starts with
// the first value of a noise pair.
constexpr std::int64_t blocksize = 16384;
constexpr std::size_t groupsize = synthesizer::groupsize;

// The memory for the phases kept from file to file: 64 MiB holds every group
// of a run of about 200000 signals in 1-minute files, or 6000 in 30-minute
// files. Beyond that the last groups share one place and are worked out anew.
constexpr std::size_t phasememory = std::size_t{64} << 20;

// The phases of one pass's signals at every block start, kept while the pass
// in the same place of the next file has the same signals.
struct phasecache {
  std::vector<signalspec> specs;
  std::vector<double> checkpoints;  // [signal][block], nblocks + 1 per signal
};

}  // namespace

// The work of one file is split into blocks of samples. Every thread takes the
// next block in order and, in the first pass, fills it with noise from the
// block's chunk of noise pairs; a chunk is drawn from the one noise sequence
// by whichever thread finds the next chunk missing and nobody drawing. So the
// sequence runs in order, on one thread at a time, ahead of the blocks, while
// the other threads turn earlier chunks and the signals into samples.
//
// Whatever a thread throws while drawing or working on a task is kept and
// ends the pass: no more tasks are taken, the tasks in progress finish, and
// the thread that started the pass throws it.
struct synthesizer::impl {
  const runparams p;
  noisesource& noise;
  const bool noisy;
  const std::int64_t nblocks;
  const std::int64_t nfiles;       // files the run has
  const std::int64_t totalchunks;  // chunks of noise of the whole run
  const std::size_t maxcaches;     // places of passes whose phases are kept

  std::vector<float> dat;  // the period being built

  // Ring of noise chunks: chunk c is block c % nblocks of file c / nblocks.
  std::vector<std::vector<noisepair>> ring;
  std::int64_t drawn = 0;  // chunks drawn so far
  std::int64_t used = 0;   // the oldest chunk still in the ring
  std::vector<char> released;
  bool drawing = false;

  // The pass being worked on: tasks 0 .. ntasks-1, of which nexttask have
  // been taken and donetasks finished.
  std::int64_t ntasks = 0;
  std::int64_t nexttask = 0;
  std::int64_t donetasks = 0;
  std::int64_t firstchunk = -1;  // chunk of task 0 when the pass needs noise, else -1
  std::function<void(std::int64_t)> task;

  bool stopping = false;     // the synthesizer is being destroyed
  bool halted = false;       // stop() was called
  std::exception_ptr error;  // the first exception of any thread
  mutable std::mutex m;
  std::condition_variable wake;  // any change of the state above
  std::vector<std::thread> threads;
  int nthreads = 1;  // the threads working, this one included

  std::int64_t file = 0;           // files begun so far
  std::size_t passinfile = 0;      // place of the current pass within its file
  std::vector<phasecache> caches;  // by place within the file
  std::int64_t phaseruns = 0;

  impl(const runparams& rp, int n, noisesource& source)
      : p(rp),
        noise(source),
        noisy(rp.snr < 90.0f),
        nblocks((rp.npts + blocksize - 1) / blocksize),
        nfiles(std::max<std::int64_t>(rp.nfiles, 0)),
        totalchunks(noisy ? nblocks * nfiles : 0),
        maxcaches(std::max<std::size_t>(
            1, phasememory / (groupsize * static_cast<std::size_t>(nblocks + 1) * sizeof(double)))),
        dat(static_cast<std::size_t>(rp.npts)) {
    require("synthesizer", p.npts > 0 && p.npts % 2 == 0, "an even, positive period", p.npts);
    require("synthesizer",
            p.nsps > 0 && signalstart + std::int64_t{coding::nframe} * p.nsps <= p.npts,
            "signals inside the period", p.nsps, p.npts);
    const int wanted = std::max(1, n);
    const std::size_t slots = static_cast<std::size_t>(std::max(64, 2 * wanted + 2));
    if (noisy) {
      ring.resize(slots);
      released.assign(slots, 0);
    }
    // The run goes on with the threads that can be started.
    threads.reserve(static_cast<std::size_t>(wanted - 1));
    for (int t = 1; t < wanted; ++t) {
      try {
        threads.emplace_back([this] { workloop(true); });
      } catch (...) {
        break;
      }
    }
    nthreads = static_cast<int>(threads.size()) + 1;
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

  // With the lock held: no more work, for an error or a stop.
  bool ended() const { return halted || error != nullptr; }

  // With the lock held: can this thread draw the next chunk now?
  bool candraw() const {
    return noisy && !ended() && !drawing && drawn < totalchunks &&
           drawn - used < static_cast<std::int64_t>(ring.size());
  }

  // With the lock held: is a task of the current pass ready to be taken?
  bool cantake() const {
    if (ended() || nexttask >= ntasks) return false;
    if (firstchunk < 0) return true;
    const std::int64_t c = firstchunk + nexttask;
    return c < drawn;
  }

  // With the lock held: has the current pass ended? Every task taken is
  // finished, and either all are or no more will be taken.
  bool passdone() const { return donetasks == nexttask && (donetasks == ntasks || ended()); }

  // With the lock held: keeps the first exception, and wakes every thread.
  void fail(std::exception_ptr e) {
    if (!error) error = e;
    wake.notify_all();
  }

  void drawchunk(std::unique_lock<std::mutex>& lock) {
    const std::int64_t c = drawn;
    drawing = true;
    lock.unlock();
    std::exception_ptr e;
    try {
      std::vector<noisepair>& chunk = ring[c % ring.size()];
      chunk.resize(static_cast<std::size_t>(blocklength(c % nblocks) / 2));
      noise.drawpairs(chunk);
    } catch (...) {
      e = std::current_exception();
    }
    lock.lock();
    drawing = false;
    if (e) {
      fail(e);
      return;
    }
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
    std::exception_ptr e;
    try {
      fn(t);
    } catch (...) {
      e = std::current_exception();
    }
    lock.lock();
    const bool couldraw = candraw();
    if (chunk >= 0) releasechunk(chunk);
    ++donetasks;
    if (e) fail(e);
    if (passdone())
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
      if (!forever && passdone()) return;
      if (stopping) return;
      if (candraw()) {
        drawchunk(lock);
      } else if (cantake()) {
        runtask(lock);
      } else {
        wake.wait(lock,
                  [&] { return stopping || candraw() || cantake() || (!forever && passdone()); });
      }
    }
  }

  // Runs tasks 0 .. n-1 on all threads, this one included. Returns false when
  // stopped; throws what any thread threw.
  bool runpass(std::int64_t n, std::int64_t chunk0, std::function<void(std::int64_t)> fn) {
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

  // The phases of each signal at the start of every block, for the pass in
  // place `place` of its file: the recurrence runs through the whole signal
  // once, one signal per task. On one thread the blocks run in order, and the
  // first pass records them as it goes (`record`). Returns false when
  // stopped.
  bool checkpointsfor(std::span<const signalspec> group, std::size_t place, double*& ck,
                      bool& record) {
    phasecache& c = caches[std::min(place, maxcaches - 1)];
    record = false;
    ck = c.checkpoints.data();
    if (!c.specs.empty() && std::equal(group.begin(), group.end(), c.specs.begin(), c.specs.end()))
      return true;
    c.specs.clear();  // until the phases below are complete
    c.checkpoints.assign(group.size() * static_cast<std::size_t>(nblocks + 1), 0.0);
    phaseruns += static_cast<std::int64_t>(group.size());
    ck = c.checkpoints.data();
    if (nthreads == 1) {
      record = true;
    } else {
      const bool complete =
          runpass(static_cast<std::int64_t>(group.size()), -1, [&](std::int64_t s) {
            double phi = 0;
            for (std::int64_t b = 0; b < nblocks; ++b) {
              ck[s * (nblocks + 1) + b] = phi;
              phi = advancephase(b * blocksize, b * blocksize + blocklength(b), group[s].f,
                                 group[s].i4tones, p.nsps, p.puretone, p.puretonefreq, phi);
            }
          });
      if (!complete) return false;
    }
    c.specs.assign(group.begin(), group.end());
    return true;
  }

  // One pass over the period: the noise floor first when `first`, the group's
  // signals in order, the conversion when `last`.
  bool pass(std::span<const signalspec> group, bool first, bool last,
            std::span<std::int16_t> iwave) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (error) std::rethrow_exception(error);
      if (halted) return false;
    }
    require("synthesizer::pass", static_cast<std::int64_t>(iwave.size()) == p.npts,
            "iwave of the period's size", static_cast<long long>(iwave.size()), p.npts);
    require("synthesizer::pass", group.size() <= groupsize, "at most groupsize signals",
            static_cast<long long>(group.size()), groupsize);
    if (first) {
      require("synthesizer::pass", file < nfiles, "no more files than the run has", file + 1,
              nfiles);
      ++file;
      passinfile = 0;
    } else {
      ++passinfile;
    }
    try {
      if (caches.size() <= std::min(passinfile, maxcaches - 1))
        caches.resize(std::min(passinfile, maxcaches - 1) + 1);
      const float a = amplitude(p.snr);
      const std::int64_t chunk0 = noisy ? (file - 1) * nblocks : -1;
      bool record = false;
      double* checkpoints = nullptr;
      if (!checkpointsfor(group, passinfile, checkpoints, record)) return false;
      const bool complete = runpass(nblocks, first ? chunk0 : -1, [&](std::int64_t b) {
        const std::int64_t start = b * blocksize, len = blocklength(b);
        const std::span<float> block(dat.data() + start, static_cast<std::size_t>(len));
        if (first) {
          if (noisy) {
            handout(ring[(chunk0 + b) % ring.size()], block);
          } else {
            std::fill(block.begin(), block.end(), 0.0f);
          }
        }
        for (std::size_t s = 0; s < group.size(); ++s) {
          double* ck = &checkpoints[s * (nblocks + 1) + b];
          const double end = addsignalpart(dat, start, start + len, group[s].f, group[s].i4tones, a,
                                           p.nsps, p.puretone, p.puretonefreq, ck[0]);
          if (record) ck[1] = end;
        }
        if (last) convert(block, iwave.subspan(start, len));
      });
      if (!complete) {
        // The phases recorded by an unfinished pass are not complete.
        if (record) caches[std::min(passinfile, maxcaches - 1)].specs.clear();
        return false;
      }
      return true;
    } catch (...) {
      std::lock_guard<std::mutex> lock(m);
      fail(std::current_exception());
      throw;
    }
  }
};

synthesizer::synthesizer(const runparams& p, int nthreads, noisesource& noise)
    : impl_(std::make_unique<impl>(p, nthreads, noise)) {}
synthesizer::~synthesizer() = default;

bool synthesizer::pass(std::span<const signalspec> group, bool first, bool last,
                       std::span<std::int16_t> iwave) {
  return impl_->pass(group, first, last, iwave);
}

bool synthesizer::synthesize(std::span<const signalspec> signals, std::span<std::int16_t> iwave) {
  std::size_t from = 0;
  do {
    const std::size_t n = std::min(groupsize, signals.size() - from);
    if (!impl_->pass(signals.subspan(from, n), from == 0, from + n == signals.size(), iwave))
      return false;
    from += n;
  } while (from < signals.size());
  return true;
}

void synthesizer::stop() {
  std::lock_guard<std::mutex> lock(impl_->m);
  impl_->halted = true;
  impl_->wake.notify_all();
}

std::int64_t synthesizer::phaseruns() const {
  return impl_->phaseruns;
}

}  // namespace vesk::driver
