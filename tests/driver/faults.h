// What the fault tests of the program share: the example list, and what a
// run that met a fault must leave behind (complete files, one error line).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "progrun.h"

namespace vesk::testing::faults {

namespace fs = std::filesystem;

inline const std::string header =
    "File  N    freq      S/N  Message\n" + std::string(51, '-') + "\n";
inline constexpr std::uintmax_t minutefile = 1296044;  // bytes of a 1-minute file

inline std::string examplelist() {
  return sourcedir() + "/examples/msgs.txt";
}

// Every file in the folder, but for `except`, is a complete 1-minute sample
// file: no temporary file is left, nothing is cut short.
inline void expectcompletefiles(const scratch& s, const std::string& except = "msgs.txt") {
  for (const std::string& name : s.names()) {
    if (name == except) continue;
    EXPECT_NE(name[0], '.') << "temporary file left: " << name;
    EXPECT_EQ(fs::file_size(s / name), minutefile) << name;
  }
}

// The sample files in the folder.
inline std::vector<std::string> samplefiles(const scratch& s) {
  std::vector<std::string> names = s.names();
  std::erase_if(names, [](const std::string& n) { return !n.ends_with(".wav"); });
  return names;
}

// The error: exactly one line on standard error, naming what was wrong.
inline void expectoneline(const outcome& o, const std::vector<std::string>& mentions) {
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_TRUE(o.err.ends_with("\n")) << o.err;
  for (const std::string& m : mentions)
    EXPECT_NE(o.err.find(m), std::string::npos) << "no \"" << m << "\" in: " << o.err;
}

}  // namespace vesk::testing::faults
