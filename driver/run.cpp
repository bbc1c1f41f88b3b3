#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/heldtext.h"
#include "samples/names.h"
#include "signals/signals.h"

namespace vesk::driver {
namespace {

// Up to a pass's worth of a file's signals, planned before their samples are
// made: their listing lines, the signals, and an error met while reading the
// messages (the run ends after the lines planned so far).
struct groupplan {
  std::string listing;
  std::vector<signalparams> signals;
  std::exception_ptr error;
};

groupplan plangroup(const runparams& p, std::int64_t k, std::int64_t from, std::int64_t to,
                    msglist& list, bool fromlist, const signalparams& commandline,
                    const msgtext& commandsent) {
  groupplan plan;
  try {
    for (std::int64_t s = from; s <= to; ++s) {
      signalparams sig = commandline;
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

// A file made and on its way to the disk, with what is printed once it is in
// place: its listing lines and its "Decode error: " line.
struct madefile {
  std::unique_ptr<samplefile> file;
  std::unique_ptr<heldtext> listing;
  std::future<void> written;  // the write, done or being done
};

}  // namespace

// Files are made one after another; while one is being written to disk the
// next is synthesised. A file's listing lines, and its "Decode error: " line,
// are printed once the file is in place, so that the listing never describes
// a file that a failed run did not leave; they reach the output in the order
// of a run that does one thing at a time.
void run(const runparams& p, std::FILE* out) {
  const int nthreads = threadcount();
  const bool plain = plainpaths();
  // The list is opened on every run, whatever the message argument holds.
  msglist list(msglistpath());
  const bool fromlist = p.message.blank();

  std::fputs(listingheader().c_str(), out);
  flush(out);

  // The sample buffers outlive the synthesizer and the writer that use them.
  // A file's last pass converts every sample into its buffer before the
  // buffer is written, so they start uninitialised: their pages are first
  // touched by the threads of the synthesis.
  const std::size_t npts = static_cast<std::size_t>(p.npts);
  const std::unique_ptr<std::int16_t[]> buffers =
      std::make_unique_for_overwrite<std::int16_t[]>(2 * npts);
  const std::span<std::int16_t> iwave[2] = {{buffers.get(), npts}, {buffers.get() + npts, npts}};
  std::unique_ptr<synthesizer> synth;
  {
    // Only this thread takes the signals that end the run: the threads of
    // the synthesis inherit the hold.
    const signals::hold held;
    synth = std::make_unique<synthesizer>(p, nthreads, runnoise(), plain);
  }

  // A command-line message has the same tones, and the same self-check
  // result, in every file.
  signalparams commandline;
  msgtext commandsent;
  std::string checkline;
  if (!fromlist) {
    int text = 0;
    coding::genvesk(p.message, 0, commandsent, commandline.i4tones, text);
    checkline = selfcheck(p.message, commandline.i4tones);
  }

  progressline progress(p.nfiles, stderr);
  // Puts a written file into place and prints its lines. The ending signals
  // wait meanwhile, so that a run they end leaves the lines of every file it
  // leaves and of no other.
  auto place = [&](madefile& made) {
    const signals::hold held;
    made.file->place();
    progress.clear();
    made.listing->release(out);
    if (!checkline.empty()) std::fprintf(out, "%s\n", checkline.c_str());
    flush(out);
  };
  // The file being written: its write ends (a write error ends the run here),
  // and it is put into place.
  madefile writing;
  auto finishprevious = [&] {
    if (!writing.file) return;
    writing.written.get();
    place(writing);
    writing = madefile{};
  };

  const std::int64_t group = synthesizer::groupsize;
  for (std::int64_t k = 1; k <= p.nfiles; ++k) {
    progress.update(k);
    madefile made;
    try {
      made.file = std::make_unique<samplefile>(samples::vesksimname(k, p.minutes));
    } catch (...) {
      finishprevious();
      progress.clear();
      throw;
    }
    made.listing =
        std::make_unique<heldtext>("the listing of " + samples::vesksimname(k, p.minutes));
    const std::span<std::int16_t> samples = iwave[k % 2];
    list.rewind();
    // The signals in passes of a group each, so that a run of any number of
    // signals holds one group at a time.
    std::int64_t from = 1;
    bool last = false;
    do {
      const std::int64_t to = std::min<std::int64_t>(p.nsigs, from + group - 1);
      last = to >= p.nsigs;
      groupplan plan = plangroup(p, k, from, to, list, fromlist, commandline, commandsent);
      // A write that fails stops the synthesis at once; its error ends the
      // run in finishprevious.
      const bool complete = plan.error || synth->pass(plan.signals, from == 1, last, samples);
      // The previous file's turn ends before this file's first lines.
      if (from == 1) finishprevious();
      if (!complete) throw failure(exit_failure, "vesksim: the synthesis was stopped");
      made.listing->add(plan.listing);
      if (plan.error) {
        // The lines of the messages read before the error are printed with it.
        progress.clear();
        made.listing->release(out);
        std::fflush(out);
        std::rethrow_exception(plan.error);
      }
      from = to + 1;
    } while (!last);

    // The write goes on beside the next file's synthesis when a thread can
    // be started for it, else it is done here and now.
    samplefile* f = made.file.get();
    if (nthreads > 1) {
      try {
        const signals::hold held;
        made.written = std::async(std::launch::async, [f, samples, &synth] {
          try {
            f->write(samples);
          } catch (...) {
            synth->stop();
            throw;
          }
        });
      } catch (const std::exception&) {
        // No thread for it (a process or memory limit): written below.
      }
    }
    if (!made.written.valid()) {
      f->write(samples);
      place(made);
      continue;
    }
    writing = std::move(made);
  }
  finishprevious();
}

}  // namespace vesk::driver
