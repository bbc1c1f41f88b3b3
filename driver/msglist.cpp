#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

// A list that is not a regular file is held in memory, up to this size.
constexpr std::size_t heldlimit = std::size_t{64} << 20;

// How to name a list when it cannot be opened.
const char* const listhint =
    "; set VESKSIM_MSGS to the path of a message list (an example list is installed as "
    "share/vesksim/msgs.txt under the installation prefix)";

[[noreturn]] void fail(const std::string& path, const std::string& what, int err) {
  throw failure(exit_failure,
                "vesksim: " + what + " message list " + path + ": " + std::strerror(err));
}

// The whole of a list that cannot be rewound (a pipe, a terminal, a device),
// read once, as a stream in memory, which can. Closes `in`.
std::FILE* holdinmemory(std::FILE* in, const std::string& path) {
  std::string contents;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (contents.size() + n > heldlimit) {
      std::fclose(in);
      throw failure(exit_failure, "vesksim: message list " + path +
                                      ": not a regular file and longer than 64 MiB; save it to a "
                                      "file and set VESKSIM_MSGS to that file");
    }
    contents.append(buf, n);
  }
  const bool bad = std::ferror(in) != 0;
  const int err = errno;
  std::fclose(in);
  if (bad) fail(path, "cannot read", err);
  // The stream owns its buffer (one byte more, so that it is never empty) and
  // frees it when closed.
  std::FILE* held = fmemopen(nullptr, contents.size() + 1, "w+");
  if (held == nullptr) fail(path, "cannot hold", errno);
  if (std::fwrite(contents.data(), 1, contents.size(), held) != contents.size() ||
      std::fseek(held, 0, SEEK_SET) != 0) {
    const int werr = errno;
    std::fclose(held);
    fail(path, "cannot hold", werr);
  }
  return held;
}

}  // namespace

std::string msglistpath() {
  const char* env = std::getenv("VESKSIM_MSGS");
  if (env != nullptr && *env != '\0') return env;
  return "/Applications/TAVRO/Config/msgs.txt";
}

msglist::msglist(const std::string& path) : path_(path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    throw failure(exit_failure, "vesksim: cannot open message list " + path + ": " +
                                    std::strerror(errno) + listhint);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) {
    const int err = errno;
    std::fclose(f);
    fail(path, "cannot open", err);
  }
  if (S_ISDIR(st.st_mode)) {
    std::fclose(f);
    throw failure(exit_failure, "vesksim: cannot open message list " + path + ": " +
                                    std::strerror(EISDIR) + listhint);
  }
  // Every file reads the list from its first line again: a regular file is
  // rewound, anything else is read whole now.
  file_ = S_ISREG(st.st_mode) ? f : holdinmemory(f, path);
}

msglist::~msglist() {
  if (file_ != nullptr) std::fclose(file_);
}

void msglist::rewind() {
  if (std::fseek(file_, 0, SEEK_SET) != 0) fail(path_, "cannot rewind", errno);
  std::clearerr(file_);
  line_ = 0;
}

msgtext msglist::next() {
  // Only the first 22 characters of a line are kept, however long it is; one
  // more is looked at so that the CR of a CRLF ending can be dropped.
  std::string kept;
  std::int64_t length = 0;
  int ch = 0;
  while ((ch = std::fgetc(file_)) != EOF && ch != '\n') {
    if (kept.size() < msgtext::size + 1) kept.push_back(static_cast<char>(ch));
    ++length;
  }
  if (std::ferror(file_))
    throw failure(exit_failure,
                  "vesksim: cannot read message list " + path_ + ": " + std::strerror(errno));
  if (ch == EOF && length == 0)
    throw failure(exit_failure, "vesksim: message list " + path_ + ": end of file after " +
                                    std::to_string(line_) + " line" + (line_ == 1 ? "" : "s") +
                                    ", more messages needed");
  if (length == static_cast<std::int64_t>(kept.size()) && !kept.empty() && kept.back() == '\r')
    kept.pop_back();
  ++line_;
  return msgtext(kept);
}

}  // namespace vesk::driver
