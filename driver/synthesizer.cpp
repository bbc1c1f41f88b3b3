// The synthesizer: its making and ending, one pass over the period, and the
// calls of driver.h.
#include <algorithm>
#include <array>
#include <new>

#include "common/require.h"
#include "driver/synthesizer.h"
#include "samples/samples.h"

namespace vesk::driver {

synthesizer::impl::impl(const runparams& rp, int n, noisesource& source, bool plain)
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
      // Two chunks in the making for every thread, those being used, and a
      // period's worth drawn ahead while no task is ready (between the passes
      // and at the end of one).
      const auto perperiod = static_cast<std::size_t>(
          static_cast<double>(p.npts) / (2 * chunkpairs * acceptedatleast) + 1);
      ring.resize(std::min<std::size_t>(ringchunks,
                                        2 * static_cast<std::size_t>(nthreads) + 8 + perperiod));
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

synthesizer::impl::~impl() {
  {
    std::lock_guard<std::mutex> lock(m);
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& t : threads)
    t.join();
}

bool synthesizer::impl::pass(std::span<const signalparams> group, bool first, bool last,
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
    require("synthesizer::pass", file < nfiles, "no more files than the run has", file + 1, nfiles);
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
