#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "common/require.h"
#include "driver/driver.h"
#include "driver/noise.h"
#include "samples/samples.h"

namespace vesk::driver {
namespace {

// Samples per block: the unit of work. Even, so that every block starts with
// the first value of a noise pair.
constexpr std::int64_t blocksize = 16384;

// Candidate pairs in one chunk of the noise sequence: about 12900 samples,
// a fifth of a millisecond of work.
constexpr std::int64_t chunkpairs = 8192;
// Accepted pairs are at least this share of the candidates of a chunk, all
// but never less (pi / 4 on average): for drawing no more chunks than a run
// needs, give or take one or two.
constexpr double acceptedatleast = 0.75;
// Chunks of noise in the ring at most (64 KB each).
constexpr std::size_t ringchunks = 256;

// The memory for the phases kept from file to file, with the signals they
// belong to: 64 MiB holds every group of a run of about 100000 signals in
// 1-minute files, or 6000 in 30-minute files. Beyond that the last groups
// share one place and are worked out anew.
constexpr std::size_t phasememory = std::size_t{64} << 20;

// Address space left free while the threads start (see impl::impl).
constexpr std::size_t reservebytes = std::size_t{64} << 20;

// The phases of one pass's signals at every block start, kept while the pass
// in the same place of the next file has the same signals.
struct phasecache {
  std::vector<signalparams> signals;
  std::vector<double> checkpoints;  // [signal][block], nblocks + 1 per signal
};

}  // namespace

// The work of one file is split into blocks of samples, and the noise
// sequence into chunks of candidate pairs, each turned into the Gaussian
// samples of its accepted pairs. Every thread draws the next chunk when one
// may be drawn, else takes the next block in order and, in the first pass of
// a file, copies the block's noise from the chunks that hold it: the samples
// of the run's noise are numbered from the first, and the drawn chunks, in
// order, tell which chunk holds which.
//
// The generator behind the sequence is linear, so the state at the start of
// every chunk follows from the previous chunk's by a fixed jump; chunks are
// then drawn side by side on any threads. When the jump cannot be trusted
// (the stream is not the checked inline copy) the chunks are drawn one at a
// time, in order, from the stream itself.
//
struct synthesizer::impl {
  const runparams p;
  noisesource& noise;
  const bool noisy;
  const std::int64_t nblocks;
  const std::int64_t nfiles;    // files the run has
  const std::size_t maxcaches;  // places of passes whose phases are kept

  // The period being built. A file's first pass writes every sample before
  // anything reads one, so the buffer starts uninitialised and its pages are
  // first touched by the threads that fill them, not all by this one.
  std::unique_ptr<float[]> datbuffer;
  std::span<float> dat;

  // Chunks of noise: chunk k in ring[k % ringchunks]. Chunk 0 holds the
  // pairs the source had accepted already; the others chunkpairs candidates.
  struct chunk {
    std::vector<float> samples;
    std::int64_t first = 0;  // number of its first sample, once it is in order
    bool drawn = false;
  };
  const platform::sinepath sine;    // the path of the sines
  const platform::logpath logpath;  // and of the noise's logarithms
  const bool parallelnoise;         // chunks drawn side by side
  const platform::agjump jump;      // the state one chunk on
  platform::agwords nextstate{};    // at the start of chunk `handed`
  const std::int64_t needed;        // noise samples of the whole run
  std::vector<chunk> ring;
  std::int64_t handed = 0;    // chunks given to drawers
  std::int64_t inorder = 0;   // leading chunks drawn
  std::int64_t ordered = 0;   // samples in them
  std::int64_t held = 0;      // the oldest chunk still in the ring
  std::int64_t consumed = 0;  // samples before the first block not finished
  std::int64_t cursor = 0;    // chunk holding the next block's first sample
  bool drawing = false;       // a chunk is drawn from the stream itself

  // The pass being worked on: tasks 0 .. ntasks-1, of which nexttask have
  // been taken and donetasks finished.
  std::int64_t ntasks = 0;
  std::int64_t nexttask = 0;
  std::int64_t donetasks = 0;
  std::int64_t firstsample = -1;        // noise sample of task 0 when the pass needs noise, else -1
  std::vector<std::int64_t> taskchunk;  // chunk of each task's first noise sample
  std::vector<char> taskdone;           // of the tasks of a pass that needs noise
  std::int64_t undone = 0;              // the first of them not finished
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

  impl(const runparams& rp, int n, noisesource& source, bool plain)
      : p(rp),
        noise(source),
        noisy(rp.snr < 90.0f),
        nblocks((rp.npts + blocksize - 1) / blocksize),
        nfiles(std::max<std::int64_t>(rp.nfiles, 0)),
        maxcaches(std::max<std::size_t>(
            1, phasememory / (groupsize * (static_cast<std::size_t>(nblocks + 1) * sizeof(double) +
                                           sizeof(signalparams))))),
        datbuffer(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(rp.npts))),
        dat(datbuffer.get(), static_cast<std::size_t>(rp.npts)),
        sine(plain ? platform::sinepath::library : platform::chosensine()),
        logpath(plain ? platform::logpath::library : platform::chosenlog()),
        parallelnoise(noisy && !plain && source.stream().jumpable()),
        jump(2 * chunkpairs),
        needed(noisy ? nfiles * rp.npts : 0) {
    require("synthesizer", p.npts > 0 && p.npts % 2 == 0, "an even, positive period", p.npts);
    require("synthesizer",
            p.nsps > 0 && signalstart + std::int64_t{coding::nframe} * p.nsps <= p.npts,
            "signals inside the period", p.nsps, p.npts);
    const int wanted = std::max(1, n);
    threads.reserve(static_cast<std::size_t>(wanted - 1));
    // The threads wait for the ring, made below for the threads that started.
    std::unique_lock<std::mutex> lock(m);
    {
      // Address space kept free while the threads start, for the noise ring
      // and the writing of the files: under a memory limit (ulimit -v) the
      // threads' stacks would otherwise take all of it.
      const std::unique_ptr<char[]> reserve(new (std::nothrow) char[reservebytes]);
      // The run goes on with the threads that can be started.
      for (int t = 1; t < wanted; ++t) {
        try {
          threads.emplace_back([this] { workloop(true); });
        } catch (...) {
          break;
        }
      }
    }
    nthreads = static_cast<int>(threads.size()) + 1;
    try {
      taskchunk.resize(static_cast<std::size_t>(nblocks));
      taskdone.resize(static_cast<std::size_t>(nblocks));
      if (noisy) {
        // Two chunks in the making for every thread, and those being used.
        ring.resize(std::min<std::size_t>(ringchunks, 2 * static_cast<std::size_t>(nthreads) + 8));
        for (chunk& c : ring)
          c.samples.reserve(2 * chunkpairs);
        const std::vector<noisepair> pending = noise.takepending();
        ring[0].samples.resize(2 * pending.size());
        handout(pending, ring[0].samples, logpath);
        ring[0].drawn = true;
        handed = 1;
        order();
        if (parallelnoise) nextstate = noise.stream().words();
      }
    } catch (...) {
      stopping = true;
      lock.unlock();
      wake.notify_all();
      for (std::thread& t : threads)
        t.join();
      throw;
    }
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

  // With the lock held: can this thread draw the next chunk now? Not when
  // the chunks drawn and being drawn hold the run's noise (counting the
  // latter low), nor when the ring is full.
  bool candraw() const {
    if (!noisy || ended() || (drawing && !parallelnoise)) return false;
    const double coming =
        static_cast<double>(handed - inorder) * (2 * chunkpairs) * acceptedatleast;
    return static_cast<double>(ordered) + coming < static_cast<double>(needed) &&
           handed - held < static_cast<std::int64_t>(ring.size());
  }

  // With the lock held: is a task of the current pass ready to be taken? One
  // that needs noise waits for the chunks of all its samples.
  bool cantake() const {
    if (ended() || nexttask >= ntasks) return false;
    if (firstsample < 0) return true;
    return firstsample + nexttask * blocksize + blocklength(nexttask) <= ordered;
  }

  // With the lock held: has the current pass ended? Every task taken is
  // finished, and either all are or no more will be taken.
  bool passdone() const { return donetasks == nexttask && (donetasks == ntasks || ended()); }

  // With the lock held: keeps the first exception, and wakes every thread.
  void fail(std::exception_ptr e) {
    if (!error) error = e;
    wake.notify_all();
  }

  // With the lock held: the chunks drawn since, in order, numbered.
  void order() {
    while (inorder < handed && ring[inorder % ring.size()].drawn) {
      chunk& c = ring[inorder % ring.size()];
      c.first = ordered;
      ordered += static_cast<std::int64_t>(c.samples.size());
      ++inorder;
    }
  }

  // With the lock held: frees the chunks every sample of which is consumed.
  void release() {
    while (held < inorder) {
      chunk& c = ring[held % ring.size()];
      if (c.first + static_cast<std::int64_t>(c.samples.size()) > consumed) break;
      c.drawn = false;
      ++held;
    }
  }

  void drawchunk(std::unique_lock<std::mutex>& lock) {
    const std::int64_t k = handed++;
    chunk& c = ring[k % ring.size()];
    const platform::agwords state = nextstate;
    if (parallelnoise)
      nextstate = jump(nextstate);
    else
      drawing = true;
    lock.unlock();
    std::exception_ptr e;
    try {
      std::vector<std::int32_t> values(2 * chunkpairs);
      if (parallelnoise) {
        platform::agwords s = state;
        platform::agfill(s, values);
      } else {
        noise.stream().fill(values);
      }
      std::vector<noisepair> pairs;
      pairs.reserve(chunkpairs);
      acceptpairs(values, pairs);
      c.samples.resize(2 * pairs.size());
      handout(pairs, c.samples, logpath);
    } catch (...) {
      e = std::current_exception();
    }
    lock.lock();
    drawing = false;
    if (e) {
      fail(e);
      return;
    }
    c.drawn = true;
    const std::int64_t before = ordered;
    order();
    // A task may be ready, or the next chunk may be drawn.
    if (ordered != before || parallelnoise) wake.notify_all();
  }

  // The noise samples first .. first + out.size() - 1, from chunk k on.
  void copynoise(std::int64_t first, std::int64_t k, std::span<float> out) const {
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

  void runtask(std::unique_lock<std::mutex>& lock) {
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
  bool runpass(std::int64_t n, std::int64_t sample0, std::function<void(std::int64_t)> fn) {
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

  // The phases of each signal at the start of every block, for the pass in
  // place `place` of its file: the recurrence runs through the whole signal
  // once, one signal per task. On one thread the blocks run in order, and the
  // first pass records them as it goes (`record`). Returns false when
  // stopped.
  bool checkpointsfor(std::span<const signalparams> group, std::size_t place, double*& ck,
                      bool& record) {
    phasecache& c = caches[std::min(place, maxcaches - 1)];
    record = false;
    ck = c.checkpoints.data();
    if (!c.signals.empty() &&
        std::equal(group.begin(), group.end(), c.signals.begin(), c.signals.end()))
      return true;
    c.signals.clear();  // until the phases below are complete
    c.checkpoints.assign(group.size() * static_cast<std::size_t>(nblocks + 1), 0.0);
    phaseruns += static_cast<std::int64_t>(group.size());
    ck = c.checkpoints.data();
    if (nthreads == 1) {
      record = true;
    } else {
      // The signals side by side (addsignals without adding), about as many
      // tasks as there are threads, of a multiple of four signals each (the
      // lanes of a vector) and at most sixteen.
      const std::size_t share = (group.size() + static_cast<std::size_t>(nthreads) - 1) /
                                static_cast<std::size_t>(nthreads);
      const std::size_t per = std::clamp<std::size_t>((share + 3) / 4 * 4, 4, 16);
      const std::int64_t tasks = static_cast<std::int64_t>((group.size() + per - 1) / per);
      const bool complete = runpass(tasks, -1, [&](std::int64_t t) {
        const std::size_t from = static_cast<std::size_t>(t) * per;
        const std::size_t n = std::min(per, group.size() - from);
        std::array<double, groupsize> phi{};
        const std::span<double> ph(phi.data(), n);
        for (std::int64_t b = 0; b < nblocks; ++b) {
          for (std::size_t s = 0; s < n; ++s)
            ck[(from + s) * (nblocks + 1) + b] = phi[s];
          addsignals(dat, b * blocksize, b * blocksize + blocklength(b), group.subspan(from, n),
                     0.0f, p.nsps, p.puretone, p.puretonefreq, ph, false);
        }
      });
      if (!complete) return false;
    }
    c.signals.assign(group.begin(), group.end());
    return true;
  }

  // One pass over the period: the noise floor first when `first`, the group's
  // signals in order, the conversion when `last`.
  bool pass(std::span<const signalparams> group, bool first, bool last,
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
      const std::int64_t sample0 = noisy && first ? (file - 1) * p.npts : -1;
      bool record = false;
      double* checkpoints = nullptr;
      if (!checkpointsfor(group, passinfile, checkpoints, record)) return false;
      const bool complete = runpass(nblocks, sample0, [&](std::int64_t b) {
        const std::int64_t start = b * blocksize, len = blocklength(b);
        const std::span<float> block(dat.data() + start, static_cast<std::size_t>(len));
        if (first) {
          if (noisy) {
            copynoise(sample0 + start, taskchunk[b], block);
          } else {
            std::fill(block.begin(), block.end(), 0.0f);
          }
        }
        // The group's signals side by side, from their phases at the block's
        // start.
        std::array<double, groupsize> phi;
        const std::size_t g = group.size();
        for (std::size_t s = 0; s < g; ++s)
          phi[s] = checkpoints[s * (nblocks + 1) + b];
        addsignals(dat, start, start + len, group, a, p.nsps, p.puretone, p.puretonefreq,
                   std::span<double>(phi.data(), g), true, sine);
        if (record)
          for (std::size_t s = 0; s < g; ++s)
            checkpoints[s * (nblocks + 1) + b + 1] = phi[s];
        if (last) samples::convert(block, iwave.subspan(start, len));
      });
      if (!complete) {
        // The phases recorded by an unfinished pass are not complete.
        if (record) caches[std::min(passinfile, maxcaches - 1)].signals.clear();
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

synthesizer::synthesizer(const runparams& p, int nthreads, noisesource& noise, bool plain)
    : impl_(std::make_unique<impl>(p, nthreads, noise, plain)) {}
synthesizer::~synthesizer() = default;

bool synthesizer::pass(std::span<const signalparams> group, bool first, bool last,
                       std::span<std::int16_t> iwave) {
  return impl_->pass(group, first, last, iwave);
}

bool synthesizer::synthesize(std::span<const signalparams> signals, std::span<std::int16_t> iwave) {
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
