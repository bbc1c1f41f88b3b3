#include <cstdio>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// What the run loop knows about one file before its samples are made: the
// listing lines, the signals, and an error met while reading the messages.
struct fileplan {
  std::string listing;
  std::vector<signalspec> signals;
  std::exception_ptr error;  // the run ends after this file's lines so far
};

fileplan planfile(const runparams& p, std::int64_t k, msglist& list, bool fromlist,
                  const signalspec& commandline, const msgtext& commandsent) {
  fileplan plan;
  list.rewind();
  try {
    for (std::int64_t s = 1; s <= p.nsigs; ++s) {
      signalspec sig = commandline;
      msgtext msgsent = commandsent;
      if (fromlist) {
        int text = 0;
        coding::genvesk(list.next(), 0, msgsent, sig.i4tones, text);
      }
      sig.f = signalfrequency(s, p.nsigs, p.fspan);
      plan.listing += listingline(k, s, sig.f, p.snr, msgsent);
      plan.signals.push_back(sig);
    }
  } catch (...) {
    plan.error = std::current_exception();
  }
  return plan;
}

}  // namespace

// Files are made one after another; while one is being written to disk the
// next is synthesised. The listing lines of a file, and its "Decode error: "
// line, reach the output in the order of a run that does one thing at a time.
void run(const runparams& p, std::FILE* out) {
  const int nthreads = threadcount();
  // The list is opened on every run, whatever the message argument holds.
  msglist list(msglistpath());
  const bool fromlist = p.message.blank();

  std::fputs(listingheader().c_str(), out);
  std::fflush(out);

  synthesizer synth(p, nthreads);
  std::vector<std::int16_t> iwave[2] = {std::vector<std::int16_t>(p.npts),
                                        std::vector<std::int16_t>(p.npts)};

  // A command-line message has the same tones, and the same self-check
  // result, in every file.
  signalspec commandline;
  msgtext commandsent;
  std::string checkline;
  if (!fromlist) {
    int text = 0;
    coding::genvesk(p.message, 0, commandsent, commandline.i4tones, text);
    checkline = selfcheck(p.message, commandline.i4tones);
  }

  // The file being written, and the end of its turn: its commit, then its
  // self-check line.
  std::unique_ptr<samplefile> writing;
  std::future<void> written;
  progressline progress(p.nfiles, stderr);
  auto finishprevious = [&] {
    if (!writing) return;
    written.get();  // a write error ends the run here
    writing.reset();
    if (!checkline.empty()) {
      progress.clear();
      std::fprintf(out, "%s\n", checkline.c_str());
    }
    std::fflush(out);
  };

  for (std::int64_t k = 1; k <= p.nfiles; ++k) {
    progress.update(k);
    std::unique_ptr<samplefile> file;
    try {
      file = std::make_unique<samplefile>(filename(k, p.minutes));
    } catch (...) {
      finishprevious();
      progress.clear();
      throw;
    }
    fileplan plan = planfile(p, k, list, fromlist, commandline, commandsent);
    std::vector<std::int16_t>& samples = iwave[k % 2];
    if (!plan.error) synth.synthesize(plan.signals, samples);
    finishprevious();
    if (!plan.listing.empty()) progress.clear();
    std::fputs(plan.listing.c_str(), out);
    if (plan.error) std::rethrow_exception(plan.error);
    std::fflush(out);
    writing = std::move(file);
    samplefile* f = writing.get();
    if (nthreads > 1) {
      written = std::async(std::launch::async, [f, &samples] { f->commit(samples); });
    } else {
      std::promise<void> now;
      try {
        f->commit(samples);
        now.set_value();
      } catch (...) {
        now.set_exception(std::current_exception());
      }
      written = now.get_future();
    }
  }
  finishprevious();
}

}  // namespace vesk::driver
