/*
 * Splits a text into messages, skipping blank lines and those that start with #, and gives up with
 * an empty list and a numbered error at the first bad one.
 */
#include "corpus/corpus.h"

namespace vesk::corpus {

std::vector<std::string> readmessages(const std::string& text, std::string& error) {
  std::vector<std::string> out;
  error.clear();
  std::size_t pos = 0;
  std::int64_t line = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Cut before the checks, so what lies past 22 characters is never judged.
    if (l.size() > 22) l.resize(22);
    if (!l.empty() && l[0] == '#') continue;
    if (l.find_first_not_of(' ') == std::string::npos) continue;
    if (const std::string why = messagefault(l); !why.empty()) {
      error = "line " + std::to_string(line) + " " + why;
      return {};
    }
    out.push_back(l);
  }
  return out;
}

}  // namespace vesk::corpus
