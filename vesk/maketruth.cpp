// vesk make: truth.csv as it grows, a whole row at a time.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "outfile/outfile.h"
#include "vesk/making.h"

namespace vesk::cli::making {

truthfile::truthfile(std::string path, off_t keep, std::string header) : path_(std::move(path)) {
  // The header must be in place before the open below, which does not create a file. With `keep`
  // above 0 the header goes unused.
  if (keep == 0) outfile::writewhole(path_, header);
  fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) throw outfile::error("cannot write " + path_ + ": " + std::strerror(errno));
  size_ = keep == 0 ? static_cast<off_t>(header.size()) : keep;
  // Drops whatever lies past the rows to keep.
  if (keep > 0 && ftruncate(fd_, keep) != 0) {
    const int err = errno;
    close(fd_);
    throw outfile::error("cannot write " + path_ + ": " + std::strerror(err));
  }
}

truthfile::~truthfile() {
  if (fd_ >= 0) close(fd_);
}

void truthfile::append(const std::string& rows) {
  const char* p = rows.data();
  std::size_t n = rows.size();
  while (n > 0) {
    // A write may take only part of the rows; the loop sends the rest.
    const ssize_t w = write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      const int err = errno;
      // size_ still holds the length before this call, so the cut removes any part of a row. errno
      // is saved first, as the cut may change it.
      cut(size_);
      throw outfile::error("cannot write " + path_ + ": " + std::strerror(err));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  size_ += static_cast<off_t>(rows.size());
}

void truthfile::cut(off_t size) {
  if (ftruncate(fd_, size) == 0) size_ = size;
}

void truthfile::finish() {
  // Cleared before the close, so the destructor cannot close it again, even after the throw.
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw outfile::error("cannot write " + path_ + ": " + std::strerror(errno));
}

}  // namespace vesk::cli::making
