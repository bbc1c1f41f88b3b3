// vesk curve's outputs: the tables (or JSON summaries) on standard output,
// with what each channel costs against the first and each receiver against
// the first; the tables as one CSV; the curves drawn.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/numbers.h"
#include "common/printable.h"
#include "plot/plot.h"
#include "vesk/commands.h"
#include "vesk/curvereport.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// The receiver in words, `brief` for a title that names two (and for one
// of the user's own, its name only); curve runs vesk decode at its default
// depth.
std::string describe(const receiverspec& receiver, bool brief = false) {
  if (receiver.own()) return brief ? receiver.name : receiver.name + " (" + receiver.command + ")";
  if (receiver.name == "decode") return "blind receiver (vesk decode, depth 2)";
  return brief ? "ideal receiver (vesk check)" : "ideal receiver at known timing (vesk check)";
}

// "N" or "LO to HI".
std::string span(std::int64_t lo, std::int64_t hi) {
  return lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
}

// The counts under the title: the files with their signals, and the signals
// each point holds, as the points really hold them.
std::string counts(const measured& m) {
  std::int64_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < m.sum.points.size(); ++i) {
    const std::int64_t n = m.sum.points[i].signals;
    lo = i == 0 ? n : std::min(lo, n);
    hi = std::max(hi, n);
  }
  return std::to_string(m.minutes) + "-minute periods, " + std::to_string(m.files) + " file" +
         (m.files == 1 ? "" : "s") + " with " + span(m.signalslo, m.signalshi) + " signal" +
         (m.signalshi == 1 ? "" : "s") + (m.files == 1 ? "" : " each") + ", " + span(lo, hi) +
         " signal" + (hi == 1 ? "" : "s") + " per point, " + std::to_string(m.signals) + " signal" +
         (m.signals == 1 ? "" : "s") + " per channel";
}

// One result as a JSON object on a line.
void printjson(const measured& m) {
  std::string summary = score::json(m.sum);
  if (!summary.empty() && summary.back() == '\n') summary.pop_back();
  std::printf("{\"channel\": \"%s\", \"summary\": %s, \"receiver\": \"%s\"}\n", m.channel.c_str(),
              summary.c_str(), m.receiver.c_str());
}

// Result i as a table, under its channel's heading when it is the channel's
// first, with what it costs against the first channel (same receiver) and
// against the channel's first receiver.
void printtable(const curvesetup& s, std::span<const measured> results, std::size_t i) {
  const std::size_t nrec = s.receivers.size();
  const measured& m = results[i];
  const measured& first = results[i % nrec];  // the first channel's, same receiver
  if (i % nrec == 0) {
    if (i > 0) std::printf("\n");
    std::printf("vesk curve: channel %s, %d-minute periods, %zu files in %zu points, %zu signals\n",
                m.channel.c_str(), m.minutes, m.files, m.points, m.signals);
  }
  const receiverspec& rx = s.receivers[i % nrec];
  if (rx.own())
    std::printf("%s:\n", printable(describe(rx)).c_str());
  else if (nrec > 1)
    std::printf("%s, maxcyc %d:\n", printable(describe(rx)).c_str(), s.opt.maxcyc);
  std::fputs(score::table(m.sum, true).c_str(), stdout);
  if (m.own)
    std::printf("%s took %.2f s for %zu run%s over %zu files\n", m.receiver.c_str(), m.own->seconds,
                m.own->runs, m.own->runs == 1 ? "" : "s", m.files);
  if (i >= nrec && m.sum.threshold_db && first.sum.threshold_db)
    std::printf("%s costs %.2f dB against %s%s\n", m.channel.c_str(),
                *m.sum.threshold_db - *first.sum.threshold_db, first.channel.c_str(),
                nrec > 1 ? (" with " + m.receiver).c_str() : "");
  const measured& ideal = results[i - i % nrec];  // this channel's first receiver
  if (i % nrec > 0 && m.sum.threshold_db && ideal.sum.threshold_db)
    std::printf("%s costs %.2f dB against %s on %s\n", m.receiver.c_str(),
                *m.sum.threshold_db - *ideal.sum.threshold_db, ideal.receiver.c_str(),
                m.channel.c_str());
}

// The title over the picture: the receivers and the counts.
std::string plottitle(const curvesetup& s, const measured& m) {
  const std::size_t nrec = s.receivers.size();
  std::string who = describe(s.receivers[0], nrec > 1 || s.receivers[0].own());
  for (std::size_t r = 1; r < nrec; ++r)
    who += (r + 1 == nrec ? " and " : ", ") + describe(s.receivers[r], true);
  who[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(who[0])));
  who += ", maxcyc " + std::to_string(s.opt.maxcyc);
  return who + "\n" + counts(m);
}

}  // namespace

void printcurves(const curvesetup& s, std::span<const measured> results, bool json) {
  for (std::size_t i = 0; i < results.size(); ++i)
    if (json)
      printjson(results[i]);
    else
      printtable(s, results, i);
}

std::string curvecsv(std::span<const measured> results) {
  std::string csv;
  for (const measured& m : results) {
    std::string table = score::tablecsv(m.sum, true);
    std::size_t from = 0;
    bool header = true;
    while (from < table.size()) {
      const std::size_t end = table.find('\n', from);
      const std::string line = table.substr(from, end - from);
      if (header) {
        if (csv.empty()) csv = "channel," + line + ",receiver\n";
        header = false;
      } else {
        csv += m.channel + "," + line + "," + m.receiver + "\n";
      }
      from = end + 1;
    }
  }
  return csv;
}

// The comparisons are made from the outcomes the summaries count (each
// signal's level and whether it was decoded, in the truth's order), which a
// job of a plan records too, so that --collect compares as a run here does.
std::vector<pairing> comparecurves(const curvesetup& s, std::span<const measured> results) {
  std::vector<scoring> given(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const measured& m = results[i];
    for (const score::outcomes::signalrow& r : m.given.signals) {
      given[i].truth.emplace_back().snr_db = r.snr_db;
      given[i].matched.hits.push_back(r.decoded ? 1 : 0);
    }
    given[i].sum = m.sum;
  }
  std::vector<receiverscored> scored;
  for (std::size_t i = 0; i < results.size(); ++i)
    scored.push_back({results[i].channel, results[i].receiver, &given[i]});
  return comparepairs(scored, s.receivers.size(), s.bin);
}

void printpairs(std::span<const pairing> pairs, bool json) {
  std::fputs((json ? pairsjson(pairs) : pairstext(pairs)).c_str(), stdout);
}

std::vector<plot::series> curveseries(const curvesetup& s, std::span<const measured> results) {
  const std::size_t nrec = s.receivers.size();
  std::vector<plot::series> curves;
  for (const measured& m : results) {
    plot::series c;
    const std::string name = nrec > 1 ? m.receiver + ", " + m.channel : m.channel;
    char label[200];
    if (m.sum.threshold_db)
      std::snprintf(label, sizeof label, "%s: 50 %% at %.1f dB", name.c_str(), *m.sum.threshold_db);
    else
      std::snprintf(label, sizeof label, "%s", name.c_str());
    c.label = label + fitlabel(m.sum);
    for (const score::pointrow& p : m.sum.points)
      c.points.push_back({p.snr_db, p.signals, p.decoded});
    // A colour for each channel; the blind receiver's curve dashed, and
    // each receiver of the user's own in colours of its own.
    c.colour = static_cast<int>(curves.size() / nrec);
    c.dashed = m.receiver == "decode" && nrec > 1;
    if (m.own) c.colour += static_cast<int>(s.channels.size() * (1 + curves.size() % nrec));
    curves.push_back(std::move(c));
  }
  return curves;
}

std::string curvetitle(const curvesetup& s, std::span<const measured> results,
                       const std::string& title) {
  return title.empty() ? plottitle(s, results.front()) : title;
}

void drawcurves(std::span<const plot::series> curves, const std::string& png,
                const std::string& title) {
  try {
    plot::ratecurves(png, title, curves);
  } catch (const plot::error& e) {
    throw failure(e.what());
  } catch (const plot::stopped& e) {
    throw interrupted{e.signal};
  }
}

void reportcurves(heldoutputs& out, const curvesetup& s, std::span<const measured> results,
                  std::span<const plot::series> curves, std::span<const pairing> pairs,
                  const std::string& html, const std::string& title) {
  const std::size_t nrec = s.receivers.size();
  std::vector<curvereceiver> rx;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const measured& r = results[i];
    const receiverspec& given = s.receivers[i % nrec];
    std::string about = describe(given) + (given.own() ? "" : ", maxcyc " + s.maxcyc);
    if (r.own)
      about += "; took " + shortest(std::round(r.own->seconds * 100) / 100) + " s for " +
               std::to_string(r.own->runs) + " run" + (r.own->runs == 1 ? "" : "s");
    rx.push_back({r.channel, r.receiver, about, r.dir, &r.scored});
  }
  writecurvereport(out, html, title, counts(results.front()), curves, rx, pairs);
}

void writecurves(const curveargs& a, const curvesetup& s, std::span<const measured> results) {
  printcurves(s, results, a.json);
  const std::vector<pairing> pairs = comparecurves(s, results);
  printpairs(pairs, a.json);
  // Whether the curves can be drawn before anything is written, and every
  // output held until the picture is drawn, the last thing that may fail,
  // so that a failing run leaves them all as they were.
  const std::vector<plot::series> curves = curveseries(s, results);
  if (!a.png.empty() || !a.html.empty()) try {
      plot::checkdrawable(a.png.empty() ? "the curves" : a.png, curves);
    } catch (const plot::error& e) {
      throw failure(e.what());
    }
  heldoutputs out;
  if (!a.csv.empty()) out.add(a.csv, curvecsv(results));
  if (!a.png.empty() || !a.html.empty()) {
    const std::string title = curvetitle(s, results, a.title);
    if (!a.html.empty()) reportcurves(out, s, results, curves, pairs, a.html, title);
    if (!a.png.empty()) drawcurves(curves, a.png, title);
  }
  out.commit();
}

}  // namespace vesk::cli
