// vesk make: the files made on a pool of threads and put in place by the main
// thread in file order, each with its truth rows, so that the truth always
// lists exactly the files in place.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/workpool.h"
#include "outfile/outfile.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/making.h"
#include "vesk/progress.h"

namespace vesk::cli::making {
namespace {

// A file made and written under its temporary name, with its truth rows,
// waiting for its turn to be put in place.
struct madefile {
  std::unique_ptr<outfile::pending> file;
  std::unique_ptr<outfile::pending> meta;  // its SigMF record, with --sigmf
  std::string rows;
  std::string impulses, interferers, noisebed;  // the sidecars' rows
  std::int64_t signals = 0;
  bool done = false;
};

class filerun {
 public:
  filerun(const corpus::options& o, const corpus::planner& plan,
          std::span<const std::int64_t> files, const std::filesystem::path& out, int nthreads,
          std::int64_t kept, std::int64_t keptsignals, truthfile& truth,
          const std::string& recordpath, sidecars side)
      : o_(o),
        plan_(plan),
        files_(files),
        out_(out),
        nfiles_(static_cast<std::int64_t>(files.size())),
        nthreads_(nthreads),
        truth_(truth),
        recordpath_(recordpath),
        side_(side),
        // Files made ahead of the one to be placed next, at most: eight for
        // each thread (so that a thread held up for a while stops no other),
        // within the temporary files that may be open at once.
        window_(std::min<std::int64_t>(8 * nthreads, outfile::maxpending - 8)),
        made_(static_cast<std::size_t>(window_)),
        next_(kept),
        placed_(kept),
        signals_(keptsignals),
        recordedfiles_(kept) {}

  maderun run() {
    {
      progress bar(nfiles_, "files", "vesk make");
      std::vector<std::thread> pool = startpool();
      placeall(bar);
      for (std::thread& t : pool)
        t.join();
    }
    return {placed_, signals_, failed_, error_};
  }

 private:
  madefile& slot(std::int64_t i) { return made_[static_cast<std::size_t>(i % window_)]; }

  void fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(m_);
    if (!failed_) error_ = why;
    failed_ = true;
  }

  // One thread's share: the next file not yet taken, while the window has
  // room, until every file is taken, one has failed or a signal came.
  void work() {
    // Only the main thread takes the ending signals: it puts the files in
    // place, so that a signal never falls between a file and its truth.
    const signals::hold hold;
    corpus::workspace ws;
    for (;;) {
      std::int64_t i = 0;
      {
        std::unique_lock<std::mutex> lock(m_);
        while (next_ < nfiles_ && next_ >= placed_ + window_ && !failed_ &&
               !signals::stoprequested())
          room_.wait_for(lock, std::chrono::milliseconds(100));
        if (next_ >= nfiles_ || failed_ || signals::stoprequested()) break;
        i = next_++;
      }
      try {
        const corpus::fileplan p = plan_.plan(files_[static_cast<std::size_t>(i)]);
        const std::vector<corpus::truthrow> r = corpus::makefile(o_, p, ws);
        if (signals::stoprequested()) break;
        auto f = std::make_unique<outfile::pending>((out_ / p.name).string());
        corpus::writesample(*f, o_, ws);
        std::unique_ptr<outfile::pending> meta;
        if (o_.sigmf) {
          meta = std::make_unique<outfile::pending>((out_ / (p.name + ".sigmf-meta")).string());
          const std::string text = corpus::sigmfmeta(o_, p, r);
          meta->write(text.data(), text.size());
        }
        std::string rows;
        for (const corpus::truthrow& row : r)
          rows += corpus::truthline(row);
        std::lock_guard<std::mutex> lock(m_);
        madefile& m = slot(i);
        m.file = std::move(f);
        m.meta = std::move(meta);
        m.rows = std::move(rows);
        if (side_.impulses) m.impulses = corpus::impulserows(o_, p);
        if (side_.interferers) m.interferers = corpus::interfererrows(o_, p);
        if (side_.noisebed) m.noisebed = corpus::noisebedrows(o_, p);
        m.signals = static_cast<std::int64_t>(r.size());
        m.done = true;
        ready_.notify_all();
      } catch (...) {
        fail(workpool::describe(std::current_exception()));
      }
    }
    std::lock_guard<std::mutex> lock(m_);
    --running_;
    ready_.notify_all();
  }

  // The threads start with the signals held. One that cannot be started (a
  // limit on processes or memory) leaves its files to those that did.
  std::vector<std::thread> startpool() {
    std::vector<std::thread> pool;
    running_ = nthreads_;
    const signals::hold hold;
    std::string why;
    for (int t = 0; t < nthreads_; ++t)
      try {
        pool.emplace_back([this] { work(); });
      } catch (const std::system_error& e) {
        why = e.what();
        break;
      }
    const int started = static_cast<int>(pool.size());
    if (started < nthreads_) {
      std::lock_guard<std::mutex> lock(m_);
      running_ -= nthreads_ - started;
    }
    if (started == 0) {
      fail("cannot start a thread to make the files: " + why);
      placing_ = false;
    }
    return pool;
  }

  // One file put in place with its truth rows, the ending signals held back
  // meanwhile; a failure stops the placing.
  void place(madefile& m) {
    try {
      const signals::hold hold;
      const off_t before = truth_.size();
      const off_t ibefore = side_.impulses ? side_.impulses->size() : 0;
      const off_t obefore = side_.interferers ? side_.interferers->size() : 0;
      const off_t nbefore = side_.noisebed ? side_.noisebed->size() : 0;
      auto undo = [&] {
        truth_.cut(before);
        if (side_.impulses) side_.impulses->cut(ibefore);
        if (side_.interferers) side_.interferers->cut(obefore);
        if (side_.noisebed) side_.noisebed->cut(nbefore);
      };
      try {
        truth_.append(m.rows);
        if (side_.impulses) side_.impulses->append(m.impulses);
        if (side_.interferers) side_.interferers->append(m.interferers);
        if (side_.noisebed) side_.noisebed->append(m.noisebed);
        // The record first: a sample file in place has its record.
        if (m.meta) m.meta->commit();
        m.file->commit();
      } catch (...) {
        undo();
        throw;
      }
      signals_ += m.signals;
    } catch (const outfile::error& e) {
      fail(e.what());
      placing_ = false;
    }
  }

  // corpus.json's counts written again, at most once a second.
  void record(std::int64_t placed) {
    if (!placing_ || placed <= recordedfiles_ ||
        std::chrono::steady_clock::now() - recorded_ <= std::chrono::seconds(1))
      return;
    try {
      outfile::writewhole(recordpath_, corpus::corpusjson(o_, version(), placed, signals_));
    } catch (const outfile::error& e) {
      fail(e.what());
      placing_ = false;
    }
    recorded_ = std::chrono::steady_clock::now();
    recordedfiles_ = placed;
  }

  // The main thread's part: each file in file order as it is made, until
  // every worker has ended.
  void placeall(progress& bar) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      if (placed_ < nfiles_ && slot(placed_).done) {
        madefile m = std::move(slot(placed_));
        slot(placed_) = madefile{};
        lock.unlock();
        if (placing_) place(m);
        m.file.reset();
        m.meta.reset();
        lock.lock();
        if (!placing_) continue;
        ++placed_;
        room_.notify_all();
        const std::int64_t now = placed_;
        lock.unlock();
        bar.update(now);
        lock.lock();
        continue;
      }
      if (running_ == 0) break;
      ready_.wait_for(lock, std::chrono::milliseconds(100));
      const std::int64_t placed = placed_;
      lock.unlock();
      record(placed);
      lock.lock();
    }
  }

  const corpus::options& o_;
  const corpus::planner& plan_;
  std::span<const std::int64_t> files_;
  const std::filesystem::path& out_;
  const std::int64_t nfiles_;
  const int nthreads_;
  truthfile& truth_;
  const std::string& recordpath_;
  sidecars side_;
  const std::int64_t window_;

  std::mutex m_;
  std::condition_variable ready_;  // a file is made, or a worker has ended
  std::condition_variable room_;   // files were put in place
  std::vector<madefile> made_;     // file i at i % window_ while made and not yet placed
  std::int64_t next_;              // the next file to take
  std::int64_t placed_;            // files put in place, in file order
  std::atomic<bool> failed_{false};
  std::string error_;
  int running_ = 0;

  // The main thread's alone.
  bool placing_ = true;
  std::int64_t signals_;
  std::chrono::steady_clock::time_point recorded_ = std::chrono::steady_clock::now();
  std::int64_t recordedfiles_;
};

}  // namespace

maderun makefiles(const corpus::options& o, const corpus::planner& plan,
                  std::span<const std::int64_t> files, const std::filesystem::path& out,
                  int nthreads, std::int64_t kept, std::int64_t keptsignals, truthfile& truth,
                  const std::string& recordpath, sidecars side) {
  filerun r(o, plan, files, out, nthreads, kept, keptsignals, truth, recordpath, side);
  return r.run();
}

}  // namespace vesk::cli::making
