// The ideal receiver run over a corpus: every signal of the truth (a vesk
// corpus's truth.csv or a vesksim listing) demodulated at its true start,
// frequency and drift, decoded, and its SNR measured from the file.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "coding/coding.h"
#include "common/text.h"
#include "corpus/truth.h"
#include "demod/demod.h"
#include "spectrum/spectrum.h"

namespace vesk::check {

// A malformed listing; what() names the file and the line.
class badinput : public std::runtime_error {
 public:
  explicit badinput(const std::string& line) : std::runtime_error(line) {}
};

// One signal to look for.
struct signal {
  std::string file;  // the sample file's name
  std::int64_t signal = 0;
  std::string msgsent;  // what a receiver shows, trailing blanks dropped
  double snr_db = 0;    // the level set, vesksim's convention
  double freq_hz = 0;   // tone 0 at the first sample
  double dt_s = 0;      // (position of the first sample - 1) / 12000
  double drift_hz_per_min = 0;
  double doppler_hz = 0;         // the channel's Doppler spread, 0 without fading
  std::int64_t last_sample = 0;  // the last position it occupies (from 1); 0 when not known
  coding::tones tones{};         // what was sent, for the measured SNR
};

// The signals of a truth file, in its order.
std::vector<signal> fromtruth(std::span<const corpus::truthrow> rows);

// One line of a vesksim listing.
struct listingrow {
  std::int64_t file = 0;  // from 1
  std::int64_t signal = 0;
  double freq_hz = 0;
  double snr_db = 0;
  std::string msgsent;  // trailing blanks dropped
  std::int64_t line = 0;
};

// Reads a vesksim listing: its two header lines, then one 48-character line
// per signal (file number, signal number, frequency, SNR, two blanks and the
// 22-character message). The decode-check lines (" Decode error: ...") and
// invalid-character lines (" Invalid character ...") are skipped. A file number of asterisks (1000
// and more) is taken as the previous line's file, or the next one when the signal number starts
// again at 1. Throws badinput naming `name` and the line for anything else: a
// frequency or SNR that is not a finite number, or a line out of the order of
// one run (file numbers rising, signal numbers rising within a file).
std::vector<listingrow> readlisting(std::istream& in, const std::string& name);

// The signals of a listing: started one second into the period, without
// drift, their tones those of their message.
std::vector<signal> fromlisting(std::span<const listingrow> rows, int minutes);

enum class outcome { ok, wrong, failed };
std::string_view outcomename(outcome o);  // "ok", "wrong", "failed"

struct result {
  msgtext decoded;  // blank when decoding failed
  outcome what = outcome::failed;
  int cycles_per_bit = 0;
  // The signal's level as measured from the file, in the convention of the
  // truth's realised_snr_db: 10 log10(2 P / v), P its mean power over its
  // symbols (see measuredsnr), v the noise variance per sample of the rest
  // of the file. Not a number when no energy beyond the noise is found.
  double measured_snr_db = 0;
};

struct options {
  int maxcyc = 1000;                  // the decoder's cycle limit per bit
  int threads = 1;                    // files checked at once
  double scale = demod::fadingscale;  // fadingsoftbits' scale
  // The period every file must have (0 for any), and what says so, for the
  // error ("corpus.json", "the first file, F").
  int minutes = 0;
  std::string minutesfrom;
  audio::input channel = audio::input::left;  // the channel read of a stereo file
  // The bands other stations occupy in each file (by the file's name, as
  // the signals name it), left out of the noise estimate as the signals are.
  std::map<std::string, std::vector<spectrum::band>> others;
  // When set, asked before each file: true leaves the files not yet begun
  // unchecked (their results default), for a caller that is stopping.
  std::function<bool()> stop;
};

// The frequencies signal `s` occupies over its transmission in periods of
// `nsps` samples per symbol: its nine tones and their drift.
spectrum::band signalband(const signal& s, int nsps);

// The noise variance per sample of a period, beside the signals of `file`
// and the bands of `others`.
double filenoise(std::span<const float> x, std::span<const signal> infile, int nsps,
                 std::span<const spectrum::band> others = {});

// The bands of the interferers of the corpus in `folder` by file, from its
// interferers.csv (none when it has none): each interferer's frequency +-
// half its width from start_s to end_s, drifting (one that lasts no time is
// left out). Throws corpus::badtruth for a file that cannot be read.
std::map<std::string, std::vector<spectrum::band>> otherbands(const std::string& folder);

// The level of signal `s` of the period x (at `p`, its tone energies `te`
// already computed) as 10 log10(2 P / v), P its mean power over its present
// symbols and v the noise variance per sample. Each symbol's power is the
// energy beyond the noise in the bins about its sent tone (the bins are the
// symbol's DFT bins, tone-spaced, so that by Parseval their energies add up
// to the symbol's energy): the sent tone's bin alone without fading, and
// with fading every bin within 1.5 times the Doppler spread (three standard
// deviations of its spectrum) and six bins more (the symbol window's
// leakage) on either side, but not past the middle of the gap to another
// signal's band of `infile` (what spills each way across it is alike for
// signals of like levels). Fading spreads a tone over many bins: the sent
// tone's bin alone reads a moderate channel 1.2 dB low, flutter 12 dB.
double measuredsnr(std::span<const float> x, const demod::placement& p,
                   const demod::toneenergies& te, const signal& s, std::span<const signal> infile,
                   double v);

// Checks the signals of one period x of `minutes` minutes.
std::vector<result> checkperiod(std::span<const float> x, int minutes,
                                std::span<const signal> infile, const options& opt,
                                std::span<const spectrum::band> others = {});

// Checks every signal, reading each sample file once from `folder`, on
// opt.threads threads (see workpool::run: fewer when threads cannot start);
// results in the order of `signals`. `progress` (when set) is called with
// the files done and the files in all, one call at a time. Throws
// audio::error for a file that cannot be read (missing, wrong size, not a
// sample file), of a period other than opt.minutes, or shorter than a
// signal's last_sample: the first such file in the order of the signals of
// those begun, the others left unbegun. Any other exception of a thread
// (std::bad_alloc) is thrown the same way.
std::vector<result> checkall(std::span<const signal> signals, const std::string& folder,
                             const options& opt,
                             const std::function<void(std::int64_t, std::int64_t)>& progress = {});

}  // namespace vesk::check
