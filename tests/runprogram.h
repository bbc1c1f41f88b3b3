// Running a program of the project as a user does, in a folder of its own,
// capturing its status and both outputs. The folder is removed at the end.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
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

// Whether the process has ended (it is left to be waited for).
inline bool ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

// Waits until `ready()` holds or the process has ended, looking every
// millisecond; true when ready.
inline bool waitfor(pid_t pid, const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    if (ended(pid)) return ready();
    usleep(1000);
  }
}

// A pseudo-terminal to give a program as its standard error: what the
// program shows there, as a terminal would receive it.
class terminal {
 public:
  terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~terminal() {
    if (master_ >= 0) close(master_);
  }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  bool ok() const { return !slave_.empty(); }
  // The terminal's name, for a test that writes to it itself.
  const std::string& name() const { return slave_; }
  // In the child, before the program starts: the terminal as descriptor 2.
  void attach() const {
    const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
  }
  // Everything shown so far.
  const std::string& shown() {
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(master_, buf, sizeof buf)) > 0)
      shown_.append(buf, static_cast<std::size_t>(n));
    return shown_;
  }

 private:
  int master_ = -1;
  std::string slave_;
  std::string shown_;
};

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
