/*
 * Reads truth files back into rows, refusing with badtruth what does not fit. readcsvrecord splits
 * one record into fields, and readtruth checks the header, then turns each later record into a row
 * through a rowreader, which names line and column in its errors. The record's fields live in one
 * vector that is overwritten by the next read, so a row must be finished before the loop goes on.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/numbers.h"
#include "corpus/truth.h"

namespace vesk::corpus {
namespace {

constexpr std::size_t ncolumns = std::size(truthcolumns);

// Holds references to the name, fields and header, so it must not outlive them; readtruth makes a
// new one for each record.
class rowreader {
 public:
  rowreader(const std::string& name, std::int64_t line, const std::vector<std::string>& f,
            const std::vector<std::string>& header)
      : name_(name), line_(line), f_(f), header_(header) {}

  // Never returns, which is what lets the callers use a value straight after testing it.
  [[noreturn]] void bad(std::size_t c, const std::string& what) const {
    throw badtruth(name_ + ": line " + std::to_string(line_) + ": column " + header_[c] + " \"" +
                   f_[c] + "\": " + what);
  }
  double real(std::size_t c) const {
    const std::optional<double> v = parsereal(f_[c]);
    if (!v) bad(c, "not a number");
    return *v;
  }
  // A number that must be finite: a NaN or an infinity would stand for no
  // frequency, start or level at all.
  double finite(std::size_t c) const {
    const double v = real(c);
    if (!std::isfinite(v)) bad(c, "not a finite number");
    return v;
  }
  std::int64_t integer(std::size_t c) const {
    const std::optional<std::int64_t> v = parsewhole<std::int64_t>(f_[c]);
    if (!v) bad(c, "not a whole number");
    return *v;
  }
  const std::string& text(std::size_t c) const { return f_[c]; }

 private:
  const std::string& name_;
  std::int64_t line_;
  const std::vector<std::string>& f_;
  const std::vector<std::string>& header_;
};

}  // namespace

// Returns false only when the input ends before the record's first character, so a last line
// without a line end still counts. A blank line gives one empty field, which the readers skip by.
// Quoted fields may hold commas and line breaks.
bool readcsvrecord(std::istream& in, std::vector<std::string>& fields) {
  fields.clear();
  int c = in.get();
  if (c == std::char_traits<char>::eof()) return false;
  std::string field;
  bool quoted = false;
  for (;; c = in.get()) {
    if (c == std::char_traits<char>::eof()) {
      if (quoted) throw badtruth("a quoted field is not closed at the end of the file");
      fields.push_back(field);
      return true;
    }
    const char ch = static_cast<char>(c);
    if (quoted) {
      if (ch == '"') {
        // A doubled quote inside quotes stands for one, so "a ""b""" reads as a "b". One quote
        // alone closes the field.
        if (in.peek() == '"') {
          in.get();
          field += '"';
        } else {
          quoted = false;
        }
      } else {
        field += ch;
      }
    } else if (ch == '"' && field.empty()) {
      quoted = true;
    } else if (ch == ',') {
      fields.push_back(field);
      field.clear();
    } else if (ch == '\n' || (ch == '\r' && in.peek() == '\n')) {
      if (ch == '\r') in.get();
      fields.push_back(field);
      return true;
    } else {
      field += ch;
    }
  }
}

std::vector<truthrow> readtruth(std::istream& in, const std::string& name) {
  std::vector<std::string> f;
  std::int64_t line = 1;
  auto record = [&] {
    try {
      return readcsvrecord(in, f);
    } catch (const badtruth& e) {
      throw badtruth(name + ": line " + std::to_string(line) + ": " + e.what());
    }
  };
  if (!record()) throw badtruth(name + ": empty, no header line");
  for (std::size_t c = 0; c < ncolumns; ++c)
    if (c >= f.size() || f[c] != truthcolumns[c])
      throw badtruth(name + ": line 1: column " + std::to_string(c + 1) + " is \"" +
                     (c < f.size() ? f[c] : std::string()) + "\", not \"" +
                     std::string(truthcolumns[c]) + "\": not a truth file");
  // The columns of another layout, by name after the others.
  std::array<std::size_t, std::size(airtruthcolumns)> aircol{};
  // The extra columns count only if all of them are there; with one missing, the file is read as
  // the plain layout. The search can start past the first ncolumns because the loop above has
  // proved that the header has them.
  bool air = true;
  for (std::size_t a = 0; a < aircol.size(); ++a) {
    const auto at =
        std::find(f.begin() + static_cast<std::ptrdiff_t>(ncolumns), f.end(), airtruthcolumns[a]);
    air = air && at != f.end();
    aircol[a] = air ? static_cast<std::size_t>(at - f.begin()) : 0;
  }
  // Copied because the next record overwrites f.
  const std::vector<std::string> header = f;
  std::vector<truthrow> rows;
  while (++line, record()) {
    if (f.size() == 1 && f[0].empty()) continue;  // a blank line
    // The extra columns may stand anywhere after the fixed ones, so a row needs the header's full
    // width then.
    const std::size_t wanted = air ? header.size() : ncolumns;
    if (f.size() < wanted)
      throw badtruth(name + ": line " + std::to_string(line) + ": " + std::to_string(f.size()) +
                     " fields, " + std::to_string(wanted) + " wanted");
    const rowreader r(name, line, f, header);
    truthrow t;
    t.file = r.text(0);
    t.signal = r.integer(1);
    t.message = r.text(2);
    t.msgsent = r.text(3);
    t.text = static_cast<int>(r.integer(4));
    t.freq_hz = r.finite(5);
    t.dt_s = r.finite(6);
    t.snr_db = r.finite(7);
    t.snr2500_db = r.finite(8);
    // -inf is a signal of which nothing is left in the file.
    t.realised_snr_db = r.real(9);
    // Lets minus infinity through but not plus infinity or NaN.
    if (!std::isfinite(t.realised_snr_db) &&
        !(std::isinf(t.realised_snr_db) && t.realised_snr_db < 0))
      r.bad(9, "not a finite number or -inf");
    t.drift_hz_per_min = r.finite(10);
    t.channel = r.text(11);
    t.doppler_hz = r.finite(12);
    t.delay_ms = r.finite(13);
    t.first_sample = r.integer(14);
    t.last_sample = r.integer(15);
    const std::string& tones = r.text(16);
    // The length has to be checked before the loop indexes the text.
    if (tones.size() != coding::nframe) r.bad(16, "not 85 tone numbers");
    for (int j = 0; j < coding::nframe; ++j) {
      if (tones[j] < '0' || tones[j] > '8') r.bad(16, "a tone number outside 0..8");
      t.tones[j] = tones[j] - '0';
    }
    if (air) {
      t.air = true;
      const std::int64_t rate = r.integer(aircol[0]);
      if (rate < 1 || rate > 1000000) r.bad(aircol[0], "not a sample rate");
      t.rate_hz = static_cast<int>(rate);
      t.clock_ppm = r.finite(aircol[1]);
      // 1e5 ppm is a clock a tenth off.
      if (std::abs(t.clock_ppm) >= 1e5) r.bad(aircol[1], "not a clock error in ppm");
      t.file_first_sample = r.integer(aircol[2]);
      t.file_last_sample = r.integer(aircol[3]);
      t.clipped = r.integer(aircol[4]);
    }
    t.line = line;
    rows.push_back(std::move(t));
  }
  return rows;
}

std::vector<truthrow> readtruth(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw badtruth(path + ": cannot open: " + std::strerror(errno));
  // A folder opens, and reads as an empty file.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw badtruth(path + ": is a folder, not a file");
  return readtruth(in, path);
}

}  // namespace vesk::corpus
