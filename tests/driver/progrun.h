// Running the program as a user does: in a scratch folder of its own, with
// chosen arguments and environment, capturing its status and both outputs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../runprogram.h"

namespace vesk::testing {

using outcome = ran;

inline std::string bin() {
  const char* b = std::getenv("VESKSIM_BIN");
  if (b != nullptr && *b != '\0') return b;
#ifdef VESKSIM_PROGRAM
  return VESKSIM_PROGRAM;
#else
  return "vesksim";
#endif
}

inline std::string sourcedir() {
  return VESKSIM_SOURCE_DIR;
}

// A fresh, empty folder, removed again at the end of the test, in which
// vesksim runs.
class scratch : public workdir {
 public:
  // Runs the program in this folder. `env` adds to (or, with an empty value,
  // removes from) the environment; VESKSIM_MSGS is removed unless given.
  outcome run(const std::vector<std::string>& args,
              std::map<std::string, std::string> env = {}) const {
    return run(args, std::move(env), {});
  }

  // The same with hooks: `inchild` runs in the child just before the program
  // starts (its standard output and error already redirected), `whilerunning`
  // in the test while the program runs, given its process id.
  struct hooks {
    std::function<void()> inchild;
    std::function<void(pid_t)> whilerunning;
  };
  outcome run(const std::vector<std::string>& args, std::map<std::string, std::string> env,
              const hooks& h) const {
    if (!env.count("VESKSIM_MSGS")) env["VESKSIM_MSGS"] = "";
    return runin(
        dir(), bin(), args,
        [&] {
          for (const auto& [k, v] : env) {
            if (v.empty())
              unsetenv(k.c_str());
            else
              setenv(k.c_str(), v.c_str(), 1);
          }
          if (h.inchild) h.inchild();
        },
        h.whilerunning);
  }
};

// The samples of a sample file (after its 44-byte block).
inline std::vector<std::int16_t> samples(const std::string& bytes) {
  std::vector<std::int16_t> s;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    s.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8))));
  return s;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> v;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      v.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (start < text.size()) v.push_back(text.substr(start));
  return v;
}

}  // namespace vesk::testing
