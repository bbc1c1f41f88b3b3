/*
 * Follows the symbolic links of a path hop by hop to the first name that is not a link.
 */
#include "outfile/followlinks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "outfile/outfile.h"

namespace vesk::outfile {

std::string followlinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A name that does not exist ends the walk too, so a dangling link gives its target.
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) throw error(path + ": cannot write: " + ec.message());
    // A relative target counts from the link's own directory: "a/b" linking to "c" gives "a/c".
    p = to.is_absolute() ? to.string() : (std::filesystem::path(p).parent_path() / to).string();
  }
  throw error(path + ": cannot write: " + std::strerror(ELOOP));
}

}  // namespace vesk::outfile
