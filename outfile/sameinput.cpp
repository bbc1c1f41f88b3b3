/*
 * Looks up the output once, then each input in order, and stops at the first one sharing its
 * device and inode; the result is that input's name.
 */
#include <sys/stat.h>

#include "outfile/outfile.h"

namespace vesk::outfile {

std::optional<std::string> sameinput(const std::string& output,
                                     std::span<const std::string> inputs) {
  struct stat out {};
  if (output.empty() || stat(output.c_str(), &out) != 0) return std::nullopt;
  for (const std::string& in : inputs) {
    struct stat st {};
    if (!in.empty() && stat(in.c_str(), &st) == 0 && st.st_dev == out.st_dev &&
        st.st_ino == out.st_ino)
      return in;
  }
  return std::nullopt;
}

}  // namespace vesk::outfile
