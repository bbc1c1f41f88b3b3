// Running gnuplot on a script and its data, all held in memory.
//
// What reaches gnuplot is a job: the script and its data files. gnuplot
// reads the script as /dev/fd/3 and data file i as /dev/fd/(4 + i), copies
// of descriptors vesk holds, and writes the picture to its standard output,
// which is the picture's temporary file. So no path of the user's (the
// picture, TMPDIR) appears in the script, nothing is left on disk by a run
// that ends early, and the only user text in the script is in gnuplot's
// single-quoted strings (see quoted), which gnuplot takes as they are.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plot/plot.h"

namespace vesk::plot {

struct job {
  std::string script;
  std::vector<std::string> data;  // data file i is datafile(i) in the script
};

// The name of data file i in a script, quoted.
std::string datafile(std::size_t i);

// Text as one line for a legend entry or a label: every control character
// (a line feed too, as vesk's error lines write them), and every byte that
// is no UTF-8 character, written as \xNN.
std::string oneline(std::string_view text);

// The number of characters (UTF-8 code points) of `text`, as gnuplot counts
// them to lay out a legend.
std::size_t textlength(std::string_view text);

// `text` cut to at most `most` characters, its middle replaced by an
// ellipsis when it is longer.
std::string shortened(std::string_view text, std::size_t most);

// A waterfall's label where it is drawn: right-aligned, ending just left of
// (x, y), in the plot's units (seconds, Hz).
struct placedlabel {
  double x = 0, y = 0;
  std::string text;
};

// Where the labels of `marks` go on a waterfall whose graph spans `x0` to
// `x1` seconds and `y0` to `y1` Hz: each left of its signal's start at its
// middle frequency, or a line or two above or below that when it would
// overlap one placed before; left out (and counted) when no place is free.
// A label is cut to `labelchars` characters.
struct labelling {
  std::vector<placedlabel> placed;
  std::size_t omitted = 0;
};
inline constexpr std::size_t labelchars = 24;
// The graph of a waterfall in pixels of its 900 x 700 picture, as gnuplot
// lays it out (from the left and from the bottom), and the size of a
// label's characters in its 8-point font, a little over what is drawn; a
// label ends `gap` pixels left of its signal.
namespace waterfallgraph {
inline constexpr double graphleft = 91.4, graphwidth = 667.8, graphbottom = 61.4,
                        graphheight = 586.3;
inline constexpr double charwidth = 7.5, lineheight = 12, gap = 4;
}  // namespace waterfallgraph
labelling placelabels(std::span<const mark> marks, double x0, double x1, double y0, double y1);

// Whether `bytes` is a whole PNG file: the signature, then chunks that fit
// the file exactly, the last one IEND.
bool completepng(std::string_view bytes);

// The longest gnuplot may take over one picture; it is then ended and the
// picture fails.
inline constexpr int gnuplotseconds = 60;

// Runs gnuplot on `j`, writing `png` under a temporary name, checks that
// gnuplot succeeded and that the picture is complete, and renames it into
// place. gnuplot is ended (with every process it started) after `seconds`,
// and when an ending signal stops the run (signals::installstop), which
// then throws stopped. Throws error when gnuplot is missing, fails, takes
// too long or leaves an incomplete picture; nothing is left at `png` then.
void rungnuplot(const job& j, const std::string& png, int seconds = gnuplotseconds);

// Runs gnuplot on `j`, whose terminal is svg, as rungnuplot runs it, and
// returns the drawing whole (`what` names it in errors): nothing is
// written to disk. Throws error as rungnuplot does, and when the drawing is
// incomplete.
std::string rungnuplotsvg(const job& j, const std::string& what, int seconds = gnuplotseconds);

// `j` drawn by gnuplot's svg terminal: its terminal line replaced by one of
// the same size and font, or of `width` x `height` and `fontpoints` where
// given (above 0). Throws error when its script starts with no terminal line.
job svgjob(job j, int width = 0, int height = 0, int fontpoints = 0);

// The jobs the pictures of plot.h run (`png` only names the picture in
// errors).
job ratecurvesjob(const std::string& png, const std::string& title, std::span<const series> curves);
job waterfalljob(const std::string& png, const std::string& title, const spectrum::spectrogram& s,
                 double noise, double lodb, double hidb, std::span<const mark> marks);

}  // namespace vesk::plot
