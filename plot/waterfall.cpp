// waterfall: a spectrogram as a picture, the signals of the truth marked.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plot/gnuplot.h"
#include "plot/plot.h"

namespace vesk::plot {

job waterfalljob(const std::string& png, const std::string& title, const spectrum::spectrogram& s,
                 double noise, double lodb, double hidb, std::span<const mark> allmarks) {
  if (s.ncolumns < 1 || s.nbins < 1) throw error("nothing to draw in " + png + ": no spectrum");
  // gnuplot's cairo terminal draws nothing (and ends with 0) for an image
  // of more rows or columns.
  constexpr std::int64_t most = 32767;
  if (s.nbins > most || s.ncolumns > most)
    throw error("cannot draw " + png + ": its spectrum has " + std::to_string(s.nbins) +
                " bins by " + std::to_string(s.ncolumns) + " spectra, more than the " +
                std::to_string(most) + " a picture can have either way (a narrower band has " +
                "fewer bins)");
  job j;
  // The image as 32-bit floats, a row per bin from the lowest frequency,
  // time running along each row.
  std::string data;
  data.reserve(static_cast<std::size_t>(s.ncolumns * s.nbins) * sizeof(float));
  const double floor = noise > 0 ? noise : 1e-30;
  for (int b = 0; b < s.nbins; ++b)
    for (std::int64_t c = 0; c < s.ncolumns; ++c) {
      const double p = s.at(c, b);
      const float db = static_cast<float>(10 * std::log10(std::max(p, 1e-30) / floor));
      data.append(reinterpret_cast<const char*>(&db), sizeof db);
    }
  j.data.push_back(std::move(data));

  const double dx = static_cast<double>(s.hop) / spectrum::samplerate;
  const double x0 = s.time(0), y0 = s.frequency(0), dy = s.binhz();
  const double x1 = s.time(s.ncolumns - 1), y1 = s.frequency(s.nbins - 1);
  // The marks of signals sounding within the picture's time: one of another
  // file or period (a truth's start far off) is not drawn, and leaves no
  // room for its label.
  std::vector<mark> marks;
  for (const mark& m : allmarks)
    if (m.start_s <= x1 + dx / 2 && m.end_s >= x0 - dx / 2) marks.push_back(m);

  std::string marking;
  for (const mark& m : marks) {
    // Room for eight numbers of any size in %f.
    char line[8 * 330];
    std::snprintf(line, sizeof line, "%.6f %.6f\n%.6f %.6f\n\n%.6f %.6f\n%.6f %.6f\n\n", m.start_s,
                  m.freq_hz, m.start_s, m.freq_hz + m.width_hz, m.end_s, m.endfreq_hz, m.end_s,
                  m.endfreq_hz + m.width_hz);
    marking += line;
  }
  j.data.push_back(std::move(marking));

  // Room for the labels left of the earliest start.
  double left = x0 - dx / 2;
  for (const mark& m : marks)
    left = std::min(left, m.start_s - 0.2 * (x1 - x0));

  // The labels' texts go into the script as an array of quoted strings (a
  // data file cannot hold every text: gnuplot reads quotes in it), their
  // places into a data file.
  const labelling l = placelabels(marks, left, x1 + dx / 2, y0 - dy / 2, y1 + dy / 2);
  std::string places, texts;
  for (const placedlabel& p : l.placed) {
    char line[100];
    std::snprintf(line, sizeof line, "%.6f %.6f\n", p.x, p.y);
    places += line;
    texts += (texts.empty() ? "" : ", ") + quoted(p.text);
  }
  j.data.push_back(std::move(places));
  char image[400];
  std::snprintf(image, sizeof image,
                "binary array=(%lld,%d) format='%%float' dx=%.9g dy=%.9g origin=(%.9g,%.9g)",
                static_cast<long long>(s.ncolumns), s.nbins, dx, dy, x0, y0);
  char ranges[300];
  std::snprintf(ranges, sizeof ranges,
                "set xrange [%.6g:%.6g]\nset yrange [%.6g:%.6g]\nset cbrange [%.6g:%.6g]\n", left,
                x1 + dx / 2, y0 - dy / 2, y1 + dy / 2, lodb, hidb);
  j.script =
      "set terminal pngcairo size 900,700 font 'DejaVu Sans,11' enhanced\n"
      "set encoding utf8\n"
      "set title " +
      quoted(title) +
      " noenhanced\n"
      "set xlabel 'time from the start of the period (s)'\n"
      "set ylabel 'frequency (Hz)'\n"
      "set cblabel 'power above the mean noise of a bin (dB)'\n" +
      std::string(ranges) +
      "set palette defined (0 '#000004', 1 '#3b0f70', 2 '#8c2981', 3 '#de4968', 4 '#fe9f6d', "
      "5 '#fcfdbf')\n"
      "set tics out\n"
      "unset key\n";
  if (l.omitted > 0)
    j.script += "set label '" + std::to_string(l.omitted) + " of " + std::to_string(marks.size()) +
                " labels left out where crowded' at screen 0.99, screen 0.015 right font ',9'\n";
  if (!l.placed.empty())
    j.script += "array texts[" + std::to_string(l.placed.size()) + "] = [" + texts + "]\n";
  j.script += "plot " + datafile(0) + " " + image + " with image";
  if (!marks.empty())
    j.script += ", \\\n  " + datafile(1) + " using 1:2 with lines lw 2 lc rgb '#00e0ff'";
  if (!l.placed.empty())
    j.script += ", \\\n  " + datafile(2) +
                " using 1:2:(texts[int($0) + 1]) with labels right offset -0.4,0 font ',8' tc rgb "
                "'#00e0ff' noenhanced";
  j.script += "\n";
  return j;
}

void waterfall(const std::string& png, const std::string& title, const spectrum::spectrogram& s,
               double noise, double lodb, double hidb, std::span<const mark> marks) {
  rungnuplot(waterfalljob(png, title, s, noise, lodb, hidb, marks), png);
}

}  // namespace vesk::plot
