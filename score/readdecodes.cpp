// readdecodes: a receiver's decode list in CSV.
#include <cmath>

#include "common/numbers.h"
#include "score/score.h"

namespace vesk::score {
namespace {

// The header fixes which field holds each known column and how many fields a row must have; every
// later record is checked against that and becomes one decode. The lambdas share the field vector
// f, which each read overwrites, and the counter line, which moves on before a read because errors
// quote it. The first bad record ends the reading with badinput, so no partial list is returned.
std::string trim(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// A header name as matched: ASCII letters in lower case.
std::string lowercase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::vector<decode> readdecodes(std::istream& in, const std::string& name) {
  std::vector<std::string> f;
  std::int64_t line = 1;
  auto record = [&] {
    try {
      return corpus::readcsvrecord(in, f);
    } catch (const corpus::badtruth& e) {
      throw badinput(name + ": line " + std::to_string(line) + ": " + e.what());
    }
  };
  if (!record()) throw badinput(name + ": empty, no header line");
  // A UTF-8 byte-order mark, as some spreadsheets write, is not part of the
  // first name.
  if (f[0].rfind("\xEF\xBB\xBF", 0) == 0) f[0].erase(0, 3);
  int cfile = -1, cmsg = -1, cfreq = -1, cdt = -1;
  for (std::size_t c = 0; c < f.size(); ++c) {
    const std::string h = lowercase(trim(f[c]));
    // A slot of -1 means the column is absent, and an unknown name gets no slot: the header
    // File,note,FREQ_HZ,message leaves cfile 0, cfreq 2, cmsg 3 and cdt -1.
    int* slot = h == "file"      ? &cfile
                : h == "message" ? &cmsg
                : h == "freq_hz" ? &cfreq
                : h == "dt_s"    ? &cdt
                                 : nullptr;
    if (slot == nullptr) continue;
    // Only the four known names are refused when repeated; other columns may share a name, as
    // their fields are never read.
    if (*slot >= 0) throw badinput(name + ": line 1: column \"" + h + "\" appears twice");
    *slot = static_cast<int>(c);
  }
  if (cfile < 0 || cmsg < 0)
    throw badinput(name + ": line 1: the header names no column \"" +
                   std::string(cfile < 0 ? "file" : "message") +
                   "\" (a decode list has the columns file,freq_hz,dt_s,message)");
  const std::size_t ncolumns = f.size();

  std::vector<decode> out;
  while (++line, record()) {
    // This goes before the count check: a header has at least file and message, so a lone empty
    // field would be refused there. The blank line has still been counted.
    if (f.size() == 1 && f[0].empty()) continue;
    if (f.size() != ncolumns)
      throw badinput(name + ": line " + std::to_string(line) + ": " + std::to_string(f.size()) +
                     " fields, the header has " + std::to_string(ncolumns));
    auto number = [&](int c, const char* column) -> std::optional<double> {
      if (c < 0) return std::nullopt;
      const std::string s = trim(f[static_cast<std::size_t>(c)]);
      const std::optional<double> v = parsereal(s);
      if (!v)
        throw badinput(name + ": line " + std::to_string(line) + ": " + column + " \"" + s +
                       "\" is not a number");
      if (!std::isfinite(*v))
        throw badinput(name + ": line " + std::to_string(line) + ": " + column + " \"" + s +
                       "\" is not a finite number");
      return v;
    };
    decode d;
    // The file name keeps its blanks, unlike the message.
    d.file = f[static_cast<std::size_t>(cfile)];
    d.message = trim(f[static_cast<std::size_t>(cmsg)]);
    d.freq_hz = number(cfreq, "freq_hz");
    d.dt_s = number(cdt, "dt_s");
    d.line = line;
    if (d.file.empty())
      throw badinput(name + ": line " + std::to_string(line) + ": the file field is empty");
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vesk::score
