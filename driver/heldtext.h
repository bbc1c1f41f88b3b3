// Output held back until what it describes exists: the listing lines of a
// sample file wait until the file is in place. Internal to the driver.
#pragma once

#include <cstdio>
#include <string>

namespace vesk::driver {

// Text kept in order until it is released to a stream. Up to `inmemory`
// bytes stay in memory; beyond that the text goes to an unnamed temporary
// file, so that a file of many signals holds little memory. `what` names the
// text in errors ("the listing of 000000_0000.wav").
class heldtext {
 public:
  explicit heldtext(std::string what, std::size_t inmemory = std::size_t{1} << 20);
  ~heldtext();
  heldtext(const heldtext&) = delete;
  heldtext& operator=(const heldtext&) = delete;

  // Throws failure (exit_failure) when the temporary file cannot be written.
  void add(const std::string& text);
  // Writes all the text held to `out` and holds nothing more; the caller
  // checks `out`. Throws failure when the temporary file cannot be read.
  void release(std::FILE* out);

 private:
  [[noreturn]] void fail(const char* doing) const;

  std::string what_;
  std::size_t inmemory_;
  std::string text_;
  std::FILE* spill_ = nullptr;
};

}  // namespace vesk::driver
