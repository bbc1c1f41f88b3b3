#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace vesk::platform {

// The library's generator, seeded as an unseeded rand() is, stepped once
// through a stretch of its sequence; the copy must give the same stretch,
// and states jumped to points of it, near and far, odd and even, must go on
// as the library does from there.
bool agmatcheslibrary() {
  static const bool matches = [] {
#if defined(__GLIBC__)
    constexpr std::uint64_t distances[] = {1, 2, 31, 32, 1000, 4097, 65537};
    constexpr std::size_t follow = 40;  // outputs compared after each jump
    std::array<char, 128> buffer{};
    random_data data{};
    if (initstate_r(1, buffer.data(), buffer.size(), &data) != 0) return false;
    std::vector<std::int32_t> library(distances[std::size(distances) - 1] + follow);
    for (std::int32_t& v : library)
      random_r(&data, &v);
    const agwords start = agstart();
    agwords s = start;
    std::vector<std::int32_t> copy(library.size());
    agfill(s, copy);
    if (copy != library) return false;
    for (std::uint64_t d : distances) {
      agwords j = agjump(d)(start);
      std::array<std::int32_t, follow> next;
      agfill(j, next);
      if (!std::equal(next.begin(), next.end(), library.begin() + static_cast<std::ptrdiff_t>(d)))
        return false;
    }
    return true;
#else
    return false;
#endif
  }();
  return matches;
}

}  // namespace vesk::platform
