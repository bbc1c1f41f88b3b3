// Running the vesk program as a user does: in a scratch folder of its own,
// capturing its status and both outputs.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../runprogram.h"

namespace vesk::testing {

using outcome = ran;

// The program: $VESK_BIN, else the one built beside the tests.
inline std::string veskbin() {
  const char* b = std::getenv("VESK_BIN");
  if (b != nullptr && *b != '\0') return b;
  return VESK_PROGRAM;
}

// A fresh, empty folder, removed again at the end of the test, in which vesk
// runs.
class scratch : public workdir {
 public:
  // Every file of folder `sub` with its contents.
  std::map<std::string, std::string> contents(const std::string& sub) const {
    std::map<std::string, std::string> m;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir() / sub, ec))
      m[e.path().filename().string()] = readall(e.path());
    return m;
  }

  // Runs the program in this folder; `whilerunning` runs in the test, given
  // the program's process id, while it runs.
  outcome run(const std::vector<std::string>& args,
              const std::function<void(pid_t)>& whilerunning = {}) const {
    return runin(dir(), veskbin(), args, {}, whilerunning);
  }
};

// A CSV text's rows, each cut at every comma (for files without quoted
// fields).
inline std::vector<std::vector<std::string>> csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    std::vector<std::string> f;
    std::istringstream ls(l);
    std::string c;
    while (std::getline(ls, c, ','))
      f.push_back(c);
    rows.push_back(f);
  }
  return rows;
}

}  // namespace vesk::testing
