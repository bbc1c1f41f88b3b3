// What the plot tests share: gnuplot found as vesk finds it (skipping when
// it is missing), a PNG's size, a script run by gnuplot, a stand-in gnuplot.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../runprogram.h"
#include "plot/plot.h"

namespace vesk::testing {

// gnuplot's path on $PATH, or "".
inline std::string gnuplotpath() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string d; std::getline(dirs, d, ':');) {
    const std::string p = (d.empty() ? "." : d) + "/gnuplot";
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

#define SKIP_WITHOUT_GNUPLOT()                                                             \
  do {                                                                                     \
    if (vesk::testing::gnuplotpath().empty())                                              \
      GTEST_SKIP() << "gnuplot is not installed (Debian package gnuplot-nox): no picture"; \
  } while (false)

// The width and height of a PNG from its header (IHDR's first fields, 16
// bytes in); 0 when it is not one.
inline std::pair<int, int> pngsize(const std::string& b) {
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  const int width = u[16] << 24 | u[17] << 16 | u[18] << 8 | u[19];
  const int height = u[20] << 24 | u[21] << 16 | u[22] << 8 | u[23];
  return {width, height};
}

// A spectrogram of `ncolumns` spectra of `nbins` bins of `window` samples
// (12000 / window Hz apart, from bin `lobin`), `hop` samples apart, every
// power `power`.
inline spectrum::spectrogram spectrogramof(int window, int hop, int lobin, int nbins,
                                           std::int64_t ncolumns, float power) {
  spectrum::spectrogram s;
  s.window = window;
  s.hop = hop;
  s.lobin = lobin;
  s.nbins = nbins;
  s.ncolumns = ncolumns;
  s.power.assign(static_cast<std::size_t>(ncolumns * nbins), power);
  return s;
}

// Two curves of a few points each.
inline std::vector<plot::series> twocurves(const std::string& label) {
  std::vector<plot::series> c(2);
  c[0].label = "receiver (" + label + ")";
  c[0].points = {{-20, 10, 5}, {-19, 10, 8}};
  c[1].label = label;
  c[1].points = {{-20, 10, 9}};
  return c;
}

// Runs gnuplot on `script` in `w`'s folder.
inline ran rungnuplotscript(const workdir& w, const std::string& script) {
  w.write("script.gp", script);
  const ran r = runin(w.dir(), gnuplotpath(), {"script.gp"});
  std::filesystem::remove(w / "script.gp");
  return r;
}

// A program named gnuplot in folder `dir` that runs the shell commands `body`.
inline void fakegnuplot(const std::filesystem::path& dir, const std::string& body) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "gnuplot") << "#!/bin/sh\n" << body << "\n";
  chmod((dir / "gnuplot").c_str(), 0755);
}

// Whether process `pid` has gone (no longer exists, or is a zombie left to
// a parent that does not wait).
inline bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// Waits up to 5 s for process `pid` to go.
inline bool goesaway(pid_t pid) {
  for (int i = 0; i < 5000; ++i) {
    if (gone(pid)) return true;
    usleep(1000);
  }
  return false;
}

}  // namespace vesk::testing
