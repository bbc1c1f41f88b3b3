// shellquote, expand and holds: the receiver's command line with the places
// of its inputs filled in.
#include "runner/runner.h"

namespace vesk::runner {

std::string shellquote(std::string_view text) {
  std::string q = "'";
  for (const char c : text) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string expand(std::string_view command, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t at = 0;
  while (at < command.size()) {
    bool replaced = false;
    if (command[at] == '{')
      for (const auto& [name, value] : values)
        if (command.substr(at, name.size()) == name) {
          out += shellquote(value);
          at += name.size();
          replaced = true;
          break;
        }
    if (!replaced) out += command[at++];
  }
  return out;
}

bool holds(std::string_view command, std::string_view name) {
  return command.find(name) != std::string_view::npos;
}

}  // namespace vesk::runner
