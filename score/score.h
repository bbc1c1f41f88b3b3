// A receiver's results against the truth of a corpus: its decodes matched to
// the signals, and the summary of decodes, misses, false decodes and
// duplicates per signal level with the decode-rate curve and its 50 % point,
// as a table, CSV or JSON.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/truth.h"
#include "stats/compare.h"
#include "stats/stats.h"

namespace vesk::score {

// A malformed input file; what() names the file and the line.
class badinput : public std::runtime_error {
 public:
  explicit badinput(const std::string& line) : std::runtime_error(line) {}
};

// ---- Summary --------------------------------------------------------------------

// One point of the curve: the signals whose level falls in its bin.
struct pointrow {
  double snr_db = 0;  // the bin's centre
  std::int64_t signals = 0, decoded = 0, missed = 0, falses = 0, duplicates = 0;
  double rate = 0;  // decoded / signals
  stats::interval wilson;
  // The mean measured SNR (dB) of the point's signals that could be
  // measured, and how many they were.
  double measured_db = 0;
  std::int64_t measured = 0;
};

struct summary {
  double bin_db = 1;
  std::int64_t signals = 0, decoded = 0, missed = 0, falses = 0, duplicates = 0;
  std::int64_t unknownfiles = 0;  // decodes for files not in the corpus
  std::optional<double> threshold_db;
  // The logistic curve fitted to the signals' outcomes against their levels
  // (not to the points), with the 95 % interval of its 50 % point; none
  // when it cannot be fitted (see stats::fitlogistic).
  std::optional<stats::logistic> fit;
  std::vector<pointrow> points;  // in increasing order of level
};

// Counts results into points of `bin_db` dB (> 0) and completes the summary.
class tally {
 public:
  explicit tally(double bin_db);
  // A signal of level snr_db (dB), decoded or missed, with its measured SNR
  // when there is one (a number).
  void signal(double snr_db, bool decoded, std::optional<double> measured_db = std::nullopt);
  // A decode that matches no signal, counted at level snr_db when it can be
  // told (else in the total only).
  void falsedecode(std::optional<double> snr_db);
  // A second decode of a signal of level snr_db.
  void duplicate(double snr_db);
  void unknownfile() { ++s_.unknownfiles; }
  // The summary: each point's rate, Wilson interval and mean measured SNR,
  // the 50 % point, and the logistic fit over the signals at their own
  // levels.
  summary finish() const;

 private:
  pointrow& at(double snr_db);
  summary s_;
  std::map<double, pointrow> points_;
  std::map<double, stats::point> levels_;  // the signals at each level
  std::map<double, double> measuredsum_;
};

// What a tally is given, kept so that it can be given again: the signals in
// truth order, each decoded or missed (with its measured SNR when there is
// one), the level of each duplicated signal, the level each false decode
// counts at (none: in the total only) and the decodes for files not in the
// corpus. Parts of a corpus measured apart give, their signals put in file
// order, the summary of the whole (vesk curve --collect counts them so).
struct outcomes {
  struct signalrow {
    double snr_db = 0;
    bool decoded = false;
    std::optional<double> measured_db;
  };
  std::vector<signalrow> signals;
  std::vector<double> duplicates;
  std::vector<std::optional<double>> falses;
  std::int64_t unknownfiles = 0;
};

// A tally of `bin_db` given the outcomes (signals, duplicates, false decodes,
// unknown files, each in order), finished.
summary summarize(const outcomes& o, double bin_db);

// The table for a terminal: a header line, one line per point and a line for
// all, in aligned columns, then the 50 % point and the fitted one with its
// 95 % interval (2 decimals) and slope (3 decimals). `measured` adds the
// column of mean measured SNR.
std::string table(const summary& s, bool measured);

// The same table as CSV (header snr_db,signals,decoded,rate,low,high,missed,
// false,duplicates[,measured_snr_db]; the total as a row with snr_db "all").
std::string tablecsv(const summary& s, bool measured);

// One JSON object: signals, decoded, missed, false, duplicates,
// unknown_files, threshold_db (null when the curve does not cross 50 %),
// threshold_fit_db, threshold_low_db, threshold_high_db (3 decimals) and
// slope_per_db (4 decimals) of the fit (null without one, and an end of the
// interval the likelihood does not reach null), and
// points, a list of objects with snr_db, signals, decoded, rate, low, high,
// missed, false and duplicates. Ends with a newline.
std::string json(const summary& s);

// ---- Decodes and matching -----------------------------------------------------------

// One decode of a receiver.
struct decode {
  std::string file;               // as given; matched by the name after the last '/'
  std::optional<double> freq_hz;  // when the file has the column
  std::optional<double> dt_s;     // when the file has the column
  std::string message;            // blanks at both ends dropped
  std::int64_t line = 0;          // its line in the decode file
};

// Reads a decode list: CSV (RFC 4180) with a header line naming at least the
// columns file and message, and optionally freq_hz and dt_s, in any order and
// in any case (File, FREQ_HZ); other columns are ignored, and a UTF-8
// byte-order mark before the header is dropped. Blank lines are skipped.
// Throws badinput naming `name` and the line for a missing column, a line
// with another number of fields than the header, or a freq_hz or dt_s that is
// not a finite number.
std::vector<decode> readdecodes(std::istream& in, const std::string& name);

// How the decodes are matched.
struct tolerance {
  double df_hz = 10;  // |decode's freq_hz - signal's freq_hz| at most this
  double ddt_s = 2;   // |decode's dt_s - signal's dt_s| at most this
};

// What became of every signal and every decode.
struct matching {
  std::vector<int> hits;  // per truth row: decodes matched to it (0: missed)
  // Per truth row: the decode that hit it (an index into the decodes), -1
  // for a missed signal.
  std::vector<std::int64_t> matchedby;
  std::vector<std::int64_t> falses;  // indices of decodes that match no signal
  // Decodes of a signal decoded by another decode, with that signal's truth
  // row, in increasing order of decode.
  std::vector<std::pair<std::int64_t, std::size_t>> duplicates;
  std::vector<std::int64_t> unknown;  // decodes for files not in the corpus
};

// Matches decodes to the truth's signals. A decode's candidates are the
// signals of its file with the same message (msgsent, blanks at both ends
// dropped) within the tolerances (where the decode has the columns), at the
// distance |df| / df + |ddt| / ddt (a term 0 when its tolerance is 0 or the
// decode lacks the column). The hits are one assignment of decodes to
// candidates, each signal hit by one decode at most: of all assignments it
// hits the most signals, and of those the least total distance. A decode
// left over that has candidates is a duplicate of the nearest of them (the
// first in truth order of those equally near); one without is false, unless
// its file is not among `corpusfiles` (names of the corpus's sample files;
// the truth's files count too), when it is unknown. The outcome does not
// depend on the order of the decodes: decodes at one place are alike (the
// earlier row hits, the later is the duplicate), and signals at one place
// are hit in truth order.
matching match(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
               const std::set<std::string>& corpusfiles, const tolerance& tol);

// Every signal as a CSV row, in truth order: file,signal,msgsent,snr_db (the
// shortest form that reads back to it),result (hit or missed),decode_line (the line of the decode
// that hit it in its list),df_hz,ddt_s (that decode's frequency and start less the signal's, 3
// decimals; empty when missed or without the decode's column).
std::string signalscsv(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                       const matching& m);

// Every decode as a CSV row, in the list's order:
// line,file,freq_hz,dt_s (shortest forms),message,result (hit, duplicate, false or
// unknown_file),signal (the number in its file of the signal it hit or
// duplicates),df_hz,ddt_s (its frequency and start less that signal's, 3
// decimals; empty as in signalscsv).
std::string decodescsv(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                       const matching& m);

// The outcomes of a matching, the signals at the truth's snr_db. A false
// decode counts at the level of its file's signals when they all fall in one
// bin of bin_db, else at that of the signal nearest in frequency (the first
// signal of the file when the decode has no frequency); in a file without
// signals it counts in the total only.
outcomes outcomesof(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                    const matching& m, double bin_db);

// The summary of a matching: summarize(outcomesof(...), bin_db).
summary summarize(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                  const matching& m, double bin_db);

}  // namespace vesk::score
