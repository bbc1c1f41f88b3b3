// vesk compare: is receiver B better than receiver A on the same corpus, or
// is the difference noise?
#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/printable.h"
#include "vesk/commands.h"
#include "vesk/comparing.h"
#include "vesk/htmlreport.h"

namespace vesk::cli {
namespace {

// printf into a string of the length it takes.
std::string format(const char* f, auto... v) {
  // The first call writes nothing and returns the length, which sizes the string. The second may
  // write one byte more than size(), because the terminating null lands on the string's own.
  // Arguments go through C varargs, so a std::string must be passed as c_str().
  std::string s(static_cast<std::size_t>(std::snprintf(nullptr, 0, f, v...)), '\0');
  std::snprintf(s.data(), s.size() + 1, f, v...);
  return s;
}

// A p-value in two significant digits: 0.41, 0.0004, 3.1e-12.
std::string pvalue(double p) {
  return format("%.2g", p);
}

// A number of dB for a line of text; an end that is not finite as "-inf" or
// "inf".
std::string db(double v) {
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return format("%.2f", v);
}

// Builds the line from the overall row alone; the levels play no part. The count of signals
// decides whether a difference is claimed and in which direction, and the 50 % points are only
// added to that claim.
std::string verdictof(const comparison& c, double alpha) {
  const comparedrow& all = c.all;
  // Written as a negated "less than" so that a p-value that is not a number also counts as no
  // difference. Equal counts stop here too, so the difference taken below is not zero and its sign
  // can choose the wording.
  if (!(all.p_value < alpha) || all.only_a == all.only_b)
    return "no difference shown (p = " + pvalue(all.p_value) + ")";
  // Signals decoded by both cancel out, so this equals B's decodes less A's: with only_a 3 and
  // only_b 15 the line says "12 more".
  const std::int64_t more = all.only_b - all.only_a;
  std::string v = c.name_b + " decodes " + std::to_string(more > 0 ? more : -more) +
                  (more > 0 ? " more" : " fewer") + " of " + std::to_string(all.signals) +
                  " signals (p = " + pvalue(all.p_value) + ")";
  if (c.diff) {
    const stats::difference& d = *c.diff;
    // For a lower point the signs are dropped, which also swaps the ends of the interval: a
    // difference of -0.80 with range -1.20 to -0.40 reads "0.80 dB lower (0.40 to 1.20)".
    if (d.diff_db < 0)
      v += "; 50 % point " + db(-d.diff_db) + " dB lower (" + db(-d.range.high) + " to " +
           db(-d.range.low) + ")";
    else
      v += "; 50 % point " + db(d.diff_db) + " dB higher (" + db(d.range.low) + " to " +
           db(d.range.high) + ")";
  } else {
    // The claim from the counts still stands here, as it does not depend on a fit.
    v += "; 50 % points not fitted";
  }
  return v;
}

}  // namespace

// Both scorings must come from the same truth in the same order: the rows are read from A's only,
// and index i picks the same signal in both lists of hits.
comparison comparescored(const scoring& a, const scoring& b, double bin, std::uint64_t seed,
                         double alpha, const std::string& name_a, const std::string& name_b) {
  comparison c;
  c.name_a = name_a;
  c.name_b = name_b;
  const std::vector<corpus::truthrow>& truth = a.truth;
  // Keyed by bin centre, so that walking the map at the end gives the levels in increasing order.
  std::map<double, comparedrow> levels;
  std::vector<stats::paired> signals;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    // Hits are counts, so a signal decoded several times still counts as one decode.
    const bool ha = a.matched.hits[i] > 0, hb = b.matched.hits[i] > 0;
    const double centre = stats::bincentre(truth[i].snr_db, bin);
    // One pass updates the signal's level and the overall row alike, which keeps the levels'
    // counts adding up to the total. Indexing the map creates a level when its first signal
    // arrives.
    for (comparedrow* r : {&levels[centre], &c.all}) {
      ++r->signals;
      r->decoded_a += ha;
      r->decoded_b += hb;
      r->only_a += ha && !hb;
      r->only_b += hb && !ha;
    }
    levels[centre].snr_db = centre;
    // Keeps the signal's own SNR, not the bin centre, for the fits and the bootstrap below.
    signals.push_back({truth[i].snr_db, ha, hb});
  }
  // The false decodes at the levels where vesk score counts them.
  for (const score::pointrow& p : a.sum.points)
    if (p.falses > 0) levels[p.snr_db].false_a = p.falses, levels[p.snr_db].snr_db = p.snr_db;
  // Indexing adds a row for a level that has false decodes but no signals, so its snr_db is set
  // here as well. The point's level must equal the bin centre exactly to join an existing row.
  for (const score::pointrow& p : b.sum.points)
    if (p.falses > 0) levels[p.snr_db].false_b = p.falses, levels[p.snr_db].snr_db = p.snr_db;
  c.all.false_a = a.sum.falses;
  c.all.false_b = b.sum.falses;
  for (auto& [centre, r] : levels) {
    // Only the signals on which the receivers disagree enter the test, so it has to wait until the
    // counting above is done.
    r.p_value = stats::mcnemar(r.only_a, r.only_b);
    c.levels.push_back(r);
  }
  c.all.p_value = stats::mcnemar(c.all.only_a, c.all.only_b);

  // The curves are fitted to the signals' own levels, not to the bins.
  auto curve = [&](bool ofb) {
    // Groups the signals by exact SNR, so changing --bin does not move the fitted curves.
    std::map<double, stats::point> pts;
    for (const stats::paired& s : signals) {
      stats::point& p = pts[s.snr_db];
      p.snr_db = s.snr_db;
      ++p.signals;
      p.decoded += ofb ? s.b : s.a;
    }
    std::vector<stats::point> v;
    for (const auto& [x, p] : pts)
      v.push_back(p);
    return stats::fitlogistic(v);
  };
  c.fit_a = curve(false);
  c.fit_b = curve(true);
  // Takes the signals as pairs, so that both receivers' outcomes on one signal stay together when
  // the bootstrap draws.
  c.diff = stats::thresholddifference(signals, seed);
  // Comes last because the verdict reads the names, the overall p-value and the difference set
  // above.
  c.verdict = verdictof(c, alpha);
  return c;
}

// Needs the same significance as the verdict and fewer decodes by B before the size in dB is
// looked at.
bool worse(const comparison& c, double dbs, double alpha) {
  if (!(c.all.p_value < alpha) || c.all.only_b >= c.all.only_a) return false;
  // The limit itself still passes: with dbs 0.5, a difference of 0.50 is not worse and 0.60 is. At
  // 0 the fitted points are ignored, even if they favour B.
  return dbs == 0 || !c.diff || c.diff->diff_db > dbs;
}

std::string comparetable(const comparison& c) {
  std::string t = format("%8s %8s %9s %9s %7s %7s %9s %7s %7s\n", "snr_db", "signals", "decoded_a",
                         "decoded_b", "only_a", "only_b", "p_value", "false_a", "false_b");
  // The widths repeat those of the header and must change with them. The level comes as text so
  // that "all" fits the same column as a number.
  auto row = [&](const std::string& level, const comparedrow& r) {
    t += format("%8s %8" PRId64 " %9" PRId64 " %9" PRId64 " %7" PRId64 " %7" PRId64 " %9s %7" PRId64
                " %7" PRId64 "\n",
                level.c_str(), r.signals, r.decoded_a, r.decoded_b, r.only_a, r.only_b,
                pvalue(r.p_value).c_str(), r.false_a, r.false_b);
  };
  for (const comparedrow& r : c.levels)
    row(format("%.1f", r.snr_db), r);
  row("all", c.all);
  // Here fit points to an optional: *fit asks whether there is a curve, and (*fit)-> reaches its
  // values.
  for (const auto& [name, fit] : {std::pair{&c.name_a, &c.fit_a}, std::pair{&c.name_b, &c.fit_b}})
    t += *name +
         (*fit ? ": 50 % point " + db((*fit)->threshold_db) + " dB (" + db((*fit)->low_db) +
                     " to " + db((*fit)->high_db) + "), slope " +
                     format("%.3f", (*fit)->slope_per_db) + " per dB\n"
               : ": 50 % point not fitted (no rising curve fits: the outcomes are all alike, "
                 "fall with level, or step from misses to decodes)\n");
  if (c.diff)
    t += c.name_b + " - " + c.name_a + ": 50 % point " + db(c.diff->diff_db) + " dB (" +
         db(c.diff->range.low) + " to " + db(c.diff->range.high) +
         ", 95 % paired bootstrap over signals)\n";
  t += c.verdict + "\n";
  return t;
}

std::string comparejson(const comparison& c) {
  using json = nlohmann::ordered_json;
  // JSON has no infinity, so an interval end that is open becomes null.
  auto number = [](double v) { return std::isfinite(v) ? json(v) : json(nullptr); };
  // Shared by the top object and each level, so both carry the same keys; the ordered type keeps
  // them in the order set here.
  auto counts = [](json& j, const comparedrow& r) {
    j["signals"] = r.signals;
    j["decoded_a"] = r.decoded_a;
    j["decoded_b"] = r.decoded_b;
    j["only_a"] = r.only_a;
    j["only_b"] = r.only_b;
    j["p_value"] = r.p_value;
    j["false_a"] = r.false_a;
    j["false_b"] = r.false_b;
  };
  json j;
  j["name_a"] = c.name_a;
  j["name_b"] = c.name_b;
  counts(j, c.all);
  // The three keys are written even without a fit, as null, so a reader can rely on finding them.
  j["threshold_diff_db"] = c.diff ? number(c.diff->diff_db) : json(nullptr);
  j["threshold_diff_low_db"] = c.diff ? number(c.diff->range.low) : json(nullptr);
  j["threshold_diff_high_db"] = c.diff ? number(c.diff->range.high) : json(nullptr);
  for (const auto& [key, fit] : {std::pair{"fit_a", &c.fit_a}, std::pair{"fit_b", &c.fit_b}}) {
    // Stays null when the receiver's curve could not be fitted.
    json f = nullptr;
    if (*fit)
      f = {{"threshold_fit_db", (*fit)->threshold_db},
           {"threshold_low_db", number((*fit)->low_db)},
           {"threshold_high_db", number((*fit)->high_db)},
           {"slope_per_db", (*fit)->slope_per_db}};
    j[key] = f;
  }
  j["verdict"] = c.verdict;
  json levels = json::array();
  for (const comparedrow& r : c.levels) {
    json l;
    l["snr_db"] = r.snr_db;
    counts(l, r);
    levels.push_back(l);
  }
  j["levels"] = levels;
  return j.dump() + "\n";
}

namespace {

// Numbers are held as the text given, so that an error or the report can show them as the user
// typed them.
struct compareargs {
  std::string truth, a, b, names = "A,B", failifworse, alpha = "0.05", bin = "1", df = "10",
                           ddt = "2", seed = "1", html;
  bool json = false;
};

// Options are checked before any scoring, and the exit status is decided only after the outputs
// are written.
void compare(const compareargs& o) {
  const score::tolerance tol = tolerances(o.df, o.ddt);
  const double bin = positiveoption("--bin", o.bin);
  const double alpha = realoption("--alpha", o.alpha);
  // The negated form also refuses a value that is not a number.
  if (!(alpha > 0 && alpha < 1)) badvalue("--alpha", o.alpha, "must be above 0 and below 1");
  // An optional, because 0 is a gate of its own and differs from having no gate.
  std::optional<double> gate;
  if (!o.failifworse.empty()) {
    gate = realoption("--fail-if-worse", o.failifworse);
    if (*gate < 0) badvalue("--fail-if-worse", o.failifworse, "must be 0 or more dB");
  }
  std::uint64_t seed = 0;
  const auto r = std::from_chars(o.seed.data(), o.seed.data() + o.seed.size(), seed);
  // The end must be reached, so "12x" is refused; a sign or leading blank fails to parse, and a
  // number too large sets the error code.
  if (o.seed.empty() || r.ec != std::errc() || r.ptr != o.seed.data() + o.seed.size())
    badvalue("--seed", o.seed, "must be a whole number from 0 to 18446744073709551615");
  const std::size_t comma = o.names.find(',');
  // Without a comma this takes the whole text and the second name is left empty, which is refused
  // below. "A,B,C" leaves "B,C" as the second name, refused for its comma.
  const std::string name_a = o.names.substr(0, comma);
  const std::string name_b = comma == std::string::npos ? "" : o.names.substr(comma + 1);
  if (name_a.empty() || name_b.empty() || name_b.find(',') != std::string::npos)
    badvalue("--names", o.names, "must be two names parted by a comma, as A,B");

  // Gathers what the run reads or what belongs to the corpus, so that --html cannot name one of
  // these files and overwrite it.
  std::vector<std::string> inputs = {o.truth, o.a, o.b};
  for (const std::filesystem::path& p : samplefilesbeside(o.truth))
    inputs.push_back(p.string());
  for (const std::string& f : corpusinputs(truthfolder(o.truth)))
    inputs.push_back(f);
  refuseinput("--html", o.html, inputs);
  checkoutputs(std::array{output{"--html", o.html}});

  // Both lists are scored with the same truth, tolerances and bins, which comparescored relies on.
  const scoring sa = scorelist(o.truth, o.a, tol, bin);
  const scoring sb = scorelist(o.truth, o.b, tol, bin);
  const comparison c = comparescored(sa, sb, bin, seed, alpha, name_a, name_b);
  if (o.json) {
    std::fputs(comparejson(c).c_str(), stdout);
  } else {
    std::printf("vesk compare: %s (%s) against %s (%s), %" PRId64 " signals\n",
                printable(name_b).c_str(), printable(o.b).c_str(), printable(name_a).c_str(),
                printable(o.a).c_str(), c.all.signals);
    std::fputs(printable(comparetable(c), "\n").c_str(), stdout);
  }
  if (!o.html.empty()) {
    report::page p("vesk compare: " + name_b + " against " + name_a);
    runfacts(p, {{"truth", o.truth},
                 {"A: " + name_a, o.a},
                 {"B: " + name_b, o.b},
                 {"corpus seed", corpusseed(o.truth)},
                 {"bootstrap seed", o.seed + " (--seed)"},
                 {"significance", o.alpha + " (--alpha)"},
                 {"matching", "within " + o.df + " Hz (--df) and " + o.ddt +
                                  " s (--ddt), levels in points of " + o.bin + " dB (--bin)"}});
    p.heading("Is " + name_b + " better than " + name_a + "?");
    comparisonpart(p, c);
    std::vector<plot::series> curves(2);
    for (std::size_t k = 0; k < 2; ++k) {
      curves[k].label = k == 0 ? name_a : name_b;
      for (const score::pointrow& pt : (k == 0 ? sa : sb).sum.points)
        curves[k].points.push_back({pt.snr_db, pt.signals, pt.decoded});
    }
    curvesfigure(p, "Decode rate: " + name_b + " against " + name_a, curves,
                 "Decode rate against SNR of both receivers, with the 95 % Wilson intervals.");
    for (const auto& [name, sc] : {std::pair{&name_a, &sa}, std::pair{&name_b, &sb}}) {
      p.heading(*name + ": its tables and what to look at");
      summarypart(p, sc->sum, false);
      // A truth given as plain "truth.csv" has an empty parent path, so the current folder is
      // named instead.
      const std::string folder = std::filesystem::path(o.truth).parent_path().string();
      casespart(p, *name, *sc, folder.empty() ? "." : folder);
    }
    writereport(o.html, p);
  }
  // Said only for a gate above 0, where a limit in dB was asked for but the count had to decide;
  // at 0 the count is what was asked for.
  if (gate && *gate > 0 && !c.diff && worse(c, *gate, alpha))
    std::fprintf(stderr,
                 "vesk compare: the 50 %% points could not be fitted: judged by the count of "
                 "signals decoded\n");
  // Thrown last, so the table or JSON and the report are already out when the status becomes
  // exit_worse.
  if (gate && worse(c, *gate, alpha)) throw worseresult();
}

}  // namespace

void addcompare(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "compare", "Tell whether receiver B decodes more of a corpus's signals than receiver A");
  // CLI11 fills these fields while parsing, after this function has returned; the copy of the
  // pointer held by the callback keeps them alive until then.
  auto o = std::make_shared<compareargs>();
  cmd->add_option("--truth", o->truth, "The corpus's truth.csv")->required()->type_name("FILE");
  cmd->add_option("--a", o->a, "Receiver A's decode list")->required()->type_name("FILE");
  cmd->add_option("--b", o->b, "Receiver B's decode list")->required()->type_name("FILE");
  cmd->add_option("--names", o->names, "The two receivers' names [A,B]")->type_name("A,B");
  cmd->add_flag("--json", o->json, "Print the comparison as one JSON object");
  cmd->add_option("--fail-if-worse", o->failifworse,
                  "End with status 3 when B is worse than A by more than DB (at 0: decodes "
                  "fewer signals), p below --alpha")
      ->type_name("DB");
  cmd->add_option("--alpha", o->alpha, "Significance level [0.05]")->type_name("P");
  cmd->add_option("--bin", o->bin, "Width of the SNR levels, dB [1]")->type_name("DB");
  cmd->add_option("--df", o->df, "Frequency tolerance, Hz [10]")->type_name("HZ");
  cmd->add_option("--ddt", o->ddt, "Start tolerance, s [2]")->type_name("S");
  cmd->add_option("--seed", o->seed, "Seed of the bootstrap [1]")->type_name("N");
  cmd->add_option("--html", o->html, "Write a report to FILE: tables, curves, verdict, misses")
      ->type_name("FILE");
  cmd->callback([o] { compare(*o); });
}

}  // namespace vesk::cli
