// What the measuring commands (check, score, curve, waterfall, decode)
// share: writing outputs whole, refusing an output that is an input, and
// scoring a decode list against a truth.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.h"
#include "outfile/outfile.h"
#include "score/score.h"
#include "vesk/options.h"

namespace vesk::cli {

// Writes `contents` to `path` under a temporary name, renamed when complete;
// throws failure naming the file.
void writeoutput(const std::string& path, const std::string& contents);

// Outputs put in place together at the end of a command, so that a run
// that fails on the way (a picture that cannot be drawn) leaves every one
// of them as it was: add() writes the contents to a temporary file at once
// (throwing failure naming the file), commit() renames them all into place
// in the order added. Destroyed uncommitted, the temporary files are removed.
class heldoutputs {
 public:
  void add(const std::string& path, const std::string& contents);
  void commit();

 private:
  std::vector<std::unique_ptr<outfile::pending>> files_;
};

// Refuses, as a bad value of `option` (usageerror naming both), an output
// that is one of `inputs`: the same file by device and inode, through any
// link. An empty `output` (the option not given) passes.
void refuseinput(std::string_view option, const std::string& output,
                 std::span<const std::string> inputs);

// The files of the corpus in `folder` that an output must not replace when
// the folder is an input: its records (truth.csv, corpus.json and the
// sidecars), its sample files and their SigMF records, as its corpus.json
// names them; truth.csv and corpus.json alone when it has none that can be
// read (a folder of another kind).
std::vector<std::string> corpusinputs(const std::string& folder);

// The folder of the truth (or listing) at `truthpath`: "." for a bare name.
std::string truthfolder(const std::string& truthpath);

// Before the work: refuses, as a bad value (usageerror naming both options),
// two outputs that are one file (by device and inode, or by name through
// links for files not yet made), and fails (failure naming the file) on one
// that cannot be written there. An output not given (empty) passes.
struct output {
  std::string_view option;
  std::string path;
};
void checkoutputs(std::span<const output> outputs);

// The matching tolerances of --df and --ddt (each 0 or more); throws
// usageerror naming the option.
score::tolerance tolerances(const std::string& df, const std::string& ddt);

// vesk score's reckoning, which vesk curve shares: the decode list at
// `decodespath` matched to the truth at `truthpath` (the sample files beside
// it count as the corpus's files too) and summarized in points of `bin` dB;
// a decodespath of `-` is standard input. Throws failure naming a file that
// cannot be read or is malformed, and the line; a truth whose signals fit no
// one period, or (when sample files lie beside it) names a file not among
// them or is of another period than they; and a decode list none of whose
// decodes is for a file of the corpus. Defined with vesk score.
struct scoring {
  std::vector<corpus::truthrow> truth;
  std::vector<score::decode> decodes;
  score::matching matched;
  score::summary sum;
};
scoring scorelist(const std::string& truthpath, const std::string& decodespath,
                  const score::tolerance& tol, double bin);

// The sample files (.wav) in the folder of the truth at `truthpath`.
// Defined with vesk score.
std::vector<std::filesystem::path> samplefilesbeside(const std::string& truthpath);

// The same for the decodes of a vesksim run against its listing: the
// signals those of the listing (started at 1 s), named for the period of
// the sample files beside the listing, or without them for the period under
// which the most decodes name a file of the listing.
scoring scorelisting(const std::string& listingpath, const std::string& decodespath,
                     const score::tolerance& tol, double bin);

// The fitted 50 % point and its 95 % interval for a plot's label, ", fit
// -26.9 dB (-27.3 to -26.5)", or empty without a fit.
std::string fitlabel(const score::summary& s);

// Throws failure, as for a truth of another corpus, when the truth at
// `truthpath` is of periods of `truthminutes` (when known) and the sample
// file `file` of `fileminutes`. Defined with vesk score.
void sameperiod(const std::string& truthpath, std::optional<int> truthminutes,
                const std::string& file, int fileminutes);

// How vesk decode and vesk waterfall cut a recording into periods: of
// `minutes`, `first` seconds from its first sample to its first period's
// start, `count` periods one every 60 x minutes seconds from there.
struct periodcut {
  int minutes = 0;
  std::int64_t first = 0;
  std::int64_t count = 0;
};

// A file of exactly one period is that period, whatever its name or `start`.
// Otherwise periods of `minutes`: from its first sample, or, when the clock
// time of that sample is known (`start`, --start's, else the time in its file
// name: audio::nametime), from the first start of the clock's periods at or
// after it (coding::toboundary). Count 0 for a recording of unknown start
// shorter than a period (its caller says why); throws audio::error naming
// the file and its start when the start is known and it holds no whole
// period from there. Defined in recordings.cpp.
periodcut cutrecording(const audio::recording& r, int minutes, std::optional<int> start);

// For a recording of a lossy coding, one line on standard error, "vesk
// COMMAND: warning: FILE: an Ogg file of Vorbis, a lossy coding: ...".
void warnlossy(std::string_view command, const audio::recording& r);

}  // namespace vesk::cli
