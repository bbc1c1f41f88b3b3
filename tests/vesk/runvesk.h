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
#include <string>
#include <vector>

#include "../runprogram.h"

namespace vesk::testing {

using outcome = ran;

inline std::string slurp(const std::filesystem::path& p) {
  return readall(p);
}

// The program: $VESK_BIN, else the one built beside the tests.
inline std::string veskbin() {
  const char* b = std::getenv("VESK_BIN");
  if (b != nullptr && *b != '\0') return b;
  return VESK_PROGRAM;
}

class scratch {
 public:
  scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    dir_ = mkdtemp(t.data());
  }
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path operator/(const std::string& n) const { return dir_ / n; }

  // Every file of folder `sub` with its contents.
  std::map<std::string, std::string> contents(const std::string& sub) const {
    std::map<std::string, std::string> m;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / sub, ec))
      m[e.path().filename().string()] = slurp(e.path());
    return m;
  }

  // Runs the program in this folder; `whilerunning` runs in the test, given
  // the program's process id, while it runs.
  outcome run(const std::vector<std::string>& args,
              const std::function<void(pid_t)>& whilerunning = {}) const {
    return runin(dir_, veskbin(), args, {}, whilerunning);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vesk::testing
