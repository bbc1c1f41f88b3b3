// vesk make's steps: the command line read into corpus options, the folder
// locked and made ready, truth.csv as it grows, and the files made on a pool
// of threads and put in place in file order. make.cpp runs them in turn.
#pragma once

#include <sys/types.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/corpus.h"

namespace vesk::cli::making {

// The command line as given, before it is read into corpus options.
struct makeargs {
  std::vector<std::string> message;
  std::string messages;
  bool randommessages = false;
  std::string minutes = "2", files = "1", signals = "1";
  std::string snr, snrrandom;
  std::string freq = "1200:1600", mingap;
  bool even = false;
  std::string dt = "1", drift = "0";
  std::string channel = "awgn", doppler, delay, paths;
  std::string seed = "1", shard = "1/1", format = "wav";
  std::string rate = "12000", bits = "16", channels = "1", stereo = "both", level, clockppm;
  bool sigmf = false;
  std::string impulses, classa, carriers, keyed, bursts, passband, agc, noisefile;
  bool blanker = false;
  std::string out, threads, replay;
  bool force = false, resume = false, verify = false;
  // Set for makeoptions: the options are read and checked into it, and
  // nothing is made.
  corpus::options* readonly = nullptr;
};

// ---- Reading the options (makeoptions.cpp) ------------------------------------

// The whole of the file `path`, given as `opt`; badvalue when it cannot be
// opened.
std::string slurp(const std::string& opt, const std::string& path);

// The corpus options of the command line; usageerror naming the option and
// its value for the first that cannot be used.
corpus::options readoptions(const makeargs& a, const CLI::App& cmd);

// Refuses every option of the corpus given beside `with` (--replay or
// --resume), naming it.
void refusewith(const CLI::App& cmd, const std::string& with);

// ---- The folder (makefolder.cpp) ----------------------------------------------

// "a, b, c and 4 more", sorted.
std::string listed(std::vector<std::string> names);

// The folder locked for the run: flock(2) on the folder itself (no lock file),
// so that a second vesk make into it is refused while this one runs; the
// lock ends with the process, however it ends.
class folderlock {
 public:
  folderlock(const std::filesystem::path& out, const std::string& given);
  ~folderlock();
  folderlock(const folderlock&) = delete;
  folderlock& operator=(const folderlock&) = delete;

 private:
  int fd_ = -1;
};

// Makes the locked folder ready: an empty folder as it is; one that holds
// files only with --force, and then only when every file in it is one that
// the earlier corpus there wrote (its records, the sample files its
// corpus.json names, of a sample file's size, and their temporary files),
// which are removed. Anything else is refused, naming the files.
void clearfolder(const std::filesystem::path& out, const std::string& given, bool force);

// ---- truth.csv (maketruth.cpp) ------------------------------------------------

// truth.csv as it grows: the header, then the rows of each file as the file
// is put in place, in file order, in one write each. A write that fails is
// undone, so that the truth always ends with a whole row. Errors throw
// outfile::error.
class truthfile {
 public:
  // A new truth, or (keep > 0) the one there cut to its first `keep` bytes,
  // under `header` (the truth's, with the columns of another layout when the
  // corpus has one). impulses.csv and interferers.csv grow the same way.
  explicit truthfile(std::string path, off_t keep = 0, std::string header = corpus::truthheader());
  ~truthfile();
  truthfile(const truthfile&) = delete;
  truthfile& operator=(const truthfile&) = delete;

  off_t size() const { return size_; }
  void append(const std::string& rows);
  // Back to `size` bytes.
  void cut(off_t size);
  void finish();

 private:
  std::string path_;
  int fd_ = -1;
  off_t size_ = 0;
};

// ---- Making the files (makefiles.cpp) -----------------------------------------

// What the run of files left: the files put in place (from the first, in
// file order, those kept before included), their signals, and the first
// error when it failed.
struct maderun {
  std::int64_t placed = 0;
  std::int64_t signals = 0;
  bool failed = false;
  std::string error;
};

// Makes the files `files` of the corpus of `o` from the `kept`-th on, on
// `nthreads` threads, into `out`, and puts each in place in file order with
// its rows appended to `truth`; corpus.json at `recordpath` is written again
// with the counts at most once a second. Stops at the first failure or an
// ending signal, the files made and not yet placed removed. `keptsignals` are
// the signals of the files kept.
// The sidecars beside the truth, those the corpus has (else null), appended
// with each file's rows as the truth is.
struct sidecars {
  truthfile* impulses = nullptr;
  truthfile* interferers = nullptr;
  truthfile* noisebed = nullptr;
};
maderun makefiles(const corpus::options& o, const corpus::planner& plan,
                  std::span<const std::int64_t> files, const std::filesystem::path& out,
                  int nthreads, std::int64_t kept, std::int64_t keptsignals, truthfile& truth,
                  const std::string& recordpath, sidecars side = {});

}  // namespace vesk::cli::making
