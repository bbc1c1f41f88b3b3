#include "signals/signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vesk::signals {
namespace {

// An interrupt, a termination request, the terminal going away, and a reader
// of the output that has gone.
constexpr int endsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary files, for the handler. A slot is filled (path first, then
// the flag) under the mutex with the ending signals held; the handler reads
// only the flags and paths. A slot's buffer is made when the slot is first
// used and kept for the program's life, so that the handler never reads
// freed memory, and a program holds only as many as it has files at once
// (a table of them all would take 4 MiB of address space, which a run under
// a memory limit needs for its threads).
std::atomic<char*> temporarypath[maxtemporaries] = {};
std::atomic<int> inuse[maxtemporaries] = {};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");
static_assert(std::atomic<char*>::is_always_lock_free, "the signal handler reads these");
std::mutex slots;

std::atomic<int> linefd{-1};
std::atomic<pid_t> child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads this");

std::atomic<int> stopsignal{0};

// What an ending signal leaves tidy: no helper program still running (it
// could write again), no temporary file, and no line that rewrites itself
// left on the terminal (only async-signal-safe calls).
void tidy() {
  if (const pid_t c = child.load(); c > 0) {
    kill(-c, SIGKILL);
    while (waitpid(c, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (int i = 0; i < maxtemporaries; ++i)
    if (inuse[i].load())
      if (const char* path = temporarypath[i].load()) unlink(path);
  if (const int fd = linefd.load(); fd >= 0) {
    static const char erase[] = "\r\033[K";
    [[maybe_unused]] const ssize_t n = write(fd, erase, sizeof erase - 1);
  }
}

// Ends the program by `sig` at once, from the handler too: the signal is
// unblocked (a handler runs with it blocked) so that the raise takes effect
// before it returns; should it return all the same, the program exits with
// the status a shell shows for the signal.
[[noreturn]] void dieby(int sig) {
  signal(sig, SIG_DFL);
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, sig);
  pthread_sigmask(SIG_UNBLOCK, &s, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void onsignal(int sig) {
  tidy();
  dieby(sig);
}

void install(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int sig : endsignals) {
    // A signal the caller has us ignore (nohup, a background job) stays ignored.
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void onstop(int sig) {
  stopsignal.store(sig);
  install(onsignal);
}

}  // namespace

void installcleanup() {
  install(onsignal);
  signal(SIGXFSZ, SIG_IGN);
}

void installstop() {
  install(onstop);
  signal(SIGXFSZ, SIG_IGN);
}

int stoprequested() {
  return stopsignal.load();
}

void endbysignal(int sig) {
  {
    const hold h;
    tidy();
  }
  dieby(sig);
}

hold::hold() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : endsignals)
    sigaddset(&s, sig);
  pthread_sigmask(SIG_BLOCK, &s, &old_);
}

hold::~hold() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int holdtemporary(const char* path) {
  const std::size_t n = std::strlen(path) + 1;
  if (n > longestpath) return -1;
  const std::lock_guard<std::mutex> lock(slots);
  for (int s = 0; s < maxtemporaries; ++s)
    if (!inuse[s].load()) {
      char* buf = temporarypath[s].load();
      if (buf == nullptr) {
        buf = new char[longestpath];
        temporarypath[s].store(buf);
      }
      std::memcpy(buf, path, n);
      inuse[s].store(1);
      return s;
    }
  return -1;
}

void forgettemporary(int slot) {
  if (slot >= 0 && slot < maxtemporaries) inuse[slot].store(0);
}

void showingline(int fd) {
  linefd.store(fd);
}

void childgroup(pid_t pid) {
  child.store(pid);
}

}  // namespace vesk::signals
