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

#include <nlohmann/json_fwd.hpp>

#include "check/check.h"
#include "corpus/corpus.h"
#include "plot/plot.h"
#include "score/score.h"
#include "vesk/curvepairs.h"
#include "vesk/measuring.h"
#include "vesk/ownreceiver.h"

namespace vesk::cli {

// The command line as given.
struct curveargs {
  std::vector<std::string> channels, receivers;
  std::string png, csv, keep, maxcyc = "1000", threads, bin = "1", title, html;
  std::string pattern, timeout = "0", jobs;  // own receivers
  bool json = false;
  std::string plan, shards = "1", collect, runjob;  // as independent jobs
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

// The whole of the file at `path`; throws failure naming it when it cannot
// be read.
std::string readwhole(const std::string& path);

// vesk make's options `args` (what follows "vesk make") read and checked as
// vesk make reads them, nothing made; throws usageerror as vesk make does.
// Defined with vesk make.
corpus::options makeoptions(const std::vector<std::string>& args);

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

// vesk make's options for the corpus of `channel` ("" for vesk make's
// default): --channel, then the forwarded ones.
std::vector<std::string> channelargs(const curvesetup& s, const std::string& channel);

// Makes a corpus by vesk make's options `args` (with --threads, and --out
// folder/NAME) in a folder NAME of `folder` named by the channel its
// corpus.json records (by `channel` when that is given).
madecorpus makechannel(const curvesetup& s, const std::string& folder, const std::string& channel,
                       const std::vector<std::string>& args);

// A receiver's results on a channel's corpus.
struct measured {
  std::string channel, receiver, dir;
  score::outcomes given;  // what the summary counts
  score::summary sum;
  scoring scored;  // every signal's and decode's fate, for the comparisons and the report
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

// Every two receivers of each channel compared (curvepairs.h), printed
// after the tables: as text, or with `json` one object a line.
std::vector<pairing> comparecurves(const curvesetup& s, std::span<const measured> results);
void printpairs(std::span<const pairing> pairs, bool json);

// The curves as the picture and the report draw them.
std::vector<plot::series> curveseries(const curvesetup& s, std::span<const measured> results);

// The picture's title: `title`, or when it is empty the receivers and the counts.
std::string curvetitle(const curvesetup& s, std::span<const measured> results,
                       const std::string& title);

// The curves drawn to `png` under `title`.
void drawcurves(std::span<const plot::series> curves, const std::string& png,
                const std::string& title);

// The report: the run, the curves, the tables, the comparisons, every
// receiver's strongest misses and its false decodes, written to `html`,
// held in `out`.
void reportcurves(heldoutputs& out, const curvesetup& s, std::span<const measured> results,
                  std::span<const plot::series> curves, std::span<const pairing> pairs,
                  const std::string& html, const std::string& title);
// Every output the command line asks for: the tables or JSON on standard
// output, the comparisons, --csv, --png and --html. The one-machine run and
// --collect both end here (--collect without --html: the report shows the
// corpora's signals, which the jobs do not keep).
void writecurves(const curveargs& a, const curvesetup& s, std::span<const measured> results);

// ---- As independent jobs (curveplan.cpp, curvejob.cpp, curvecollect.cpp) --------
//
// vesk curve --plan DIR writes the sweep as jobs, one for each channel,
// receiver and shard, in that order: DIR/plan.json (what the plan is made
// of), DIR/jobs.txt (one command a line, line L running the job in
// DIR/jobs/L), DIR/slurm.sh, and in each job's folder shard.json (the
// corpus record of its shard, which the job remakes with vesk make
// --replay). A job writes result.json there (the outcomes of its signals) or
// failed.txt (why it failed). vesk curve --collect DIR counts the results as
// one run over the whole corpora counts them.

// One job: the shard `shard` of a channel's corpus, measured by a receiver.
struct planjob {
  int line = 0;              // its line of jobs.txt and its folder jobs/LINE
  std::size_t channel = 0;   // in the setup's channels
  std::size_t receiver = 0;  // in its receivers
  std::int64_t shard = 1;    // of the plan's shards
};

// A plan read back from its folder.
struct curveplan {
  std::string dir;      // the plan's folder, absolute
  std::string version;  // of the vesk that wrote it
  std::string folder;   // where vesk curve --plan ran: the jobs run there
  curveargs args;       // the options of the sweep (none of the outputs)
  std::vector<std::string> forwarded;
  std::int64_t shards = 1;
  std::vector<planjob> jobs;                                  // in line order
  std::vector<std::pair<std::string, std::string>> jobnames;  // each job's channel and receiver
};

// What the plan's options are, read from them: the options of the sweep
// as curveargs, vesk make's, and --shards. Writes the plan into `dir` (new
// or empty). Throws usageerror for an option that cannot be planned or a
// folder that cannot take the plan.
void writeplan(const curveargs& a, const std::vector<std::string>& forwarded,
               const std::string& dir, const std::string& shards);

// Reads the plan in `dir`; throws failure when it holds none that vesk
// wrote, naming the file.
curveplan readplan(const std::string& dir);

// The setup of the plan's sweep, as vesk curve reads it; the jobs' channels
// and receivers found in it. Throws failure when the jobs are not those the
// plan's options make.
curvesetup plansetup(curveplan& p);

// A job in words: "job L (channel C, receiver R, shard K of N)".
std::string jobname(const curveplan& p, const curvesetup& s, const planjob& j);

// The job in `jobdir` (DIR/jobs/L of a plan) run: its shard made in a
// temporary folder, measured, and result.json written; failed.txt when it
// fails, with the line of the error, which is thrown on.
void runjob(const std::string& jobdir);

// A job's result read: its measure with the files of its signals (their
// numbers in the corpus), or why there is none (missing, failed, or of
// another job).
struct jobresult {
  measured m;
  std::vector<std::int64_t> signalfiles;  // the file of each of m.given.signals
  std::string problem;                    // empty when the result can be used
};
jobresult readjob(const curveplan& p, const curvesetup& s, const planjob& j);

// The whole number `j` holds when it is one from `lo` to `hi` (hi >= 0), as a
// plan or a job's result read back must hold it; nothing for anything else.
std::optional<std::int64_t> wholein(const nlohmann::ordered_json& j, std::int64_t lo,
                                    std::int64_t hi);

// vesk curve --collect: the plan's results put together and written as
// vesk curve writes them (with --json, --csv, --png and --title from `a`);
// throws failure naming every job without a result.
void collect(const curveargs& a, const std::string& dir);

}  // namespace vesk::cli
