// runall: a receiver's runs, each in a process group of its own, some at
// once, with a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/printable.h"
#include "runner/runner.h"

namespace vesk::runner {
namespace {

using clock = std::chrono::steady_clock;

constexpr std::size_t errkept = 8192;  // bytes of standard error kept

struct live {
  std::size_t index = 0;
  pid_t pid = -1;
  int fd[2] = {-1, -1};  // standard output and error, read ends
  int pidfd = -1;        // readable when it has ended (none on an old kernel)
  clock::time_point start;
  bool exited = false, killed = false;
};

void closefd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Starts `command`; the child makes its own process group, takes /dev/null
// as standard input and the pipes' write ends as its outputs, and runs
// /bin/sh. Only async-signal-safe calls between fork and exec.
live start(const std::string& command, std::size_t index) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    throw error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    const int e = errno;
    close(out[0]);
    close(out[1]);
    throw error(std::string("cannot make a pipe: ") + std::strerror(e));
  }
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGXFSZ, SIG_DFL);  // vesk ignores it for itself
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
    execv("/bin/sh", const_cast<char* const*>(argv));
    _exit(127);
  }
  const int forkerr = errno;
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    throw error(std::string("cannot start /bin/sh: ") + std::strerror(forkerr));
  }
  setpgid(pid, pid);  // as the child does, whichever runs first
  live l;
  l.index = index;
  l.pid = pid;
  l.fd[0] = out[0];
  l.fd[1] = err[0];
  l.start = clock::now();
  for (int fd : l.fd)
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // By the system call: the C library's header for it is not fit for C++.
  l.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return l;
}

}  // namespace

std::vector<ended> runall(const std::vector<std::string>& commands, int jobs, double timeout_s,
                          bool keepout, const std::function<bool()>& stop) {
  std::vector<ended> result(commands.size());
  std::vector<live> running;
  std::size_t next = 0;
  bool ending = false;  // a run failed or a stop was asked for
  const auto limit = std::chrono::duration<double>(timeout_s);

  // Kills a run's whole group; its leader stays unreaped until then, so the
  // group's number cannot have been taken by another.
  auto killgroup = [](live& l) {
    if (!l.killed) kill(-l.pid, SIGKILL);
    l.killed = true;
  };
  auto cancelall = [&] {
    ending = true;
    for (live& l : running)
      if (!l.exited) {
        killgroup(l);
        result[l.index].cancelled = true;
      }
  };

  try {
    while (true) {
      if (!ending && stop && stop()) cancelall();
      while (!ending && next < commands.size() && static_cast<int>(running.size()) < jobs) {
        running.push_back(start(commands[next], next));
        result[next].started = true;
        ++next;
      }
      if (running.empty()) break;

      // Wait for output, an end of output or of a run, or the next
      // deadline; without a descriptor for a run's end, look every 20 ms.
      std::vector<pollfd> fds;
      std::vector<std::pair<std::size_t, int>> whose;
      int wait_ms = 100;
      const auto before = clock::now();
      for (std::size_t r = 0; r < running.size(); ++r) {
        const live& l = running[r];
        for (int k = 0; k < 2; ++k)
          if (l.fd[k] >= 0) {
            fds.push_back({l.fd[k], POLLIN, 0});
            whose.emplace_back(r, k);
          }
        if (l.exited) continue;
        if (l.pidfd >= 0)
          fds.push_back({l.pidfd, POLLIN, 0});
        else
          wait_ms = std::min(wait_ms, 20);
        if (whose.size() < fds.size()) whose.emplace_back(r, 2);
        if (timeout_s > 0 && !l.killed) {
          const auto left = std::chrono::duration<double>(l.start + limit - before).count();
          // At most a second's wait at a time: a limit of more milliseconds
          // than an int holds is not cast.
          wait_ms = std::min(
              wait_ms, std::max(1, static_cast<int>(std::ceil(std::min(left * 1000, 1000.0)))));
        }
      }
      if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR)
        throw error(std::string("cannot wait for the receiver: ") + std::strerror(errno));
      for (std::size_t f = 0; f < fds.size(); ++f) {
        if (fds[f].revents == 0 || whose[f].second == 2) continue;
        live& l = running[whose[f].first];
        const int k = whose[f].second;
        ended& e = result[l.index];
        char buf[65536];
        for (;;) {
          const ssize_t n = read(l.fd[k], buf, sizeof buf);
          if (n > 0) {
            if (k == 1) {
              e.err.append(buf, static_cast<std::size_t>(n));
              if (e.err.size() > 2 * errkept) e.err.erase(0, e.err.size() - errkept);
            } else if (keepout) {
              e.out.append(buf, static_cast<std::size_t>(n));
            }
            continue;
          }
          if (n < 0 && errno == EINTR) continue;
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          closefd(l.fd[k]);  // the end of it, or an error reading it
          break;
        }
      }

      const auto now = clock::now();
      for (live& l : running) {
        ended& e = result[l.index];
        if (!l.exited) {
          siginfo_t info;
          info.si_pid = 0;
          if (waitid(P_PID, static_cast<id_t>(l.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
              info.si_pid == l.pid) {
            l.exited = true;
            e.seconds = std::chrono::duration<double>(now - l.start).count();
            // What it left running in its group would hold the pipes open.
            killgroup(l);
            int st = 0;
            waitpid(l.pid, &st, 0);
            closefd(l.pidfd);
            if (WIFEXITED(st)) e.status = WEXITSTATUS(st);
            if (WIFSIGNALED(st)) e.signal = WTERMSIG(st);
            if (e.failed()) cancelall();
          } else if (timeout_s > 0 && now - l.start > limit && !l.killed) {
            e.timedout = true;
            killgroup(l);
            cancelall();
            e.cancelled = false;  // it is the one that failed
          }
        }
      }
      std::erase_if(running, [](live& l) {
        if (!l.exited || l.fd[0] >= 0 || l.fd[1] >= 0) return false;
        return true;
      });
    }
  } catch (...) {
    for (live& l : running) {
      killgroup(l);
      closefd(l.fd[0]);
      closefd(l.fd[1]);
      closefd(l.pidfd);
      if (!l.exited) waitpid(l.pid, nullptr, 0);
    }
    throw;
  }
  for (ended& e : result)
    if (e.err.size() > errkept) e.err.erase(0, e.err.size() - errkept);
  return result;
}

std::string lastlines(std::string_view text, int lines) {
  std::vector<std::string_view> all;
  for (std::size_t a = 0; a < text.size();) {
    const std::size_t b = std::min(text.find('\n', a), text.size());
    all.push_back(text.substr(a, b - a));
    a = b + 1;
  }
  std::string out;
  const std::size_t from = all.size() > static_cast<std::size_t>(lines) ? all.size() - lines : 0;
  for (std::size_t i = from; i < all.size(); ++i) {
    out += "  " + printable(all[i], "\t") + "\n";
  }
  return out;
}

}  // namespace vesk::runner
