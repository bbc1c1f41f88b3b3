#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "outfile/outfile.h"

namespace vesk::outfile {
namespace {

constexpr int endsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr std::size_t maxpath = 4096;

// The temporary files being written, for the signal handler. A slot is
// filled (path first, then the flag) under the mutex with the ending signals
// blocked; the handler reads only the flags and paths and calls only
// async-signal-safe functions.
char pendingpath[maxpending][maxpath];
std::atomic<int> inuse[maxpending] = {};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");
std::mutex slots;

std::atomic<bool> lineshown{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads this");

// What an ending signal leaves tidy: no temporary file, and no line that
// rewrites itself left on the terminal (only async-signal-safe calls).
void removepending() {
  for (int i = 0; i < maxpending; ++i)
    if (inuse[i].load()) unlink(pendingpath[i]);
  if (lineshown.load()) {
    static const char erase[] = "\r\033[K";
    [[maybe_unused]] const ssize_t n = write(2, erase, sizeof erase - 1);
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
  removepending();
  dieby(sig);
}

std::atomic<int> stopsignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets this");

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

mode_t creationmode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

std::string why(int err) {
  return std::strerror(err);
}

}  // namespace

signalhold::signalhold() {
  sigset_t s;
  sigemptyset(&s);
  for (int sig : endsignals)
    sigaddset(&s, sig);
  pthread_sigmask(SIG_BLOCK, &s, &old_);
}

signalhold::~signalhold() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void installcleanup() {
  creationmode();  // read the umask now, before any thread starts
  install(onsignal);
  signal(SIGXFSZ, SIG_IGN);
}

void installstop() {
  creationmode();
  install(onstop);
  signal(SIGXFSZ, SIG_IGN);
}

void showingline(bool shown) {
  lineshown.store(shown);
}

int stoprequested() {
  return stopsignal.load();
}

void endbysignal(int sig) {
  {
    signalhold b;
    removepending();
  }
  dieby(sig);
}

pending::pending(const std::string& path) : path_(path) {
  const std::filesystem::path p(path);
  const std::filesystem::path dir = p.parent_path();
  std::string base(1, '.');
  base.append(p.filename().string()).append(".XXXXXX");
  const std::string templ = (dir / base).string();
  if (templ.size() >= maxpath) throw error(path + ": file name too long");
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  int err = 0;
  {
    signalhold b;
    std::lock_guard<std::mutex> lock(slots);
    int s = 0;
    while (s < maxpending && inuse[s].load())
      ++s;
    if (s == maxpending) throw error("cannot create " + path + ": too many files open at once");
    fd_ = mkstemp(buf.data());
    err = errno;
    if (fd_ >= 0) {
      std::memcpy(pendingpath[s], buf.data(), buf.size());
      inuse[s].store(1);
      slot_ = s;
    }
  }
  if (fd_ < 0) throw error("cannot create " + path + ": " + why(err));
  temp_.assign(buf.data());
  fchmod(fd_, creationmode());
}

pending::~pending() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
  if (slot_ >= 0) inuse[slot_].store(0);
}

int pending::releasefd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void pending::write(const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw error("cannot write " + path_ + ": " + why(errno));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void pending::commit() {
  if (fd_ >= 0) {
    const int fd = releasefd();
    if (close(fd) != 0) throw error("cannot write " + path_ + ": " + why(errno));
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0)
    throw error("cannot write " + path_ + ": " + why(errno));
  temp_.clear();
  if (slot_ >= 0) inuse[slot_].store(0);
  slot_ = -1;
}

void writewhole(const std::string& path, const std::string& contents) {
  pending f(path);
  f.write(contents.data(), contents.size());
  f.commit();
}

}  // namespace vesk::outfile
