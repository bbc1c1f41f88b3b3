// Pictures by gnuplot (Debian gnuplot-nox): decode-rate curves and
// waterfalls, as PNG files 900 pixels wide, readable at that size in a
// README. gnuplot runs as a separate program on a script and data written to
// a temporary folder; the picture is written under a temporary name beside
// its final one and renamed when gnuplot has finished it.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "spectrum/spectrum.h"
#include "stats/stats.h"

namespace vesk::plot {

// A picture that could not be made (no gnuplot, gnuplot failed, the file
// could not be written); what() is one line that says which and why.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// One decode-rate curve: its name in the legend and its points (each with
// signals), drawn with their 95 % Wilson intervals. Curves take the
// palette's colours in turn unless `colour` picks one (from 0), so that
// related curves (one channel, two receivers) can share a colour, one of
// them `dashed`.
struct series {
  std::string label;
  std::vector<stats::point> points;
  int colour = -1;
  bool dashed = false;
};

// Decode rate against SNR (dB, vesksim's convention) for every series, with
// the 50 % line, titled `title`. Throws error.
void ratecurves(const std::string& png, const std::string& title, std::span<const series> curves);

// A signal to mark on a waterfall.
struct mark {
  double start_s = 0;     // its first sample, seconds from the period's start
  double freq_hz = 0;     // tone 0 there
  double end_s = 0;       // its last sample
  double endfreq_hz = 0;  // tone 0 there (the drift)
  double width_hz = 0;    // from tone 0 to tone 8
  std::string label;
};

// The spectrogram as an image: time (s) across, frequency (Hz) up, colour
// the power in dB above `noise` (the mean power of a bin of noise, in the
// spectrogram's units) from `lodb` to `hidb`. Each mark is a bracket over
// its nine tones at its start and at its end, and its label left of its
// start (the picture reaches further left to make room). Throws error.
void waterfall(const std::string& png, const std::string& title, const spectrum::spectrogram& s,
               double noise, double lodb, double hidb, std::span<const mark> marks);

// Text in double quotes for a gnuplot script, backslashes and quotes escaped;
// a line feed stays a line break (in titles and labels).
std::string quoted(const std::string& text);

}  // namespace vesk::plot
