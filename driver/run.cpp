#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// Up to a pass's worth of a file's signals, planned before their samples are
// made: their listing lines, the signals, and an error met while reading the
// messages (the run ends after the lines planned so far).
struct groupplan {
  std::string listing;
  std::vector<signalspec> signals;
  std::exception_ptr error;
};

groupplan plangroup(const runparams& p, std::int64_t k, std::int64_t from, std::int64_t to,
                    msglist& list, bool fromlist, const signalspec& commandline,
                    const msgtext& commandsent) {
  groupplan plan;
  try {
    for (std::int64_t s = from; s <= to; ++s) {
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

// Output that cannot be written fails the run at once, rather than after
// every file has been made for nobody.
void flush(std::FILE* out) {
  errno = 0;
  if (std::fflush(out) == 0 && !std::ferror(out)) return;
  const int err = errno;
  throw failure(exit_failure, std::string("vesksim: cannot write the listing to standard output") +
                                  (err != 0 ? ": " : "") + (err != 0 ? std::strerror(err) : ""));
}

}  // namespace

// Files are made one after another; while one is being written to disk the
// next is synthesised. The listing lines of a file, and its "Decode error: "
// line, reach the output in the order of a run that does one thing at a time.
void run(const runparams& p, std::FILE* out) {
  const int nthreads = threadcount();
  const bool plain = plainpaths();
  // The list is opened on every run, whatever the message argument holds.
  msglist list(msglistpath());
  const bool fromlist = p.message.blank();

  std::fputs(listingheader().c_str(), out);
  flush(out);

  std::unique_ptr<synthesizer> synth;
  {
    // Only this thread takes the signals that end the run (see samplefile).
    endsignalblock block;
    synth = std::make_unique<synthesizer>(p, nthreads, runnoise(), plain);
  }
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
    flush(out);
  };

  const std::int64_t group = synthesizer::groupsize;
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
    std::vector<std::int16_t>& samples = iwave[k % 2];
    list.rewind();
    // The signals in passes of a group each, so that a run of any number of
    // signals holds one group at a time.
    std::int64_t from = 1;
    bool last = false;
    do {
      const std::int64_t to = std::min<std::int64_t>(p.nsigs, from + group - 1);
      last = to >= p.nsigs;
      groupplan plan = plangroup(p, k, from, to, list, fromlist, commandline, commandsent);
      if (!plan.error) synth->pass(plan.signals, from == 1, last, samples);
      // The previous file's turn ends before this file's first lines.
      if (from == 1) finishprevious();
      if (!plan.listing.empty()) progress.clear();
      std::fputs(plan.listing.c_str(), out);
      if (plan.error) std::rethrow_exception(plan.error);
      flush(out);
      from = to + 1;
    } while (!last);

    writing = std::move(file);
    samplefile* f = writing.get();
    if (nthreads > 1) {
      endsignalblock block;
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
