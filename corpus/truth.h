// The truth of a corpus: what every signal of every sample file is, in a
// file any script or spreadsheet reads, and the names of the sample files.
//
// File names. File k of a corpus (k from 1) starts (k - 1) x minutes minutes
// after the corpus's start; its name is that start as DDDDDD_HHMM.wav, the day
// from 000000 (six digits), the hour 00..23 and the minute 00..59 of that day.
// The names sort in file order and are unique for any count (up to 999999
// days). For the first 24 hours they are vesksim's names; vesksim's hour runs
// on past 23 (to 99, then "**") where these start day 000001. raw44 files are
// named .wav too, as vesksim names them.
//
// truth.csv (RFC 4180, with LF line ends as Unix tools expect: comma-separated,
// a header line, a field in double quotes when it holds a comma, a double
// quote (written twice), a line break or a leading or trailing blank; readers
// take CRLF ends too). One row per signal, in file order, then signal order.
// The columns, in this order:
//
//   file              the sample file's name (DDDDDD_HHMM.wav)
//   signal            the signal's number in its file, from 1
//   message           the message asked for (trailing blanks dropped)
//   msgsent           the message a receiver will show after decoding it
//                     (genvesk's decoded text, trailing blanks dropped)
//   text              1 when the message went as free text, else 0
//   freq_hz           tone 0's frequency at the signal's first sample, Hz
//   dt_s              (position of the signal's first sample - 1) / 12000:
//                     its start in seconds from the period's start (vesksim's
//                     signals have 1.0); negative when it starts before the
//                     period. Positions count from 1.
//   snr_db            the level set, in vesksim's convention: unit-variance
//                     noise per sample at 12000 Hz, amplitude 10^(snr/20)
//   snr2500_db        the same in a 2500 Hz bandwidth: snr_db +
//                     snr2500_offset_db, 0.8 (10 log10(6000 / (2 x 2500)) =
//                     0.792, the 2 from a sine's power a^2 / 2, rounded as
//                     receivers round it; see common/levels.h)
//   realised_snr_db   the signal's mean power over the samples it occupies,
//                     with its fading, as an SNR: 10 log10(2 x mean power)
//   drift_hz_per_min  linear drift: tone 0 sounds at
//                     freq_hz + drift_hz_per_min x t / 60 at t seconds after
//                     the signal's first sample
//   channel           awgn, good, moderate, poor, flutter or custom
//   doppler_hz        the Doppler spread, 2 sigma of each path's Gaussian
//                     spectrum (0 for awgn)
//   delay_ms          the second path's delay (0 with one path)
//   first_sample      the first position the signal occupies in the file
//   last_sample       the last position the signal (with its delayed path)
//                     occupies in the file, after any cut at the period's
//                     ends; a signal cut at the start has first_sample
//                     above dt_s x 12000 + 1, one cut at the end has
//                     last_sample below its nominal end; first_sample >
//                     last_sample when nothing of it is in the file
//   tones             the 85 tone numbers as 85 digits 0..8
//
// A corpus of files in another layout than vesksim's (another rate, depth,
// channel count, FLAC, a level in dBFS or a clock; see corpus::air) has five
// columns more, after tones:
//
//   rate_hz           the file's sample rate
//   clock_ppm         the sound card's clock error p in ppm: freq_hz, dt_s and
//                     drift_hz_per_min are then as the receiver sees them,
//                     (1 + p 1e-6), 1 / (1 + p 1e-6) and (1 + p 1e-6)^2 times
//                     those made; first_sample and last_sample stay the
//                     synthesis's positions at 12000 Hz (before the clock)
//   file_first_sample the file's own sample (at rate_hz, with the clock)
//   file_last_sample  nearest to first_sample and last_sample, from 1,
//                     within the file
//   clipped           the samples of the file saturated at full scale (the
//                     same on every row of a file)
//
// Numbers are written with enough digits to be read back to the value used
// (frequencies and levels with up to 17 significant digits, positions as
// integers).
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "coding/coding.h"
#include "coding/periods.h"

namespace vesk::corpus {

// Most files in a corpus of `minutes`-minute periods (999999 days and a day).
constexpr std::int64_t maxfiles(int minutes) {
  return std::int64_t{1000000} * 1440 / minutes;
}

// The columns of truth.csv, in order.
inline constexpr std::string_view truthcolumns[] = {"file",
                                                    "signal",
                                                    "message",
                                                    "msgsent",
                                                    "text",
                                                    "freq_hz",
                                                    "dt_s",
                                                    "snr_db",
                                                    "snr2500_db",
                                                    "realised_snr_db",
                                                    "drift_hz_per_min",
                                                    "channel",
                                                    "doppler_hz",
                                                    "delay_ms",
                                                    "first_sample",
                                                    "last_sample",
                                                    "tones"};

// The columns after them of a corpus in another layout (see above).
inline constexpr std::string_view airtruthcolumns[] = {"rate_hz", "clock_ppm", "file_first_sample",
                                                       "file_last_sample", "clipped"};

// One row of truth.csv.
struct truthrow {
  std::string file;
  std::int64_t signal = 0;
  std::string message;
  std::string msgsent;
  int text = 0;
  double freq_hz = 0;
  double dt_s = 0;
  double snr_db = 0;
  double snr2500_db = 0;
  double realised_snr_db = 0;
  double drift_hz_per_min = 0;
  std::string channel;
  double doppler_hz = 0;
  double delay_ms = 0;
  std::int64_t first_sample = 0;
  std::int64_t last_sample = 0;
  coding::tones tones{};
  // The columns of another layout, when `air`.
  bool air = false;
  int rate_hz = coding::samplerate;
  double clock_ppm = 0;
  std::int64_t file_first_sample = 0;
  std::int64_t file_last_sample = 0;
  std::int64_t clipped = 0;
  std::int64_t line = 0;  // its line in the file read (0 when not read from one)
};

// The header line of truth.csv, with its LF; with the columns of another
// layout when `air`.
std::string truthheader(bool air = false);

// One row as a line of truth.csv, with its LF.
std::string truthline(const truthrow& r);

// One field in RFC 4180 form: quoted when it needs to be.
std::string csvfield(std::string_view s);

// A malformed truth file; what() names the file and the line.
class badtruth : public std::runtime_error {
 public:
  explicit badtruth(const std::string& line) : std::runtime_error(line) {}
};

// Reads a truth file: its header line must list the columns above (extra
// columns after them are ignored, but for those of another layout, read
// when all five are there); `name` is used in error messages. Throws
// badtruth naming the line and the field, for a field that is not of its
// kind: a number that is not finite among the frequencies, starts, levels,
// drifts, spreads and delays is refused (realised_snr_db may be -inf).
std::vector<truthrow> readtruth(std::istream& in, const std::string& name);
std::vector<truthrow> readtruth(const std::string& path);

// The period (minutes) of a truth's signals: the one period in which every
// row's first_sample and last_sample are those of its transmission, started
// at dt_s and 85 symbols and the second path's delay long, cut at the
// period's ends. None when there are no rows, or the rows fit more than one
// period (every signal cut away). Throws badtruth naming `name` and the line
// of the first row that fits no period the rows before it fit.
std::optional<int> truthperiod(std::span<const truthrow> rows, const std::string& name);

// Splits one RFC 4180 record off `in` into its fields (quotes undone); false at
// the end of the input. Throws badtruth for an unterminated quoted field.
bool readcsvrecord(std::istream& in, std::vector<std::string>& fields);

}  // namespace vesk::corpus
