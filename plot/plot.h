// Pictures by gnuplot (Debian gnuplot-nox): decode-rate curves and
// waterfalls, as PNG files 900 pixels wide, readable at that size in a
// README. gnuplot runs as a separate program on a script and data written to
// memory (see gnuplot.h); the picture is written under a temporary name beside
// its final one, checked to be complete and renamed. Text (titles, legend
// entries, labels) is shown as it is: gnuplot never reads it as a command.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum/spectrum.h"
#include "stats/stats.h"

namespace vesk::plot {

// A picture that could not be made (no gnuplot, gnuplot failed or took too
// long, the file could not be written or was left incomplete); what() is one
// line that says which and why.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// A picture given up because an ending signal stopped the run (see
// signals::installstop): gnuplot has been ended and nothing is left.
struct stopped {
  int signal;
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

// Throws error, as ratecurves and ratecurvessvg do (naming `png`), when no
// point of `curves` has signals, so that there is nothing to plot: a check
// a command can make before it writes anything.
void checkdrawable(const std::string& png, std::span<const series> curves);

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
// start (the picture reaches further left to make room); a mark of a signal
// that does not sound within the spectrogram's time is left out. Throws error.
void waterfall(const std::string& png, const std::string& title, const spectrum::spectrogram& s,
               double noise, double lodb, double hidb, std::span<const mark> marks);

// The same pictures as SVG drawings, for a page to hold (see rungnuplotsvg):
// the curves at the size of their PNG, the waterfall with its text in a
// larger font, as it is shown small. Throw error.
std::string ratecurvessvg(const std::string& title, std::span<const series> curves);
std::string waterfallsvg(const std::string& title, const spectrum::spectrogram& s, double noise,
                         double lodb, double hidb, std::span<const mark> marks);

// Text as a gnuplot string expression that gnuplot takes exactly as it is:
// single-quoted strings, which gnuplot neither substitutes (backquotes, @
// macros) nor escapes, joined by "\047" where the text has a quote and by
// "\n" where it breaks its line. A NUL or a carriage return becomes a blank.
std::string quoted(std::string_view text);

}  // namespace vesk::plot
