// The inside of the synthesizer of driver.h, for the files that make it:
// synthesizer.cpp (its making, a pass, the calls of driver.h),
// synthesizernoise.cpp (the ring of noise chunks), synthesizertasks.cpp (the
// threads and the tasks of a pass) and synthesizerphases.cpp (the phases kept
// from file to file).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "driver/noise.h"

namespace vesk::driver {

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
struct synthesizer::impl {
  // Samples per block: the unit of work. Even, so that every block starts with
  // the first value of a noise pair.
  static constexpr std::int64_t blocksize = 8192;

  // Candidate pairs in one chunk of the noise sequence: about 12900 samples,
  // a fifth of a millisecond of work.
  static constexpr std::int64_t chunkpairs = 8192;
  // Accepted pairs are at least this share of the candidates of a chunk, all
  // but never less (pi / 4 on average): for drawing no more chunks than a run
  // needs, give or take one or two.
  static constexpr double acceptedatleast = 0.75;
  // Chunks of noise in the ring at most (64 KB each).
  static constexpr std::size_t ringchunks = 256;

  // The memory for the phases kept from file to file, with the signals they
  // belong to: 64 MiB holds every group of a run of about 100000 signals in
  // 1-minute files, or 6000 in 30-minute files. Beyond that the last groups
  // share one place and are worked out anew.
  static constexpr std::size_t phasememory = std::size_t{64} << 20;

  // Address space left free while the threads start (see impl::impl).
  static constexpr std::size_t reservebytes = std::size_t{64} << 20;

  // The phases of one pass's signals at every block start, kept while the pass
  // in the same place of the next file has the same signals.
  struct phasecache {
    std::vector<signalparams> signals;
    std::vector<double> checkpoints;  // [signal][block], nblocks + 1 per signal
  };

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
  // The values and pairs of a chunk being drawn: made when every one is in
  // use (at most one for each thread), then kept for the next chunk, in a
  // list that takes and gives them back without allocating.
  struct drawspace {
    std::vector<std::int32_t> values = std::vector<std::int32_t>(2 * chunkpairs);
    std::vector<noisepair> pairs = std::vector<noisepair>(chunkpairs);
    std::unique_ptr<drawspace> next;
  };
  std::unique_ptr<drawspace> spaces;  // those not in use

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

  impl(const runparams& rp, int n, noisesource& source, bool plain);

  ~impl();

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

  // With the lock held: should this thread draw rather than take a task?
  // Always when the chunks are drawn one at a time, so that the one
  // sequential part runs without a pause. Else when no task is ready, or
  // when the noise in order and coming ahead of the next task is short of
  // two tasks for every thread: the tasks come first, and the noise is
  // drawn ahead where they leave a thread nothing to do (between the passes
  // and at the end of one).
  bool drawfirst() const {
    if (!candraw()) return false;
    if (!parallelnoise || !cantake()) return true;
    if (firstsample < 0) return false;
    const double coming =
        static_cast<double>(handed - inorder) * (2 * chunkpairs) * acceptedatleast;
    const double ahead =
        static_cast<double>(ordered - (firstsample + nexttask * blocksize)) + coming;
    return ahead < static_cast<double>(2 * nthreads * blocksize);
  }

  // With the lock held: is a task of the current pass ready to be taken? One
  // that needs noise waits for the chunks of all its samples.
  bool cantake() const {
    if (ended() || nexttask >= ntasks) return false;
    if (firstsample < 0) return true;
    return firstsample + nexttask * blocksize + blocklength(nexttask) <= ordered;
  }

  // With the lock held: the tasks of the current pass whose noise lies
  // before noise sample x.
  std::int64_t readybefore(std::int64_t x) const {
    if (firstsample < 0 || x >= firstsample + p.npts) return ntasks;
    return std::clamp<std::int64_t>((x - firstsample) / blocksize, 0, ntasks);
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
  void order();

  // With the lock held: frees the chunks every sample of which is consumed.
  void release();

  void drawchunk(std::unique_lock<std::mutex>& lock);

  // The noise samples first .. first + out.size() - 1, from chunk k on.
  void copynoise(std::int64_t first, std::int64_t k, std::span<float> out) const;

  void runtask(std::unique_lock<std::mutex>& lock);

  // A thread's work: drawing noise or taking a task of the current pass, as
  // drawfirst() says, or waiting for either.
  // The thread that started a pass (`forever` false) returns when the pass is
  // complete; the other threads run until the synthesizer stops.
  void workloop(bool forever);

  // Runs tasks 0 .. n-1 on all threads, this one included. Returns false when
  // stopped; throws what any thread threw.
  bool runpass(std::int64_t n, std::int64_t sample0, std::function<void(std::int64_t)> fn);

  // The phases of each signal at the start of every block, for the pass in
  // place `place` of its file: the recurrence runs through the whole signal
  // once, one signal per task. On one thread the blocks run in order, and the
  // first pass records them as it goes (`record`). Returns false when
  // stopped.
  bool checkpointsfor(std::span<const signalparams> group, std::size_t place, double*& ck,
                      bool& record);

  // One pass over the period: the noise floor first when `first`, the group's
  // signals in order, the conversion when `last`.
  bool pass(std::span<const signalparams> group, bool first, bool last,
            std::span<std::int16_t> iwave);
};

}  // namespace vesk::driver
