// checkall: the signals of a corpus, file by file on a pool of threads.
#include <exception>
#include <unordered_map>

#include "audio/audio.h"
#include "check/check.h"
#include "common/workpool.h"

namespace vesk::check {

// Groups the signals by file, checks each file as one task of the pool and puts each result back
// at its signal's index. A task writes only the entries of results and errors that belong to its
// own file, so these need no lock.
std::vector<result> checkall(std::span<const signal> signals, const std::string& folder,
                             const options& opt,
                             const std::function<void(std::int64_t, std::int64_t)>& progress) {
  // The files in the order their first signal appears, with their signals.
  std::vector<std::string> files;
  // For each file, the indices of its signals in the input, where they need not be adjacent.
  std::vector<std::vector<std::size_t>> members;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    // emplace leaves an existing entry alone, so at->second is the file's number whether new or
    // already seen: files A, B, A give the members {0, 2} and {1}.
    const auto [at, fresh] = index.emplace(signals[i].file, files.size());
    if (fresh) {
      files.push_back(signals[i].file);
      members.emplace_back();
    }
    members[at->second].push_back(i);
  }

  std::vector<result> results(signals.size());
  std::vector<std::exception_ptr> errors(files.size());
  auto task = [&](std::int64_t k, int) {
    const auto f = static_cast<std::size_t>(k);
    try {
      const std::string path = folder.empty() ? files[f] : folder + "/" + files[f];
      const audio::sound snd = audio::readfile(path, opt.channel);
      const auto n = static_cast<std::int64_t>(snd.samples.size());
      if (opt.minutes != 0 && snd.minutes != opt.minutes)
        throw audio::error(path + ": " + std::to_string(n) + " samples, a " +
                           std::to_string(snd.minutes) + "-minute period; " + opt.minutesfrom +
                           " has " + std::to_string(coding::samplesperfile(opt.minutes)) + " (" +
                           std::to_string(opt.minutes) + "-minute periods)");
      std::vector<signal> infile;
      for (std::size_t i : members[f]) {
        // A last_sample of 0, not known, passes for a file of any length.
        if (signals[i].last_sample > n)
          throw audio::error(path + ": " + std::to_string(n) + " samples, but signal " +
                             std::to_string(signals[i].signal) + " lasts to sample " +
                             std::to_string(signals[i].last_sample));
        // The file's signals go to checkperiod together, since the noise estimate must leave out
        // the bands of them all.
        infile.push_back(signals[i]);
      }
      const std::vector<float> x(snd.samples.begin(), snd.samples.end());
      const auto others = opt.others.find(files[f]);
      const std::vector<result> r =
          checkperiod(x, snd.minutes, infile, opt,
                      others == opt.others.end() ? std::span<const spectrum::band>()
                                                 : std::span<const spectrum::band>(others->second));
      // checkperiod answers in the order of infile, which is that of members[f], so r[i] belongs
      // to members[f][i].
      for (std::size_t i = 0; i < r.size(); ++i)
        results[members[f][i]] = r[i];
    } catch (...) {
      // Stored by file so that the handler below can choose by file order instead of by which
      // thread failed first; the rethrow lets the pool see the failure.
      errors[f] = std::current_exception();
      throw;
    }
  };
  if (!files.empty()) spectrum::prepare(spectrum::noisewindow);
  const auto all = static_cast<std::int64_t>(files.size());
  workpool::hooks h;
  h.stop = opt.stop;
  if (progress) h.done = [&](std::int64_t done) { progress(done, all); };
  try {
    workpool::run(all, opt.threads, task, h);
  } catch (...) {
    // The first file in order that failed, of those begun.
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
    // Reached when no task stored an error, so the exception came from the run itself.
    throw;
  }
  if (progress) progress(all, all);
  return results;
}

}  // namespace vesk::check
