// ratecurves: decode rate against SNR with Wilson intervals.
#include <algorithm>
#include <cstdio>

#include "common/levels.h"
#include "plot/gnuplot.h"
#include "plot/plot.h"

namespace vesk::plot {

namespace {

// The legend's layout as gnuplot makes it at this size: an entry takes
// (characters + 6.75) widths of 10 pixels of the 900, so two columns hold
// entries up to 37 characters, one column up to 80 (longer ones are cut).
constexpr std::size_t twocolumns = 37, onecolumn = 80;

}  // namespace

void checkdrawable(const std::string& png, std::span<const series> curves) {
  for (const series& c : curves)
    for (const stats::point& p : c.points)
      if (p.signals != 0) return;
  throw error("nothing to plot in " + png + ": no point has signals");
}

job ratecurvesjob(const std::string& png, const std::string& title,
                  std::span<const series> curves) {
  checkdrawable(png, curves);
  job j;
  std::string plots;
  std::size_t widest = 0;  // the longest legend entry
  double lo = 0, hi = 0;
  bool any = false;
  int drawn = 0;
  // Colours told apart in print and by most colour-blind readers.
  const char* colours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#e69f00", "#56b4e9"};
  for (std::size_t i = 0; i < curves.size(); ++i) {
    std::string data;
    for (const stats::point& p : curves[i].points) {
      if (p.signals == 0) continue;
      const stats::interval w = stats::wilson(p.decoded, p.signals);
      char line[128];
      std::snprintf(line, sizeof line, "%.6g %.6g %.6g %.6g\n", p.snr_db,
                    static_cast<double>(p.decoded) / static_cast<double>(p.signals), w.low, w.high);
      data += line;
      lo = any ? std::min(lo, p.snr_db) : p.snr_db;
      hi = any ? std::max(hi, p.snr_db) : p.snr_db;
      any = true;
    }
    if (data.empty()) continue;
    ++drawn;
    const std::string label = shortened(oneline(curves[i].label), onecolumn);
    widest = std::max(widest, textlength(label));
    if (!plots.empty()) plots += ", \\\n  ";
    plots += datafile(j.data.size()) + " using 1:2:3:4 with yerrorlines lw 2 pt 7 ps 0.8 " +
             "lc rgb '" +
             colours[(curves[i].colour >= 0 ? static_cast<std::size_t>(curves[i].colour) : i) % 6] +
             "'" + (curves[i].dashed ? " dt 2" : "") + " title " + quoted(label) + " noenhanced";
    j.data.push_back(std::move(data));
  }
  if (hi - lo < 1) {
    lo -= 1;
    hi += 1;
  }
  char range[96];
  std::snprintf(range, sizeof range, "set xrange [%.6g:%.6g]\n", lo - 0.5, hi + 0.5);
  // The legend below the graph, where it covers no curve, in two columns
  // when they fit the width, else in one; placed by hand, as gnuplot's own
  // "below" draws it over the axis label.
  const int rows = widest <= twocolumns ? (drawn + 1) / 2 : drawn;
  char key[160];
  std::snprintf(key, sizeof key,
                "set key at screen 0.5, 0.015 center bottom box maxrows %d\nset bmargin %d\n", rows,
                5 + rows);
  char offset[16];
  std::snprintf(offset, sizeof offset, "%.1f", snr2500_offset_db);
  j.script =
      "set terminal pngcairo size 900,600 font 'DejaVu Sans,12' enhanced\n"
      "set encoding utf8\n"
      "set title " +
      quoted(title) +
      " noenhanced\n"
      "set xlabel 'SNR (dB, noise of unit variance per sample at 12000 Hz; +" +
      offset +
      " dB for 2500 Hz)'\n"
      "set ylabel 'decode rate (with 95 % Wilson interval)'\n" +
      std::string(range) +
      "set yrange [-0.02:1.05]\n"
      "set ytics 0.1\n"
      "set grid\n" +
      std::string(key) +
      "set arrow from graph 0, first 0.5 to graph 1, first 0.5 nohead dt 2 lc rgb 'gray40'\n"
      "plot " +
      plots + "\n";
  return j;
}

void ratecurves(const std::string& png, const std::string& title, std::span<const series> curves) {
  rungnuplot(ratecurvesjob(png, title, curves), png);
}

}  // namespace vesk::plot
