/*
 * Text gathers in memory and moves to a temporary file each time it outgrows the limit, so the
 * file always holds the older part. Release therefore copies the file first and the memory
 * remainder second.
 */
#include "driver/heldtext.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "driver/driver.h"

namespace vesk::driver {

heldtext::heldtext(std::string what, std::size_t inmemory)
    : what_(std::move(what)), inmemory_(inmemory) {}

heldtext::~heldtext() {
  if (spill_ != nullptr) std::fclose(spill_);
}

void heldtext::fail(const char* doing) const {
  const int err = errno;
  throw failure(exit_failure, std::string("vesksim: cannot ") + doing + " " + what_ + ": " +
                                  (err != 0 ? std::strerror(err) : "error"));
}

void heldtext::add(const std::string& text) {
  text_ += text;
  if (text_.size() <= inmemory_) return;
  // Cleared so that fail() cannot report a stale error.
  errno = 0;
  if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) fail("hold");
  if (std::fwrite(text_.data(), 1, text_.size(), spill_) != text_.size()) fail("hold");
  text_.clear();
}

void heldtext::release(std::FILE* out) {
  if (spill_ != nullptr) {
    errno = 0;
    if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) fail("read back");
    std::array<char, 65536> buf;
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), spill_)) > 0)
      std::fwrite(buf.data(), 1, n, out);
    if (std::ferror(spill_)) fail("read back");
    // Closing deletes the temporary file; the null pointer keeps the destructor from closing it
    // again and lets a later add() start a new one.
    std::fclose(spill_);
    spill_ = nullptr;
  }
  std::fwrite(text_.data(), 1, text_.size(), out);
  text_.clear();
}

}  // namespace vesk::driver
