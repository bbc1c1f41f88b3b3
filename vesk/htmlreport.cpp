// The parts of vesk's HTML reports.
#include "vesk/htmlreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "audio/audio.h"
#include "corpus/corpus.h"
#include "demod/demod.h"
#include "outfile/outfile.h"
#include "runner/runner.h"
#include "signals/signals.h"
#include "spectrum/spectrum.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// The lines of `text`.
std::vector<std::string> linesof(const std::string& text) {
  // A text that ends in a newline gives no empty last line, while blank lines inside it are kept
  // as empty strings.
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    v.push_back(l);
  return v;
}

// A terminal table's lines (a header, then rows of fields parted by
// blanks, the last one the row "all") as a table, and the lines after it.
std::pair<report::table, std::vector<std::string>> fromtext(const std::string& text) {
  report::table t;
  std::vector<std::string> after;
  // True until the row "all" has been taken; every later line then goes to `after` unsplit.
  bool rows = true;
  for (const std::string& l : linesof(text)) {
    if (!rows) {
      after.push_back(l);
      continue;
    }
    std::istringstream in(l);
    std::vector<std::string> f;
    for (std::string w; in >> w;)
      f.push_back(w);
    // A blank line before the header has no fields, so the header stays empty and the next line is
    // tried in its place.
    if (t.header.empty()) {
      t.header = f;
      continue;
    }
    // Pads a short row with empty fields to the header's width and leaves a longer one as it is.
    // The header has at least one field here, so front() below is valid even for a blank line.
    f.resize(std::max(f.size(), t.header.size()));
    rows = f.front() != "all";
    t.rows.push_back(std::move(f));
  }
  return {t, after};
}

// A word of the command line as the shell takes it back.
std::string shellword(const std::string& w) {
  // An empty word is not plain: written bare it would vanish from the line, so it is quoted.
  const bool plain = !w.empty() && w.find_first_not_of(
                                       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP"
                                       "QRSTUVWXYZ0123456789_./:=,+-@%") == std::string::npos;
  return plain ? w : runner::shellquote(w);
}

std::string decibels(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f dB", v);
  return b;
}

std::string hertz(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f Hz", v);
  return b;
}

std::string seconds(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f s", v);
  return b;
}

// A small waterfall of the sample file at `path` about one signal: its
// band (tone 0 at freq_hz) and a little either side over the whole period,
// the power averaged over four seconds, the signal marked from its start
// (its drift in Hz a minute). Empty, with `why`, when the file cannot be read.
std::string smallwaterfall(const std::string& path, std::optional<double> freq_hz,
                           std::optional<double> dt_s, double drift, const std::string& label,
                           const std::string& title, std::string& why) {
  audio::sound snd;
  try {
    snd = audio::readfile(path);
  } catch (const audio::error& e) {
    why = std::string("no picture: ") + e.what();
    return "";
  }
  const int nsps = demod::samplespersymbol(snd.minutes).value();
  const double spacing = static_cast<double>(demod::samplerate) / nsps;
  // Without a frequency the picture is centred near 1400 Hz, the middle of the 1200 to 1600 Hz
  // that vesk decode searches by default.
  const double f = freq_hz.value_or(1400);
  // The mark below is 8 spacings wide, so 12 below tone 0 and 20 above it leave about 12 on either
  // side of the signal.
  const double lo = std::clamp(f - 12 * spacing, 0.0, 5900.0);
  // The lower bound keeps the band at least 50 Hz wide and in order. For f = 7000, lo is held at
  // 5900 and hi at 6000.
  const double hi = std::clamp(f + 20 * spacing, lo + 50, 6000.0);
  const std::vector<float> x(snd.samples.begin(), snd.samples.end());
  const int hop = nsps / 2;
  const spectrum::spectrogram raw = spectrum::stft(x, nsps, hop, 0, lo, hi);
  const double noise = spectrum::binnoise(raw);
  // Spectra that make up four seconds at this hop. A hop of more than 8 s would round to 0, hence
  // the floor of one.
  const int n = std::max(1, static_cast<int>(std::lround(4.0 * demod::samplerate / hop)));
  std::vector<plot::mark> marks;
  // A signal of unknown frequency gets no mark; one of unknown start is marked from 1 s.
  if (freq_hz) {
    plot::mark m;
    m.start_s = dt_s.value_or(1);
    m.end_s = m.start_s + static_cast<double>(coding::nframe) * nsps / demod::samplerate;
    m.freq_hz = *freq_hz;
    // Drift is per minute and the length in seconds: 0.5 Hz a minute over 120 s ends 1 Hz higher.
    m.endfreq_hz = *freq_hz + drift * (m.end_s - m.start_s) / 60;
    m.width_hz = 8 * spacing;
    m.label = label;
    marks.push_back(m);
  }
  try {
    return plot::waterfallsvg(title, spectrum::smooth(raw, n), noise, -2, 8, marks);
  } catch (const plot::error& e) {
    why = std::string("no picture: ") + e.what();
    return "";
  } catch (const plot::stopped& e) {
    // A stop ends the whole run, unlike a plot error, which costs this one picture.
    throw interrupted{e.signal};
  }
}

// Hands the cards to the page and turns the page's refusal into a failure, which ends the report.
void addcards(report::page& p, std::span<const report::card> cards) {
  try {
    p.cards(cards);
  } catch (const report::error& e) {
    throw failure(std::string("a waterfall cannot stand in the report: ") + e.what());
  }
}

}  // namespace

// Rebuilds the command line with its words quoted where needed, so that it can be pasted into a
// shell, then lists the version ahead of the caller's own facts.
void runfacts(report::page& p, std::vector<std::pair<std::string, std::string>> more) {
  std::string line = "vesk";
  for (const std::string& w : commandline())
    line += " " + shellword(w);
  p.heading("The run");
  p.preformatted(line);
  std::vector<std::pair<std::string, std::string>> facts = {{"vesk", std::string(version())}};
  facts.insert(facts.end(), more.begin(), more.end());
  p.facts(facts);
}

// A missing or bad corpus.json does not stop the report: the reason is returned as text where the
// seed would stand. A truth path without a folder looks in the current one.
std::string corpusseed(const std::string& truthpath) {
  const std::filesystem::path json = std::filesystem::path(truthpath).parent_path() / "corpus.json";
  std::ifstream in(json, std::ios::binary);
  if (!in) return "not known (no corpus.json beside the truth)";
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return std::to_string(corpus::readcorpusjson(text.str(), json.string()).seed);
  } catch (const corpus::badtruth& e) {
    return std::string("not known: ") + e.what();
  }
}

// Reads back the text of the score table instead of formatting the numbers again, so it depends on
// that table ending its rows with "all".
void summarypart(report::page& p, const score::summary& s, bool measured) {
  const auto [t, after] = fromtext(score::table(s, measured));
  p.addtable(t);
  for (const std::string& l : after)
    p.paragraph(l);
}

void comparisonpart(report::page& p, const comparison& c) {
  const auto [t, after] = fromtext(comparetable(c));
  p.addtable(t);
  // The last line is left out, as the verdict is set apart below. Writing i + 1 < size, not i <
  // size - 1, keeps an empty list from wrapping round.
  for (std::size_t i = 0; i + 1 < after.size(); ++i)
    p.paragraph(after[i]);
  p.verdict(c.verdict);
}

void curvesfigure(report::page& p, const std::string& title, std::span<const plot::series> curves,
                  const std::string& caption) {
  try {
    p.figure(plot::ratecurvessvg(title, curves), caption);
  } catch (const plot::error& e) {
    throw failure(e.what());
  } catch (const plot::stopped& e) {
    throw interrupted{e.signal};
  } catch (const report::error& e) {
    throw failure(std::string("the curves cannot stand in the report: ") + e.what());
  }
}

// Shows the misses, then the false decodes, as cards with a small waterfall each, up to a limit
// for either kind. sc.matched.hits runs parallel to sc.truth, and `folder` is where the sample
// files are looked for.
void casespart(report::page& p, const std::string& who, const scoring& sc,
               const std::string& folder) {
  const std::filesystem::path dir(folder);
  // The misses, strongest first (in the truth's order at one level).
  std::vector<std::size_t> missed;
  for (std::size_t i = 0; i < sc.truth.size(); ++i)
    if (sc.matched.hits[i] == 0) missed.push_back(i);
  // Sorts indices, so the truth itself stays in order; the strict comparison and the stable sort
  // keep equal levels in that order.
  std::stable_sort(missed.begin(), missed.end(), [&](std::size_t a, std::size_t b) {
    return sc.truth[a].snr_db > sc.truth[b].snr_db;
  });
  // Fills the card's svg, or nosvg with the reason when there is no picture. The stop is checked
  // after each one, so a signal waits for one picture at most, not for all of them.
  auto picture = [&](report::card& c, const std::string& file, std::optional<double> f,
                     std::optional<double> dt, double drift, const std::string& label,
                     const std::string& title) {
    c.svg = smallwaterfall((dir / file).string(), f, dt, drift, label, title, c.nosvg);
    if (const int sig = signals::stoprequested()) throw interrupted{sig};
  };
  std::vector<report::card> cards;
  for (std::size_t k = 0; k < std::min(missed.size(), reportmisses); ++k) {
    const corpus::truthrow& r = sc.truth[missed[k]];
    report::card c;
    c.lines = {"missed: " + r.file + ", signal " + std::to_string(r.signal),
               r.msgsent + "  at " + decibels(r.snr_db) + ", " + hertz(r.freq_hz) + ", start " +
                   seconds(r.dt_s)};
    picture(c, r.file, r.freq_hz, r.dt_s, r.drift_hz_per_min, r.msgsent,
            r.file + ", " + decibels(r.snr_db));
    cards.push_back(std::move(c));
  }
  p.subheading(who + ": the strongest missed signals");
  if (missed.empty())
    p.paragraph("None: every signal was decoded.");
  else
    p.paragraph(std::to_string(std::min(missed.size(), reportmisses)) + " of the " +
                std::to_string(missed.size()) + " missed signals, the strongest first.");
  addcards(p, cards);

  // The cards of the misses are already on the page; the same vector now collects the false
  // decodes.
  cards.clear();
  for (std::size_t k = 0; k < std::min(sc.matched.falses.size(), reportfalses); ++k) {
    const score::decode& d = sc.decodes[static_cast<std::size_t>(sc.matched.falses[k])];
    // Decodes may name a file by its path, as vesk decode does when given several folders, while
    // the truth is compared by bare name.
    const std::string file = std::filesystem::path(d.file).filename().string();
    // Its level: that of the file's signal nearest in frequency.
    std::optional<double> level;
    double nearest = 0;
    for (const corpus::truthrow& r : sc.truth) {
      if (r.file != file) continue;
      const double away = d.freq_hz ? std::abs(*d.freq_hz - r.freq_hz) : 0;
      // The first signal of the file is taken, then any strictly nearer one. A decode at 1450 Hz
      // with signals at 1400 and 1460 Hz is 50 and then 10 Hz away, so the second sets the level.
      // Without a decoded frequency every distance is 0 and the first signal stays.
      if (!level || away < nearest) level = r.snr_db, nearest = away;
    }
    report::card c;
    c.lines = {"false decode: " + file, d.message};
    // The parts a decode lacks are left out, so the line may hold the level alone.
    c.lines.push_back(
        (level ? "in a file of signals at " + decibels(*level) : "in a file without signals") +
        (d.freq_hz ? ", " + hertz(*d.freq_hz) : "") +
        (d.dt_s ? ", start " + seconds(*d.dt_s) : "") +
        (d.line > 0 ? ", line " + std::to_string(d.line) + " of the decodes" : ""));
    // Drift is given as 0, so the mark runs level.
    picture(c, file, d.freq_hz, d.dt_s, 0, d.message,
            file + (level ? ", " + decibels(*level) : ""));
    cards.push_back(std::move(c));
  }
  p.subheading(who + ": the false decodes");
  if (sc.matched.falses.empty())
    p.paragraph("None.");
  else if (sc.matched.falses.size() > reportfalses)
    p.paragraph("The first " + std::to_string(reportfalses) + " of " +
                std::to_string(sc.matched.falses.size()) + " false decodes.");
  else
    p.paragraph("All " + std::to_string(sc.matched.falses.size()) + ".");
  addcards(p, cards);
}

void writereport(const std::string& path, const report::page& p) {
  // The page is built whole before writeoutput is called, so an error in building it comes before
  // any output.
  writeoutput(path, p.html());
}

}  // namespace vesk::cli
