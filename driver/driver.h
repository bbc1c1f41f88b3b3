// The simulator driver: command line, run loop, listing, noise floor, tone
// synthesis, sample files and the decode self-check.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "coding/coding.h"
#include "common/text.h"
#include "driver/periods.h"
#include "platform/platform.h"
#include "progress/line.h"

namespace vesk::outfile {
class pending;
}

namespace vesk::driver {

// Exit statuses of the program.
inline constexpr int exit_ok = 0;        // a finished run, or the usage text
inline constexpr int exit_failure = 1;   // the run failed while working (files, message list)
inline constexpr int exit_badvalue = 2;  // a command-line value that cannot be used
// A run stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE ends by that signal
// (status 128 + signal).

using coding::samplerate;
inline constexpr std::int64_t signalstart = 12000;  // samples before a signal's first sample

// An error that ends the run: one line for standard error and the exit status.
class failure : public std::runtime_error {
 public:
  failure(int status, const std::string& line) : std::runtime_error(line), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The six arguments, read and checked.
struct runparams {
  msgtext message;   // blank selects the message list
  double fspan = 0;  // Hz
  std::int32_t nsigs = 0;
  std::int32_t minutes = 0;
  float snr = 0;  // dB
  std::int32_t nfiles = 0;
  bool puretone = false;   // message begins with "sin"
  float puretonefreq = 0;  // Hz, in pure-tone mode
  std::int32_t nsps = 0;   // samples per symbol
  std::int64_t npts = 0;   // samples per file
};

// `text` in double quotes for an error line, control characters written as
// \n, \r, \t or \xHH so that the line stays one line.
std::string quoted(std::string_view text);

// The five lines printed for a wrong number of arguments.
std::string usagetext();

// Reads the six arguments (argv[1..6]). Throws failure: exit_badvalue for an
// unreadable number, a bad period ("Bad value for minutes.") or a pure-tone
// message without a frequency.
runparams readargs(std::span<const char* const> args);

// The listing header (two lines, each ending in a newline).
std::string listingheader();

// One listing line (format i3,i4,f10.3,f7.1,2x,a22 and a newline).
std::string listingline(std::int64_t k, std::int64_t s, double freq, float snr,
                        const msgtext& msgsent);

// Frequency in Hz of signal s (1..nsigs) of a file.
double signalfrequency(std::int64_t s, std::int32_t nsigs, double fspan);

// The noise source of the run (see noise.h): its sequence runs on from file
// to file.
class noisesource;
noisesource& runnoise();

// Signal amplitude for an SNR in dB: 10^(0.05 * snr) in single precision.
float amplitude(float snr);

// One signal of a file, as the synthesis needs it.
struct signalparams {
  double f = 0;  // Hz
  coding::tones i4tones{};
  friend bool operator==(const signalparams&, const signalparams&) = default;
};

// Adds the samples with indices first .. last-1 (index i is position i+1) of
// one signal at amplitude a to dat, starting from phase phi, and returns the
// phase after the last of them. Indices outside the signal are skipped. A
// signal built in parts this way, each part starting from the phase the
// previous part returned, is the same signal to the bit. Requires nsps > 0 and
// dat long enough for the whole signal (signalstart + 85 * nsps samples);
// first and last may be anything.
double addsignalpart(std::span<float> dat, std::int64_t first, std::int64_t last, double f,
                     const coding::tones& i4tones, float a, std::int32_t nsps, bool puretone,
                     float puretonefreq, double phi);

// The phase of a signal after the samples first .. last-1, starting from phi,
// by the same recurrence as addsignalpart but without adding anything.
double advancephase(std::int64_t first, std::int64_t last, double f, const coding::tones& i4tones,
                    std::int32_t nsps, bool puretone, float puretonefreq, double phi);

// The same for several signals at once, at amplitude a: each sample sums the
// signals of `group` in their order, signal s running from phase phi[s], and
// phi[s] receives its phase after sample last-1. With `add` false only the
// phases advance. phi holds one phase per signal of the group. The sines
// come by `sine` (platform::sines): the results are the same by every path.
void addsignals(std::span<float> dat, std::int64_t first, std::int64_t last,
                std::span<const signalparams> group, float a, std::int32_t nsps, bool puretone,
                float puretonefreq, std::span<double> phi, bool add = true,
                platform::sinepath sine = platform::chosensine());

// Adds one continuous-phase 9-tone signal at frequency f (Hz) starting at
// sample signalstart + 1 (position 12001), 85 symbols of nsps samples each. In
// pure-tone mode every symbol sounds at puretonefreq instead. Requires what
// addsignalpart does.
void addsignal(std::span<float> dat, double f, const coding::tones& i4tones, float snr,
               std::int32_t nsps, bool puretone, float puretonefreq);

// A sample file being written: created under a temporary name in the same
// folder and renamed into place by commit(), or write() and place(), by
// outfile::pending replacing the name itself (naming::byname) with the file
// in vesksim's layout (samples::writeraw44). Until then the file does not
// exist under its own name; an object destroyed before it is in place removes
// the temporary file, and so does an ending signal. Creating it fails
// (failure naming the file) when the temporary file cannot be made or when a
// folder holds the name.
class samplefile {
 public:
  explicit samplefile(const std::string& name);
  ~samplefile();
  samplefile(const samplefile&) = delete;
  samplefile& operator=(const samplefile&) = delete;

  // Writes the 44 zero bytes and the samples, little-endian, and renames the
  // file into place: write() and then place(). Throws failure naming the file.
  void commit(std::span<const std::int16_t> iwave);
  // Writes the file under its temporary name and closes it; once only. Throws
  // failure naming the file (the object then only removes the file).
  void write(std::span<const std::int16_t> iwave);
  // Renames the written file into place; once only, after write(). Throws
  // failure naming the file.
  void place();

 private:
  std::unique_ptr<outfile::pending> file_;
  bool written_ = false;
};

// The message list: one message per line, the first 22 characters used; a
// line end (LF or CRLF) is not part of a message.
class msglist {
 public:
  // Opens the file at `path`; throws failure naming it.
  explicit msglist(const std::string& path);
  ~msglist();
  msglist(const msglist&) = delete;
  msglist& operator=(const msglist&) = delete;

  void rewind();
  // The next line; throws failure at the end of the file.
  msgtext next();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::int64_t line_ = 0;
};

// The message list path: $VESKSIM_MSGS when set and not empty, else the fixed
// path "/Applications/TAVRO/Config/msgs.txt".
std::string msglistpath();

// The decode self-check of one file's tones: the "Decode error: " line
// (without newline) when the decoded text differs from `message`, else empty.
std::string selfcheck(const msgtext& message, const coding::tones& i4tones);

// The number of threads for the synthesis: $VESKSIM_THREADS (1 .. 1024), or
// every core when it is unset or empty. Throws failure for another value.
int threadcount();

// Whether $VESKSIM_PLAIN asks for the plain paths (1; unset, empty or 0 for
// the fast ones): the C library's sinf for every sample and its log for every
// noise pair, and the noise drawn one chunk at a time in order from the
// sequence itself, as the program does
// anyway when its checks at start find the C library other than expected.
// The files are the same either way. Throws failure for another value.
bool plainpaths();

// Makes the periods of a run, file after file, on up to `nthreads` threads
// (those that can be started; at least the calling one). The samples do not
// depend on the number of threads: each signal's phase runs through its own
// recurrence, each sample sums the noise and then the signals in order, and
// the noise comes from the run's one noise sequence in order. The noise of the
// coming files is drawn ahead while a file is synthesised.
//
// A synthesizer makes at most p.nfiles files (asking for more stops the
// program: it is a bug in the caller). When a pass throws (out of memory in
// any of its threads), or after stop(), the synthesizer makes nothing more:
// every later pass throws the same exception, or returns false; it can only
// be destroyed.
class synthesizer {
 public:
  // Requires p.npts even and positive and p.nsps positive, with the signals
  // inside the period (signalstart + 85 * p.nsps <= p.npts). The noise comes
  // from `noise`, normally the run's noise source, which nothing else may draw
  // from while the synthesizer lives.
  // With `plain` the synthesizer takes the plain paths (see plainpaths).
  synthesizer(const runparams& p, int nthreads, noisesource& noise = runnoise(),
              bool plain = false);
  ~synthesizer();
  synthesizer(const synthesizer&) = delete;
  synthesizer& operator=(const synthesizer&) = delete;

  // Signals added in one pass over the period.
  static constexpr std::size_t groupsize = 64;

  // The next file's samples: its noise floor (or silence), the signals added
  // in order, converted to 16-bit samples (iwave holds p.npts samples).
  // Returns false when stopped before the file was complete.
  bool synthesize(std::span<const signalparams> signals, std::span<std::int16_t> iwave);

  // The same in passes of at most groupsize signals each: the first pass of a
  // file lays down its noise floor, the last converts it into iwave; a file's
  // passes come in order, with the same iwave. The phases of each pass's
  // signals are worked out once and kept for the pass in the same place of
  // the next file (while they stay the same signals, and up to a bounded
  // memory). Returns false when stopped before the pass was complete.
  bool pass(std::span<const signalparams> group, bool first, bool last,
            std::span<std::int16_t> iwave);

  // Ends the pass in progress as soon as the tasks being worked on are done,
  // and every later one at once. Safe from any thread.
  void stop();

  // The signals whose phases have been worked out so far (each miss of the
  // kept phases counts its group), for tests.
  std::int64_t phaseruns() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

// The progress of a long run: one line on `err` that rewrites itself (file k
// of n, time elapsed, time left), only when `err` is a terminal, and never
// more than a few times a second (see progress::line). It is erased before
// other output and at the end.
class progressline {
 public:
  progressline(std::int64_t nfiles, std::FILE* err);

  // File `working` (from 1) is being made.
  void update(std::int64_t working);
  // Erases the line, if it is shown, before other output.
  void clear() { line_.clear(); }

 private:
  std::int64_t nfiles_;
  progress::line line_;
};

// The whole run after the argument count has been checked: listing on `out`.
// Throws failure.
void run(const runparams& p, std::FILE* out);

}  // namespace vesk::driver
