// checkall: the signals of a corpus, file by file on a pool of threads.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "audio/audio.h"
#include "check/check.h"

namespace vesk::check {

std::vector<result> checkall(std::span<const signal> signals, const std::string& folder,
                             const options& opt,
                             const std::function<void(std::int64_t, std::int64_t)>& progress) {
  // The files in the order their first signal appears, with their signals.
  std::vector<std::string> files;
  std::vector<std::vector<std::size_t>> members;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const auto [at, fresh] = index.emplace(signals[i].file, files.size());
    if (fresh) {
      files.push_back(signals[i].file);
      members.emplace_back();
    }
    members[at->second].push_back(i);
  }

  std::vector<result> results(signals.size());
  std::vector<std::exception_ptr> errors(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::condition_variable changed;
  std::int64_t done = 0;

  auto work = [&] {
    for (;;) {
      if (failed.load() || (opt.stop && opt.stop())) return;
      const std::size_t f = next.fetch_add(1);
      if (f >= files.size()) return;
      try {
        const std::string path = folder.empty() ? files[f] : folder + "/" + files[f];
        const audio::sound snd = audio::readfile(path);
        const std::vector<float> x(snd.samples.begin(), snd.samples.end());
        std::vector<signal> infile;
        for (std::size_t i : members[f])
          infile.push_back(signals[i]);
        const std::vector<result> r = checkperiod(x, snd.minutes, infile, opt);
        for (std::size_t k = 0; k < r.size(); ++k)
          results[members[f][k]] = r[k];
      } catch (...) {
        errors[f] = std::current_exception();
        failed.store(true);
      }
      const std::lock_guard<std::mutex> hold(lock);
      ++done;
      changed.notify_all();
    }
  };

  const int nthreads =
      std::max(1, std::min(opt.threads, static_cast<int>(std::max<std::size_t>(files.size(), 1))));
  std::vector<std::thread> pool;
  for (int t = 0; t < nthreads; ++t)
    pool.emplace_back(work);
  {
    std::unique_lock<std::mutex> hold(lock);
    const std::int64_t all = static_cast<std::int64_t>(files.size());
    while (done < all && !failed.load() && !(opt.stop && opt.stop())) {
      if (progress) progress(done, all);
      changed.wait_for(hold, std::chrono::milliseconds(250));
    }
  }
  for (std::thread& t : pool)
    t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  if (progress)
    progress(static_cast<std::int64_t>(files.size()), static_cast<std::int64_t>(files.size()));
  return results;
}

}  // namespace vesk::check
