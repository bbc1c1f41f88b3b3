#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "outfile/followlinks.h"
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

std::atomic<pid_t> child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads this");

// What an ending signal leaves tidy: no helper program still running (it
// could write again), no temporary file, and no line that rewrites itself
// left on the terminal (only async-signal-safe calls).
void removepending() {
  if (const pid_t c = child.load(); c > 0) {
    kill(-c, SIGKILL);
    while (waitpid(c, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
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

// Whether `st` is the file that descriptor `fd` is open on.
bool isfileof(const struct stat& st, int fd) {
  struct stat of {};
  return fstat(fd, &of) == 0 && of.st_dev == st.st_dev && of.st_ino == st.st_ino;
}

std::string tempfolder() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && *t != '\0' ? t : "/tmp";
}

// All of `n` bytes, through short writes and interruptions; false with errno
// set on an error.
bool writeall(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool writeallat(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    p += w;
    at += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

struct descriptor {
  explicit descriptor(int f) : fd(f) {}
  ~descriptor() {
    if (fd >= 0) close(fd);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int fd;
};

// A FIFO opened for writing once a reader has it open. Waiting for the
// reader, a look every 50 ms: an ending signal that asks the run to stop
// (installstop), whichever thread it reached, ends the wait by throwing
// stopped. The descriptor, blocking again, or -1 with errno set.
int openfifo(const std::string& path) {
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const int flags = fcntl(fd, F_GETFL);
      if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
      }
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;
    if (const int sig = stopsignal.load()) throw stopped{sig};
    usleep(50000);
  }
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

void childgroup(pid_t pid) {
  child.store(pid);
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
  if (path.empty()) throw error("\"\": cannot create: the file name is empty");
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) throw error(path + ": cannot write: " + why(errno));
  if (exists && S_ISDIR(st.st_mode)) throw error(path + ": cannot write: " + why(EISDIR));
  std::string dir;      // where the temporary file goes
  bool intemp = false;  // dir is the temporary folder
  std::string name;     // the name the temporary file's is made from
  mode_t mode = creationmode();
  if (exists && (isfileof(st, 1) || isfileof(st, 2))) {
    stdout_ = isfileof(st, 1);
    target_ = fcntl(stdout_ ? 1 : 2, F_DUPFD_CLOEXEC, 3);
    if (target_ < 0) throw error(path + ": cannot write: " + why(errno));
    intemp = true;
  } else if (exists && !S_ISREG(st.st_mode)) {
    target_ =
        S_ISFIFO(st.st_mode) ? openfifo(path) : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (target_ < 0) throw error(path + ": cannot write: " + why(errno));
    intemp = true;
  } else {
    dest_ = followlinks(path);
    const std::filesystem::path d(dest_);
    dir = d.parent_path().string();
    name = d.filename().string();
    if (exists) {
      // A file the user may not write is not replaced either.
      if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw error(path + ": cannot write: " + why(errno));
      // A file with other names, or one the links do not lead to by name
      // (a descriptor's link in /proc), is overwritten where it is.
      struct stat at {};
      const bool named =
          lstat(dest_.c_str(), &at) == 0 && at.st_dev == st.st_dev && at.st_ino == st.st_ino;
      if (st.st_nlink > 1 || !named) {
        target_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (target_ < 0) throw error(path + ": cannot write: " + why(errno));
        inplace_ = true;
        intemp = !named;
      }
      mode = st.st_mode & 0777;
    }
  }
  if (intemp) {
    dir = tempfolder();
    name = std::filesystem::path(path).filename().string();
  }

  std::string templ = dir.empty() ? "" : dir + "/";
  templ.append(1, '.').append(name).append(".XXXXXX");
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  std::string fault;
  if (templ.size() >= maxpath) fault = "the file name is too long";
  if (fault.empty()) {
    signalhold b;
    std::lock_guard<std::mutex> lock(slots);
    int s = 0;
    while (s < maxpending && inuse[s].load())
      ++s;
    if (s == maxpending) {
      fault = "too many files open at once";
    } else {
      fd_ = mkstemp(buf.data());
      if (fd_ < 0) fault = why(errno);
      if (fd_ >= 0) {
        std::memcpy(pendingpath[s], buf.data(), buf.size());
        inuse[s].store(1);
        slot_ = s;
      }
    }
  }
  if (fd_ < 0) {
    if (target_ >= 0) close(target_);
    throw error(path + (intemp ? ": cannot create a temporary file in " + dir : ": cannot create") +
                ": " + fault);
  }
  temp_.assign(buf.data());
  if (target_ < 0) {
    // A file replaced keeps its owner and group where the user may set them
    // (the group of a member, anything as root), and then its mode.
    if (exists && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
        fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Not permitted: the new file is the user's own.
    }
    fchmod(fd_, mode);
  }
}

pending::~pending() {
  if (fd_ >= 0) close(fd_);
  if (target_ >= 0) close(target_);
  if (!temp_.empty()) unlink(temp_.c_str());
  if (slot_ >= 0) inuse[slot_].store(0);
}

int pending::releasefd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void pending::write(const void* data, std::size_t n) {
  if (!writeall(fd_, data, n)) throw error(path_ + ": cannot write: " + why(errno));
}

void pending::commit() {
  if (fd_ >= 0) {
    const int fd = releasefd();
    if (close(fd) != 0) throw error(path_ + ": cannot write: " + why(errno));
  }
  if (target_ < 0) {
    if (std::rename(temp_.c_str(), dest_.c_str()) != 0)
      throw error(path_ + ": cannot write: " + why(errno));
  } else {
    copyinto();
    const int t = target_;
    target_ = -1;
    if (close(t) != 0) throw error(path_ + ": cannot write: " + why(errno));
    unlink(temp_.c_str());
  }
  temp_.clear();
  if (slot_ >= 0) inuse[slot_].store(0);
  slot_ = -1;
}

// The temporary file's contents into the target: a regular file from its
// start, its blocks reserved first so that a full disk leaves it untouched
// and cut to the new size at the end; anything else written in order.
void pending::copyinto() {
  const descriptor in(open(temp_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0)
    throw error(path_ + ": cannot write: cannot read back " + temp_ + ": " + why(errno));
  if (inplace_ && st.st_size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    throw error(path_ + ": cannot write: " + why(errno));
  if (stdout_) std::fflush(stdout);
  std::vector<char> buf(1 << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw error(path_ + ": cannot write: cannot read back " + temp_ + ": " + why(errno));
    if (n == 0) break;
    const auto len = static_cast<std::size_t>(n);
    if (inplace_ ? !writeallat(target_, buf.data(), len, at) : !writeall(target_, buf.data(), len))
      throw error(path_ + ": cannot write: " + why(errno));
    at += n;
  }
  if (inplace_ && ftruncate(target_, at) != 0) throw error(path_ + ": cannot write: " + why(errno));
}

void writewhole(const std::string& path, const std::string& contents) {
  pending f(path);
  f.write(contents.data(), contents.size());
  f.commit();
}

}  // namespace vesk::outfile
