// readlisting and fromlisting: the signals of a vesksim run.
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "check/check.h"
#include "common/numbers.h"
#include "samples/names.h"

namespace vesk::check {
namespace {

// Strips blanks only, not tabs; a field of nothing but blanks gives an empty view.
std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool asterisks(std::string_view s) {
  return !s.empty() && s.find_first_not_of('*') == std::string_view::npos;
}

// Reads a whole field, blanks around it allowed, and leaves v as it was on failure.
template <typename T>
bool parse(std::string_view s, T& v) {
  std::optional<T> x;
  if constexpr (std::is_integral_v<T>)
    x = parsewhole<T>(trim(s));
  else
    x = parsereal(trim(s));
  if (x) v = *x;
  return x.has_value();
}

}  // namespace

// Cuts each line at fixed columns, counted from 0: file 0 to 2, signal 3 to 6, frequency 7 to 16,
// SNR 17 to 23, message from 26. The first bad line throws, so the rows returned are in strictly
// rising order of file and signal.
std::vector<listingrow> readlisting(std::istream& in, const std::string& name) {
  std::vector<listingrow> rows;
  std::string l;
  std::int64_t line = 0;
  // Does not return, so the code after a failed test can rely on the value.
  auto bad = [&](const std::string& why) {
    throw badinput(name + ": line " + std::to_string(line) + ": " + why);
  };
  while (std::getline(in, l)) {
    ++line;
    // getline leaves the carriage return of a CRLF line, which would make 49 characters of 48.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (line == 1) {
      if (l.rfind("File  N", 0) != 0) bad("not a vesksim listing (no header line \"File  N ...\")");
      continue;
    }
    if (line == 2 && l.rfind("---", 0) == 0) continue;
    if (l.empty() || l.rfind(" Decode error: ", 0) == 0 || l.rfind(" Invalid character", 0) == 0)
      continue;
    if (l.size() != 48) bad(std::to_string(l.size()) + " characters, not the listing's 48");
    const std::string_view v(l);
    listingrow r;
    r.line = line;
    // Read before the file number, because asterisks there are resolved by the signal number.
    if (!parse(v.substr(3, 4), r.signal))
      bad("signal number \"" + l.substr(3, 4) + "\" unreadable");
    if (asterisks(trim(v.substr(0, 3)))) {
      if (rows.empty()) bad("file number of asterisks on the first line");
      // After file 999 signal 2, asterisks with signal 1 mean file 1000; asterisks with signal 2
      // after that stay in file 1000.
      r.file = rows.back().file + (r.signal <= rows.back().signal ? 1 : 0);
    } else if (!parse(v.substr(0, 3), r.file) || r.file < 1) {
      bad("file number \"" + l.substr(0, 3) + "\" unreadable");
    }
    // A repeated pair of file and signal is refused too.
    if (!rows.empty() && (r.file < rows.back().file ||
                          (r.file == rows.back().file && r.signal <= rows.back().signal)))
      bad("file " + std::to_string(r.file) + " signal " + std::to_string(r.signal) +
          " comes after file " + std::to_string(rows.back().file) + " signal " +
          std::to_string(rows.back().signal) + ", out of the order of one run");
    if (!parse(v.substr(7, 10), r.freq_hz)) bad("frequency \"" + l.substr(7, 10) + "\" unreadable");
    if (!std::isfinite(r.freq_hz))
      bad("frequency \"" + l.substr(7, 10) + "\" is not a finite number");
    if (!parse(v.substr(17, 7), r.snr_db)) bad("SNR \"" + l.substr(17, 7) + "\" unreadable");
    if (!std::isfinite(r.snr_db)) bad("SNR \"" + l.substr(17, 7) + "\" is not a finite number");
    r.msgsent = std::string(msgtext(v.substr(26)).trimmed());
    rows.push_back(std::move(r));
  }
  // With no line read the header test above never ran; a header alone gives an empty list instead.
  if (line == 0) throw badinput(name + ": empty, not a vesksim listing");
  return rows;
}

// Rebuilds what a listing lacks: the file's name from its number and the period, and the tones by
// encoding the message again. Drift, Doppler spread and last_sample keep their default of 0, so
// checkall's length test lets these signals through.
std::vector<signal> fromlisting(std::span<const listingrow> rows, int minutes) {
  std::vector<signal> out;
  out.reserve(rows.size());
  for (const listingrow& r : rows) {
    signal s;
    s.file = samples::vesksimname(r.file, minutes);
    s.signal = r.signal;
    s.msgsent = r.msgsent;
    s.snr_db = r.snr_db;
    s.freq_hz = r.freq_hz;
    s.dt_s = 1.0;
    // sent and text only receive genvesk's other outputs; the tones alone are kept.
    msgtext sent;
    int text = 0;
    coding::genvesk(msgtext(r.msgsent), 0, sent, s.tones, text);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vesk::check
