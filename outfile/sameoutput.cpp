#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "outfile/followlinks.h"
#include "outfile/outfile.h"

namespace vesk::outfile {

bool sameoutput(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {
  }, sb{};
  const bool ina = stat(a.c_str(), &sa) == 0, inb = stat(b.c_str(), &sb) == 0;
  // A device or FIFO is written through by each, and replaced by neither.
  if (ina && inb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && S_ISREG(sa.st_mode);
  if (ina || inb) return false;
  // Names not made yet (a link may lead to one): where the links lead, with
  // every link of the folders on the way followed.
  auto where = [](const std::string& p, std::error_code& ec) {
    try {
      return std::filesystem::weakly_canonical(std::filesystem::absolute(followlinks(p)), ec);
    } catch (const error&) {
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
      return std::filesystem::path();
    }
  };
  std::error_code ea, eb;
  const std::filesystem::path pa = where(a, ea), pb = where(b, eb);
  return !ea && !eb && pa == pb;
}

void checkwritable(const std::string& path) {
  struct stat st {};
  if (!path.empty() && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode)) {
    if (access(path.c_str(), W_OK) != 0)
      throw error(path + ": cannot write: " + std::strerror(errno));
    return;
  }
  const pending probe(path);
}

}  // namespace vesk::outfile
