// rungnuplot: gnuplot as a separate program, its input in memory.
#include "plot/gnuplot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "outfile/outfile.h"
#include "plot/plot.h"
#include "signals/signals.h"

extern char** environ;

namespace vesk::plot {
namespace {

std::string why(int err) {
  return std::strerror(err);
}

// A descriptor, closed when the object goes.
class descriptor {
 public:
  explicit descriptor(int fd = -1) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  descriptor(descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A copy of `fd` numbered `least` or more (close-on-exec), so that it
// collides with none of the numbers gnuplot is given.
// Throws error for the picture `png` (from errno).
descriptor above(int fd, int least, const std::string& png) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, least);
  if (moved < 0)
    throw error("cannot make " + png + ": no descriptor to give gnuplot (" + why(errno) + ")");
  return descriptor(moved);
}

// A file in memory holding `contents`, for the picture `png`.
descriptor memoryfile(const std::string& contents, int least, const std::string& png) {
  const descriptor m(memfd_create("vesk-plot", MFD_CLOEXEC));
  const char* p = contents.data();
  std::size_t n = contents.size();
  while (m.get() >= 0 && n > 0) {
    const ssize_t w = write(m.get(), p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) break;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  if (m.get() < 0 || n > 0)
    throw error("cannot make " + png + ": gnuplot's input cannot be held in memory (" + why(errno) +
                ")");
  return above(m.get(), least, png);
}

// Everything in the file open as `fd`, from its start.
std::string contents(int fd) {
  std::string s;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t r = pread(fd, buf, sizeof buf, at);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    s.append(buf, static_cast<std::size_t>(r));
    at += r;
  }
  return s;
}

// Every signal held back in this thread for the object's lifetime: between
// starting gnuplot and registering it for the ending-signal handler, and
// between taking its registration back and waiting for it, so that the
// handler never misses it nor ends another process.
class allblocked {
 public:
  allblocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~allblocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  allblocked(const allblocked&) = delete;
  allblocked& operator=(const allblocked&) = delete;
  const sigset_t& old() const { return old_; }

 private:
  sigset_t old_;
};

// Waits for gnuplot (already ended, or to be ended now when `end`), taking
// its registration back; its wait status.
int reap(pid_t pid, bool end) {
  const allblocked b;
  signals::childgroup(0);
  if (end) kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The last line gnuplot wrote to its standard error that says something
// (not its marker line of carets under the failing command).
std::string lastline(const std::string& log) {
  std::string last;
  std::size_t from = 0;
  while (from < log.size()) {
    std::size_t end = log.find('\n', from);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(from, end - from);
    if (line.find_first_not_of(" ^\t\r") != std::string::npos) last = line;
    from = end + 1;
  }
  return last;
}

}  // namespace

std::string datafile(std::size_t i) {
  return "'/dev/fd/" + std::to_string(4 + i) + "'";
}

namespace {

// The lowest descriptor vesk may pass gnuplot a copy of: gnuplot is given
// descriptors 0 to 3 + the data files, and what vesk passes lies above them
// until the child's copies are made.
int leastfor(const job& j) {
  return 4 + static_cast<int>(j.data.size());
}

// Runs gnuplot on `j`, its picture written to `out` (a descriptor at
// leastfor(j) or above), as rungnuplot does; the last line gnuplot wrote to
// its standard error. Throws error naming the picture `png`.
std::string drawinto(const job& j, const descriptor& picture, const std::string& png, int seconds) {
  const int least = leastfor(j);
  const descriptor script = memoryfile(j.script, least, png);
  std::vector<descriptor> data;
  for (const std::string& d : j.data)
    data.push_back(memoryfile(d, least, png));
  const descriptor log = memoryfile("", least, png);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, picture.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, log.get(), 2);
  posix_spawn_file_actions_adddup2(&actions, script.get(), 3);
  for (std::size_t i = 0; i < data.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, data[i].get(), 4 + static_cast<int>(i));
  std::string prog = "gnuplot", file = "/dev/fd/3";
  char* argv[] = {prog.data(), file.data(), nullptr};
  pid_t pid = 0;
  int spawned = 0;
  {
    // gnuplot in a process group of its own, which is ended as a whole.
    const allblocked b;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &b.old());
    spawned = posix_spawnp(&pid, "gnuplot", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (spawned == 0) signals::childgroup(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw error("cannot run gnuplot (install it: Debian package gnuplot-nox): " + why(spawned));

  // Waiting for it to end, a slice at a time, to see a stop or the time run out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const descriptor ends(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      break;
    if (const int sig = signals::stoprequested()) {
      reap(pid, true);
      throw stopped{sig};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      reap(pid, true);
      throw error("gnuplot took more than " + std::to_string(seconds) + " s over " + png +
                  " and was ended");
    }
    const int slice = static_cast<int>(std::min<long long>(left.count(), 100));
    if (ends.get() >= 0) {
      pollfd p{ends.get(), POLLIN, 0};
      poll(&p, 1, slice);
    } else {
      usleep(static_cast<useconds_t>(std::min(slice, 5)) * 1000);
    }
  }
  const int status = reap(pid, false);
  const std::string last = lastline(contents(log.get()));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw error("gnuplot failed making " + png + (last.empty() ? "" : ": " + last));
  return last;
}

}  // namespace

void rungnuplot(const job& j, const std::string& png, int seconds) {
  std::unique_ptr<outfile::pending> out;
  try {
    out = std::make_unique<outfile::pending>(png);
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
  const std::string last = drawinto(j, above(out->fd(), leastfor(j), png), png, seconds);
  // gnuplot ends with 0 when it could not write or draw the picture; what
  // it said then, if anything, tells which.
  const std::string made = contents(out->fd());
  if (!completepng(made))
    throw error("cannot write " + png + ": gnuplot's picture is incomplete (" +
                std::to_string(made.size()) + " bytes and no end" +
                (last.empty() ? "; is the disk full?)" : "): " + last));
  try {
    out->commit();
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
}

std::string rungnuplotsvg(const job& j, const std::string& what, int seconds) {
  const descriptor picture = memoryfile("", leastfor(j), what);
  const std::string last = drawinto(j, picture, what, seconds);
  std::string made = contents(picture.get());
  const std::size_t end = made.rfind("</svg>");
  if (made.compare(0, 5, "<?xml") != 0 || end == std::string::npos ||
      made.find_first_not_of(" \n", end + 6) != std::string::npos)
    throw error("gnuplot's drawing of " + what + " is incomplete (" + std::to_string(made.size()) +
                " bytes" + (last.empty() ? ")" : "): " + last));
  return made;
}

job svgjob(job j, int width, int height, int fontpoints) {
  const std::size_t eol = j.script.find('\n');
  const std::string first = j.script.substr(0, eol);
  if (first.rfind("set terminal ", 0) != 0) throw error("a picture's script has no terminal line");
  // The size and font as the picture's own terminal line gives them, unless
  // given here.
  int w = 0, h = 0, points = 0;
  std::string family = "DejaVu Sans";
  const std::size_t size = first.find(" size ");
  if (size != std::string::npos) std::sscanf(first.c_str() + size, " size %d,%d", &w, &h);
  const std::size_t font = first.find(" font '");
  if (font != std::string::npos) {
    const std::size_t comma = first.find(',', font);
    family = first.substr(font + 7, comma - font - 7);
    std::sscanf(first.c_str() + comma, ",%d", &points);
  }
  if (width > 0) w = width, h = height;
  if (fontpoints > 0) points = fontpoints;
  j.script = "set terminal svg size " + std::to_string(w) + "," + std::to_string(h) + " font '" +
             family + "," + std::to_string(points) + "' enhanced" +
             (eol == std::string::npos ? "" : j.script.substr(eol));
  return j;
}

std::string ratecurvessvg(const std::string& title, std::span<const series> curves) {
  return rungnuplotsvg(svgjob(ratecurvesjob("the curves", title, curves), 900, 600, 14),
                       "the curves");
}

std::string waterfallsvg(const std::string& title, const spectrum::spectrogram& s, double noise,
                         double lodb, double hidb, std::span<const mark> marks) {
  return rungnuplotsvg(
      svgjob(waterfalljob("a waterfall", title, s, noise, lodb, hidb, marks), 600, 460, 20),
      "a waterfall");
}

}  // namespace vesk::plot
