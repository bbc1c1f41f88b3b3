#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "outfile/followlinks.h"
#include "outfile/outfile.h"
#include "signals/signals.h"

namespace vesk::outfile {
namespace {

// The mode of a new file under the process's umask, read once as the program
// starts: umask can only be read by setting it, which for a moment would give
// the files that other threads create the wrong mode.
const mode_t creationmode = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}();

using fault = error::fault;
static_assert(maxpending <= signals::maxtemporaries, "each pending file is registered");

// The error "PATH: cannot VERB: REASON" (VERB "write" or "create").
error failed(fault f, const std::string& path, const std::string& reason) {
  return error(path + (f == fault::write ? ": cannot write: " : ": cannot create: ") + reason, f,
               path, reason);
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
    if (const int sig = signals::stoprequested()) throw stopped{sig};
    usleep(50000);
  }
}

}  // namespace

pending::pending(const std::string& path, naming how) : path_(path) {
  if (path.empty())
    throw error("\"\": cannot create: the file name is empty", fault::create, "",
                "the file name is empty");
  std::string dir;      // where the temporary file goes
  bool intemp = false;  // dir is the temporary folder
  std::string name;     // the name the temporary file's is made from
  mode_t mode = creationmode;
  struct stat st {};
  bool exists = false;  // a file whose owner the new one keeps
  if (how == naming::byname) {
    // The name itself is replaced: only a folder could not be.
    struct stat at {};
    if (lstat(path.c_str(), &at) == 0 && S_ISDIR(at.st_mode))
      throw failed(fault::create, path, why(EISDIR));
    dest_ = path;
    const std::filesystem::path d(path);
    dir = d.parent_path().string();
    name = d.filename().string();
  } else {
    exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw failed(fault::write, path, why(errno));
    if (exists && S_ISDIR(st.st_mode)) throw failed(fault::write, path, why(EISDIR));
    if (exists && (isfileof(st, 1) || isfileof(st, 2))) {
      stdout_ = isfileof(st, 1);
      target_ = fcntl(stdout_ ? 1 : 2, F_DUPFD_CLOEXEC, 3);
      if (target_ < 0) throw failed(fault::write, path, why(errno));
      intemp = true;
    } else if (exists && !S_ISREG(st.st_mode)) {
      target_ = S_ISFIFO(st.st_mode) ? openfifo(path)
                                     : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (target_ < 0) throw failed(fault::write, path, why(errno));
      intemp = true;
    } else {
      dest_ = followlinks(path);
      const std::filesystem::path d(dest_);
      dir = d.parent_path().string();
      name = d.filename().string();
      if (exists) {
        // A file the user may not write is not replaced either.
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
          throw failed(fault::write, path, why(errno));
        // A file with other names, or one the links do not lead to by name
        // (a descriptor's link in /proc), is overwritten where it is.
        struct stat at {};
        const bool named =
            lstat(dest_.c_str(), &at) == 0 && at.st_dev == st.st_dev && at.st_ino == st.st_ino;
        if (st.st_nlink > 1 || !named) {
          target_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
          if (target_ < 0) throw failed(fault::write, path, why(errno));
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
  }
  maketemporary(dir, name, intemp);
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

// The temporary file ".NAME.XXXXXX" in `dir` (the temporary folder when
// `intemp`), made and registered for the ending signals with them held, so
// that none falls between the two.
void pending::maketemporary(const std::string& dir, const std::string& name, bool intemp) {
  std::string templ = dir.empty() ? "" : dir + "/";
  templ.append(1, '.').append(name).append(".XXXXXX");
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  std::string reason;
  fault f = fault::create;
  if (templ.size() >= signals::longestpath) {
    reason = "the file name is too long";
    f = fault::toolong;
  } else {
    const signals::hold h;
    fd_ = mkstemp(buf.data());
    if (fd_ < 0) reason = why(errno);
    if (fd_ >= 0) {
      try {
        slot_ = signals::holdtemporary(buf.data());
      } catch (...) {
        ::close(fd_);
        unlink(buf.data());
        fd_ = -1;
        if (target_ >= 0) ::close(target_);
        target_ = -1;
        throw;
      }
      if (slot_ < 0) {
        ::close(fd_);
        unlink(buf.data());
        fd_ = -1;
        reason = "too many files open at once";
      }
    }
  }
  if (fd_ < 0) {
    if (target_ >= 0) ::close(target_);
    target_ = -1;
    throw error(path_ +
                    (intemp ? ": cannot create a temporary file in " + dir : ": cannot create") +
                    ": " + reason,
                f, path_, reason);
  }
  temp_.assign(buf.data());
}

pending::~pending() {
  if (fd_ >= 0) ::close(fd_);
  if (target_ >= 0) ::close(target_);
  if (!temp_.empty()) unlink(temp_.c_str());
  signals::forgettemporary(slot_);
}

int pending::releasefd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void pending::write(const void* data, std::size_t n) {
  if (!writeall(fd_, data, n)) throw failed(fault::write, path_, why(errno));
}

void pending::close() {
  if (fd_ < 0) return;
  const int fd = releasefd();
  if (::close(fd) != 0) throw failed(fault::write, path_, why(errno));
}

void pending::commit() {
  close();
  if (target_ < 0) {
    if (std::rename(temp_.c_str(), dest_.c_str()) != 0)
      throw failed(fault::write, path_, why(errno));
  } else {
    copyinto();
    const int t = target_;
    target_ = -1;
    if (::close(t) != 0) throw failed(fault::write, path_, why(errno));
    unlink(temp_.c_str());
  }
  temp_.clear();
  signals::forgettemporary(slot_);
  slot_ = -1;
}

// The temporary file's contents into the target: a regular file from its
// start, its blocks reserved first so that a full disk leaves it untouched
// and cut to the new size at the end; anything else written in order.
void pending::copyinto() {
  const descriptor in(open(temp_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.fd < 0 || fstat(in.fd, &st) != 0)
    throw failed(fault::write, path_, "cannot read back " + temp_ + ": " + why(errno));
  if (inplace_ && st.st_size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    throw failed(fault::write, path_, why(errno));
  if (stdout_) std::fflush(stdout);
  std::vector<char> buf(1 << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw failed(fault::write, path_, "cannot read back " + temp_ + ": " + why(errno));
    if (n == 0) break;
    const auto len = static_cast<std::size_t>(n);
    if (inplace_ ? !writeallat(target_, buf.data(), len, at) : !writeall(target_, buf.data(), len))
      throw failed(fault::write, path_, why(errno));
    at += n;
  }
  if (inplace_ && ftruncate(target_, at) != 0) throw failed(fault::write, path_, why(errno));
}

void writewhole(const std::string& path, const std::string& contents) {
  pending f(path);
  f.write(contents.data(), contents.size());
  f.commit();
}

}  // namespace vesk::outfile
