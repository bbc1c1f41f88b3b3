// Running a program of the project as a user does, in a folder of its own,
// capturing its status and both outputs. The folder is removed at the end.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vesk::testing {

struct ran {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

inline std::string readall(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs `program` with `args` in folder `dir`, its standard output and error
// captured: `inchild` runs in the child just before the program starts (its
// outputs already redirected), `whilerunning` in the test while the program
// runs, given its process id.
inline ran runin(const std::filesystem::path& dir, const std::string& program,
                 const std::vector<std::string>& args, const std::function<void()>& inchild = {},
                 const std::function<void(pid_t)>& whilerunning = {}) {
  const std::string outp = dir.string() + ".out", errp = dir.string() + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!std::freopen(outp.c_str(), "w", stdout) || !std::freopen(errp.c_str(), "w", stderr))
      _exit(127);
    if (inchild) inchild();
    std::vector<std::string> copy = args;
    std::string p = program;
    std::vector<char*> argv{p.data()};
    for (std::string& a : copy)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(p.c_str(), argv.data());
    _exit(127);
  }
  if (whilerunning) whilerunning(pid);
  int st = 0;
  waitpid(pid, &st, 0);
  ran r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = readall(outp);
  r.err = readall(errp);
  std::filesystem::remove(outp);
  std::filesystem::remove(errp);
  return r;
}

class workdir {
 public:
  workdir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
    dir_ = mkdtemp(templ.data());
  }
  ~workdir() {
    std::error_code ec;
    // A test may have taken the owner's rights away.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  workdir(const workdir&) = delete;
  workdir& operator=(const workdir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& contents) const {
    std::ofstream(dir_ / name, std::ios::binary) << contents;
  }
  // The names of what the folder holds, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }

  // Runs `program` with `args` in this folder, `env` added to the
  // environment.
  ran run(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    return runin(dir_, program, args, [&env] {
      for (const auto& [k, v] : env)
        setenv(k.c_str(), v.c_str(), 1);
    });
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vesk::testing
