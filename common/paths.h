// The last part of a path: what follows its last '/', the whole path when it
// has none (a file given by name in the current folder). A path that ends in
// '/' has an empty last part.
#pragma once

#include <string_view>

namespace vesk {

constexpr std::string_view basename(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace vesk
