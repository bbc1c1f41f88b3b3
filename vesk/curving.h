// vesk curve in its steps: reading the options, making a channel's corpus,
// measuring it with a receiver, and the outputs (the tables on standard
// output, the CSV, the picture). curve.cpp runs them in order on one
// machine; each step is a function of its own so that other ways of running
// the sweep can share them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "corpus/corpus.h"
#include "score/score.h"
#include "vesk/ownreceiver.h"

namespace vesk::cli {

// The command line as given.
struct curveargs {
  std::vector<std::string> channels, receivers;
  std::string png, csv, keep, maxcyc = "1000", threads, bin = "1", title;
  std::string pattern, timeout = "0", jobs;  // own receivers
  bool json = false;
};

// The command line read: what every step needs.
struct curvesetup {
  std::vector<std::string> forwarded;  // vesk make's options
  std::vector<std::string> channels;   // "" for vesk make's default
  std::vector<receiverspec> receivers;
  ownrunning how;
  check::options opt;  // maxcyc and threads; the stop request is set by the caller
  double bin = 1;
  std::string maxcyc, threads;  // as given, for the commands curve runs
};

// ---- Reading the options (curvesetup.cpp) ---------------------------------------

// Reads and checks the options; throws usageerror naming the option. The
// outputs are not looked at here (see checkcurveoutputs).
curvesetup readcurve(const curveargs& a, const std::vector<std::string>& forwarded);

// Before the work: refuses --csv and --png that are one file, or the --keep
// folder, and fails on one that cannot be written.
void checkcurveoutputs(const curveargs& a);

// ---- Making and measuring (curvemeasure.cpp) --------------------------------------

// A folder for the corpora, removed at the end unless it is kept.
class corpusfolder {
 public:
  explicit corpusfolder(const std::string& keep);
  ~corpusfolder();
  corpusfolder(const corpusfolder&) = delete;
  corpusfolder& operator=(const corpusfolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  bool keep_;
  std::string path_;
};

// A channel's corpus, made.
struct madecorpus {
  std::string dir;
  corpus::options made;  // as its corpus.json records it
  std::vector<corpus::truthrow> truth;
};

// Makes the corpus of `channel` ("" for vesk make's default) in `folder`,
// in a folder named by the channel its corpus.json records; `extra` goes to
// vesk make after the forwarded options.
madecorpus makechannel(const curvesetup& s, const std::string& folder, const std::string& channel,
                       const std::vector<std::string>& extra = {});

// A receiver's results on a channel's corpus.
struct measured {
  std::string channel, receiver;
  score::summary sum;
  std::optional<ownmeasure> own;  // its time, for a receiver of the user's own
  int minutes = 0;
  std::size_t files = 0, points = 0, signals = 0;
  std::int64_t signalslo = 0, signalshi = 0;  // signals in a file
};

// Measures the corpus `c` with `receiver`; with `keep`, an own receiver's
// decodes are kept beside the corpus. Throws interrupted after an ending
// signal.
measured measurecorpus(const curvesetup& s, const madecorpus& c, const receiverspec& receiver,
                       bool keep);

// ---- The outputs (curveoutput.cpp) ------------------------------------------------

// The tables (or with `json` the summaries, one a line) on standard output,
// the results in order of channel, then receiver.
void printcurves(const curvesetup& s, std::span<const measured> results, bool json);

// The tables as one CSV: the channel as the first column, the receiver as
// the last.
std::string curvecsv(std::span<const measured> results);

// The curves drawn to `png`, under `title` unless it is empty.
void drawcurves(const curvesetup& s, std::span<const measured> results, const std::string& png,
                const std::string& title);

}  // namespace vesk::cli
