// table, tablecsv and json: a summary for a terminal, a spreadsheet or a
// program.
#include <cmath>
#include <cstdio>

#include "common/levels.h"
#include "score/score.h"

namespace vesk::score {
namespace {

// Each writer takes a finished summary and appends to one string from left to right, so the order
// of the statements is the order of the columns or keys. The points come with their rates worked
// out, while the rate and interval of the total are computed here from its counts. A rate without
// signals is a dash in the table, an empty field in CSV and null in JSON. All formatted pieces
// pass through format, which keeps at most 255 characters of each.
std::string format(const char* f, auto... v) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, v...);
  return buf;
}

// The %lld conversions need exactly a long long, and std::int64_t is plain long on some platforms.
long long ll(std::int64_t v) {
  return static_cast<long long>(v);
}

// A number for JSON or CSV: shortest form that reads back to within the
// digits shown.
std::string num(double v, int decimals) {
  // JSON has no infinity or NaN, so an open end of an interval comes out as null.
  if (!std::isfinite(v)) return "null";
  std::string s = format("%.*f", decimals, v);
  // Zeros are cut only behind a decimal point, so 100 with 0 decimals stays 100; with 3 decimals,
  // 12.500 becomes 12.5 and 3.000 becomes 3.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // This comes after the cutting: -0.0004 with 3 decimals is first -0.000, then -0, and only then
  // matches.
  if (s == "-0") s = "0";
  return s;
}

// The fitted 50 % point and its interval; an end the likelihood does not
// reach is shown as such.
std::string fitline(const summary& s) {
  if (!s.fit)
    return "fitted 50 % point: none (no rising curve fits: the outcomes are all alike, fall with "
           "level, or step from misses to decodes)\n";
  const stats::logistic& f = *s.fit;
  auto end = [](double v) {
    return std::isfinite(v) ? format("%.2f", v) : std::string(v < 0 ? "-inf" : "inf");
  };
  return format("fitted 50 %% point %.2f dB, 95 %% interval ", f.threshold_db) + end(f.low_db) +
         " to " + end(f.high_db) + format(" dB, slope %.3f per dB\n", f.slope_per_db);
}

}  // namespace

std::string table(const summary& s, bool measured) {
  // The widths here must equal those of the point rows and the total row below, or the columns
  // drift apart.
  std::string t = format("%8s %8s %8s %7s %7s %7s %8s %7s %7s", "snr_db", "signals", "decoded",
                         "rate", "low", "high", "missed", "false", "dupl");
  if (measured) t += format(" %9s", "measured");
  t += "\n";
  for (const pointrow& p : s.points) {
    t += format("%8.1f %8lld %8lld", p.snr_db, ll(p.signals), ll(p.decoded));
    // A point can hold only false decodes or duplicates; its rate would then be a misleading 0,
    // hence the dashes.
    if (p.signals > 0)
      t += format(" %7.3f %7.3f %7.3f", p.rate, p.wilson.low, p.wilson.high);
    else
      t += format(" %7s %7s %7s", "-", "-", "-");
    t += format(" %8lld %7lld %7lld", ll(p.missed), ll(p.falses), ll(p.duplicates));
    if (measured) t += p.measured > 0 ? format(" %9.2f", p.measured_db) : format(" %9s", "-");
    t += "\n";
  }
  t += format("%8s %8lld %8lld", "all", ll(s.signals), ll(s.decoded));
  if (s.signals > 0) {
    const stats::interval w = stats::wilson(s.decoded, s.signals);
    t += format(" %7.3f %7.3f %7.3f",
                static_cast<double>(s.decoded) / static_cast<double>(s.signals), w.low, w.high);
  } else {
    t += format(" %7s %7s %7s", "-", "-", "-");
  }
  t += format(" %8lld %7lld %7lld\n", ll(s.missed), ll(s.falses), ll(s.duplicates));
  if (s.unknownfiles > 0)
    t += format("decodes for files not in the corpus: %lld\n", ll(s.unknownfiles));
  if (s.threshold_db)
    t += format("50 %% decode rate at %.2f dB (%.2f dB in 2500 Hz)\n", *s.threshold_db,
                *s.threshold_db + snr2500_offset_db);
  else
    t += "50 % decode rate: not crossed within these points\n";
  t += fitline(s);
  return t;
}

std::string tablecsv(const summary& s, bool measured) {
  std::string t = "snr_db,signals,decoded,rate,low,high,missed,false,duplicates";
  if (measured) t += ",measured_snr_db";
  t += "\n";
  auto row = [&](const std::string& level, std::int64_t n, std::int64_t k, std::int64_t missed,
                 std::int64_t falses, std::int64_t dupl, const std::string& meas) {
    // Points and total share this path. For a point the interval equals its stored wilson, since
    // tally::finish computes that from the same two counts.
    const stats::interval w = stats::wilson(k, n);
    // 7 decoded of 12 gives 0.5833; the test for n also keeps 0 / 0 out.
    const std::string rate =
        n > 0 ? num(static_cast<double>(k) / static_cast<double>(n), 4) : std::string();
    t += level + format(",%lld,%lld,", ll(n), ll(k)) + rate + "," + num(w.low, 4) + "," +
         num(w.high, 4) + format(",%lld,%lld,%lld", ll(missed), ll(falses), ll(dupl));
    if (measured) t += "," + meas;
    t += "\n";
  };
  for (const pointrow& p : s.points)
    row(num(p.snr_db, 3), p.signals, p.decoded, p.missed, p.falses, p.duplicates,
        p.measured > 0 ? num(p.measured_db, 2) : std::string());
  // The total has no mean measured SNR, but passing an empty string keeps its row as long as the
  // header.
  row("all", s.signals, s.decoded, s.missed, s.falses, s.duplicates, std::string());
  return t;
}

std::string json(const summary& s) {
  std::string j = format(
      "{\"signals\": %lld, \"decoded\": %lld, \"missed\": %lld, \"false\": %lld, "
      "\"duplicates\": %lld, \"unknown_files\": %lld, \"threshold_db\": ",
      ll(s.signals), ll(s.decoded), ll(s.missed), ll(s.falses), ll(s.duplicates),
      ll(s.unknownfiles));
  j += s.threshold_db ? num(*s.threshold_db, 3) : "null";
  // The parentheses are needed, as + binds tighter than ?:. A null end beside a number here means
  // an open interval, whereas without a fit all four keys are null.
  j += ", \"threshold_fit_db\": " + (s.fit ? num(s.fit->threshold_db, 3) : "null");
  j += ", \"threshold_low_db\": " + (s.fit ? num(s.fit->low_db, 3) : "null");
  j += ", \"threshold_high_db\": " + (s.fit ? num(s.fit->high_db, 3) : "null");
  j += ", \"slope_per_db\": " + (s.fit ? num(s.fit->slope_per_db, 4) : "null");
  j += ", \"points\": [";
  for (std::size_t i = 0; i < s.points.size(); ++i) {
    const pointrow& p = s.points[i];
    // The comma goes before each object but the first, since JSON allows none after the last;
    // without points the list is [].
    if (i > 0) j += ", ";
    j += "{\"snr_db\": " + num(p.snr_db, 3) + format(", \"signals\": %lld", ll(p.signals)) +
         format(", \"decoded\": %lld", ll(p.decoded)) +
         ", \"rate\": " + (p.signals > 0 ? num(p.rate, 4) : "null") +
         ", \"low\": " + num(p.wilson.low, 4) + ", \"high\": " + num(p.wilson.high, 4) +
         format(", \"missed\": %lld, \"false\": %lld, \"duplicates\": %lld}", ll(p.missed),
                ll(p.falses), ll(p.duplicates));
  }
  j += "]}\n";
  return j;
}

}  // namespace vesk::score
