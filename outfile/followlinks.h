// Within the outfile library: where a name's symbolic links lead.
#pragma once

#include <string>

namespace vesk::outfile {

// `path` with its symbolic links followed to what the last one names (a
// name that need not exist yet). Throws error naming `path` on a link that
// cannot be read or a loop.
std::string followlinks(const std::string& path);

}  // namespace vesk::outfile
