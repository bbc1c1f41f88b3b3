#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"

namespace vesk::driver {

std::string msglistpath() {
  const char* env = std::getenv("VESKSIM_MSGS");
  if (env != nullptr && *env != '\0') return env;
  return "/Applications/TAVRO/Config/msgs.txt";
}

msglist::msglist(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr)
    throw failure(exit_failure,
                  "vesksim: cannot open message list " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(fileno(file_), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
    throw failure(exit_failure,
                  "vesksim: cannot open message list " + path + ": " + std::strerror(EISDIR));
  }
}

msglist::~msglist() {
  if (file_ != nullptr) std::fclose(file_);
}

void msglist::rewind() {
  std::rewind(file_);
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
