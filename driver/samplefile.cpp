#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/require.h"
#include "driver/driver.h"
#include "driver/signals.h"

namespace vesk::driver {
namespace {

std::string reason() {
  return std::strerror(errno);
}

// The mode of a new file under the process's umask, read once as the program
// starts: umask can only be read by setting it, which for a moment would give
// the files that other threads create the wrong mode.
const mode_t creationmode = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}();

}  // namespace

samplefile::samplefile(const std::string& name) : name_(name) {
  std::string templ = "." + name + ".XXXXXX";
  if (templ.size() >= longestpath)
    throw failure(exit_failure, "vesksim: " + name_ + ": file name too long");
  // A folder of that name could not be replaced by the finished file: found
  // now, before the file is made for nothing.
  struct stat st {};
  if (lstat(name_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw failure(exit_failure, "vesksim: cannot create " + name_ + ": " + std::strerror(EISDIR));
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // The ending signals are blocked while the file is created and its name
  // registered, so the handler never misses it or sees a half-copied path.
  // They reach no other thread of the run (see endsignalblock).
  int fd = -1, err = 0;
  {
    endsignalblock block;
    fd = mkstemp(buf.data());
    err = errno;
    if (fd >= 0) slot_ = holdtemporary(buf.data());
  }
  if (fd < 0)
    throw failure(exit_failure, "vesksim: cannot create " + name_ + ": " + std::strerror(err));
  temp_.assign(buf.data());
  fchmod(fd, creationmode);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const std::string why = reason();
    close(fd);
    unlink(temp_.c_str());
    release();
    throw failure(exit_failure, "vesksim: cannot create " + name_ + ": " + why);
  }
}

samplefile::~samplefile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    release();
  }
}

void samplefile::release() {
  forgettemporary(slot_);
  slot_ = -1;
}

void samplefile::commit(std::span<const std::int16_t> iwave) {
  write(iwave);
  place();
}

void samplefile::write(std::span<const std::int16_t> iwave) {
  require("samplefile::write", file_ != nullptr, "a file not yet written", 0);
  auto fail = [this](const std::string& why) {
    throw failure(exit_failure, "vesksim: cannot write " + name_ + ": " + why);
  };
  const std::array<unsigned char, 44> zeros{};
  if (std::fwrite(zeros.data(), 1, zeros.size(), file_) != zeros.size()) fail(reason());

  // Signed 16-bit little-endian samples, written in blocks.
  constexpr std::size_t block = 32768;
  std::vector<unsigned char> bytes(2 * block);
  for (std::size_t i = 0; i < iwave.size(); i += block) {
    const std::size_t n = std::min(block, iwave.size() - i);
    for (std::size_t j = 0; j < n; ++j) {
      const auto u = static_cast<std::uint16_t>(iwave[i + j]);
      bytes[2 * j] = static_cast<unsigned char>(u & 0xff);
      bytes[2 * j + 1] = static_cast<unsigned char>(u >> 8);
    }
    if (std::fwrite(bytes.data(), 1, 2 * n, file_) != 2 * n) fail(reason());
  }
  if (std::fflush(file_) != 0) fail(reason());
  std::FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail(reason());
}

void samplefile::place() {
  require("samplefile::place", file_ == nullptr && !temp_.empty(), "a file written, not placed", 0);
  if (std::rename(temp_.c_str(), name_.c_str()) != 0)
    throw failure(exit_failure, "vesksim: cannot write " + name_ + ": " + reason());
  release();
  temp_.clear();
}

}  // namespace vesk::driver
