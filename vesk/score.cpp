// vesk score: a receiver's decodes against the truth of a corpus.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "audio/audio.h"
#include "check/check.h"
#include "coding/periods.h"
#include "common/numbers.h"
#include "common/paths.h"
#include "common/printable.h"
#include "samples/names.h"

#include "plot/plot.h"
#include "score/score.h"
#include "vesk/commands.h"
#include "vesk/htmlreport.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// Numbers stay text until score parses them, and the report shows them as they were typed.
struct scoreargs {
  std::string truth, listing, decodes, df = "10", ddt = "2", bin = "1", csv, png, reference, title,
                                       html;
  std::string signals, decodesout;  // one row per signal, per decode
  bool json = false;
};

// How a decode list is named in messages: `-` is standard input.
std::string decodesname(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

// The truth must be of one period, and when sample files lie beside it,
// those it names must be among them and of its period.
void checkbeside(std::span<const corpus::truthrow> truth, const std::string& truthpath,
                 const std::filesystem::path& folder, const std::set<std::string>& beside) {
  // Stays without a value when the truth tells no period; sameperiod then has nothing to compare.
  std::optional<int> minutes;
  try {
    minutes = corpus::truthperiod(truth, truthpath);
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  // A truth kept apart from its sample files is accepted, as there is nothing to hold it against.
  if (beside.empty() || truth.empty()) return;
  for (const corpus::truthrow& r : truth)
    if (beside.count(r.file) == 0)
      throw failure(truthpath + ": line " + std::to_string(r.line) + ": " + r.file +
                    " is not among the sample files beside the truth");
  // One file is enough to read: the truth was found above to be of a single period, so its first
  // row's file stands for the rest.
  const std::string first = (folder / truth.front().file).string();
  audio::sound snd;
  try {
    snd = audio::readfile(first);
  } catch (const audio::error& e) {
    throw failure(e.what());
  }
  sameperiod(truthpath, minutes, first, snd.minutes);
}

std::ifstream openinput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failure(path + ": cannot open: " + std::strerror(errno));
  // A folder opens, and reads as an empty file.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw failure(path + ": is a folder, not a file");
  return in;
}

// The decode-rate curve of a vesk check CSV: its signals by snr_db, those
// with result ok decoded.
std::vector<stats::point> referencecurve(const std::string& path, double bin) {
  std::ifstream in = openinput(path);
  std::vector<std::string> f;
  std::int64_t line = 1;
  if (!corpus::readcsvrecord(in, f)) throw failure(path + ": empty, not a vesk check CSV");
  // -1 marks a column not found. The two are looked up by name, so their order and other columns
  // do not matter.
  int csnr = -1, cresult = -1;
  for (std::size_t c = 0; c < f.size(); ++c) {
    if (f[c] == "snr_db") csnr = static_cast<int>(c);
    if (f[c] == "result") cresult = static_cast<int>(c);
  }
  if (csnr < 0 || cresult < 0)
    throw failure(path + ": line 1: no columns snr_db and result: not a vesk check CSV");
  score::tally t(bin);
  while (++line, corpus::readcsvrecord(in, f)) {
    // An empty line reads as a single empty field; it is skipped but still counted, which keeps
    // the line numbers in errors right.
    if (f.size() == 1 && f[0].empty()) continue;
    // A record needs to reach only the later of the two columns: at indexes 2 and 5 it must have
    // at least 6 fields.
    if (f.size() <= static_cast<std::size_t>(std::max(csnr, cresult)))
      throw failure(path + ": line " + std::to_string(line) + ": " + std::to_string(f.size()) +
                    " fields");
    const std::optional<double> snr_db = parsereal(f[static_cast<std::size_t>(csnr)]);
    if (!snr_db)
      throw failure(path + ": line " + std::to_string(line) + ": snr_db \"" +
                    f[static_cast<std::size_t>(csnr)] + "\" is not a number");
    // Infinity and NaN may pass as numbers but belong to no SNR point, so they are refused before
    // the tally.
    if (!std::isfinite(*snr_db))
      throw failure(path + ": line " + std::to_string(line) + ": snr_db \"" +
                    f[static_cast<std::size_t>(csnr)] + "\" is not a finite number");
    // Any result other than ok counts as a signal that was not decoded, so it still lowers the
    // rate at its level.
    t.signal(*snr_db, f[static_cast<std::size_t>(cresult)] == "ok");
  }
  std::vector<stats::point> curve;
  for (const score::pointrow& p : t.finish().points)
    curve.push_back({p.snr_db, p.signals, p.decoded});
  return curve;
}

// Goes from cheap checks to lasting effects: options, then the names of outputs, then reading and
// matching, then whether the curves can be drawn, and only then the outputs. Moving a step that
// can fail below the commit would leave files behind from a failed run.
void score(const scoreargs& a) {
  const score::tolerance tol = tolerances(a.df, a.ddt);
  const double bin = binoption(a.bin);
  // Equal means both or neither were given. With neither the error names --truth with an empty
  // value, with both it names --listing and its value.
  if (a.truth.empty() == a.listing.empty())
    badvalue(a.truth.empty() ? "--truth" : "--listing", a.truth.empty() ? "" : a.listing,
             "give either --truth (a corpus's truth.csv) or --listing (a vesksim run's listing)");
  // Standard input can be read just once and is left to the decodes. The two lists are also used
  // by path, to find the sample files beside them.
  if (a.listing == "-")
    badvalue("--listing", a.listing, "must name the file: only --decodes reads standard input");
  if (a.truth == "-")
    badvalue("--truth", a.truth, "must name the file: only --decodes reads standard input");
  if (a.reference == "-")
    badvalue("--reference", a.reference, "must name the file: only --decodes reads standard input");
  if (!a.reference.empty() && a.png.empty() && a.html.empty())
    badvalue("--reference", a.reference,
             "draws beside the receiver's curve: give --png or --html too");

  // The inputs: the lists read and the corpus's sample files beside the truth.
  const std::string& truthpath = a.truth.empty() ? a.listing : a.truth;
  // Everything the run reads or that belongs to the corpus, gathered before an output is opened,
  // so that an output naming one of these can be refused instead of overwriting it.
  std::vector<std::string> inputs = {truthpath, a.decodes, a.reference};
  for (const std::filesystem::path& p : samplefilesbeside(truthpath))
    inputs.push_back(p.string());
  for (const std::string& f : corpusinputs(truthfolder(truthpath)))
    inputs.push_back(f);
  refuseinput("--csv", a.csv, inputs);
  refuseinput("--png", a.png, inputs);
  refuseinput("--html", a.html, inputs);
  refuseinput("--signals", a.signals, inputs);
  refuseinput("--decodes-out", a.decodesout, inputs);
  // The outputs are also checked together, since each passing on its own does not show that they
  // go well with one another.
  checkoutputs(std::array{output{"--csv", a.csv}, output{"--png", a.png}, output{"--html", a.html},
                          output{"--signals", a.signals}, output{"--decodes-out", a.decodesout}});

  // Both ways give the same scoring, so that from here on only the names in messages and in the
  // report tell a listing from a truth.
  const scoring sc = a.truth.empty() ? scorelisting(a.listing, a.decodes, tol, bin)
                                     : scorelist(a.truth, a.decodes, tol, bin);
  const score::matching& m = sc.matched;
  const score::summary& s = sc.sum;
  const std::vector<score::decode>& decodes = sc.decodes;
  // unknown holds indexes into decodes. The note goes to standard error, so that the table or JSON
  // on standard output stays whole for a program reading it.
  if (!m.unknown.empty()) {
    const score::decode& d = decodes[static_cast<std::size_t>(m.unknown.front())];
    std::fprintf(stderr,
                 "vesk score: %zu %s for files not in the corpus, not counted (the first: "
                 "%s, line %lld of %s)\n",
                 m.unknown.size(), m.unknown.size() == 1 ? "decode" : "decodes",
                 printable(d.file).c_str(), static_cast<long long>(d.line),
                 printable(decodesname(a.decodes)).c_str());
  }

  // The curves, and whether they can be drawn, before anything is written.
  const bool drawn = !a.png.empty() || !a.html.empty();
  // The receiver's curve is always the first series; it stays empty when neither a PNG nor a
  // report is asked for.
  std::vector<plot::series> curves(1);
  if (drawn) {
    curves[0].label = "receiver (" +
                      (a.decodes == "-" ? decodesname(a.decodes)
                                        : std::filesystem::path(a.decodes).filename().string()) +
                      ")" + fitlabel(s);
    for (const score::pointrow& p : s.points)
      curves[0].points.push_back({p.snr_db, p.signals, p.decoded});
    // The reference is put in points of the same bin as the receiver's signals, so that the two
    // curves can be compared level by level.
    if (!a.reference.empty())
      curves.push_back(
          {"ideal receiver at known timing (vesk check)", referencecurve(a.reference, bin)});
    try {
      // With --html alone there is no picture file to name, so an error speaks of the curves.
      plot::checkdrawable(a.png.empty() ? "the curves" : a.png, curves);
    } catch (const plot::error& e) {
      throw failure(e.what());
    }
  }
  const std::string title = a.title.empty()
                                ? "Decode rate: " + decodesname(a.decodes) + " against " + truthpath
                                : a.title;

  // Every output is held until the picture is drawn, the last thing that
  // may fail, so that a failing run leaves them all as they were.
  heldoutputs out;
  // The texts are only handed to out here; they take effect at the commit below.
  if (!a.csv.empty()) out.add(a.csv, score::tablecsv(s, false));
  if (!a.signals.empty()) out.add(a.signals, score::signalscsv(sc.truth, decodes, m));
  if (!a.decodesout.empty()) out.add(a.decodesout, score::decodescsv(sc.truth, decodes, m));
  if (!a.html.empty()) {
    report::page p("vesk score: " + decodesname(a.decodes));
    runfacts(p, {{a.truth.empty() ? "listing" : "truth", truthpath},
                 {"decodes", decodesname(a.decodes)},
                 {"corpus seed", corpusseed(truthpath)},
                 {"matching", "within " + a.df + " Hz (--df) and " + a.ddt +
                                  " s (--ddt), levels in points of " + a.bin + " dB (--bin)"}});
    p.heading("The decode rate");
    summarypart(p, s, false);
    curvesfigure(p, title, curves, "Decode rate against SNR, with the 95 % Wilson intervals.");
    p.heading("Signals and decodes to look at");
    // A truth given as plain truth.csv has an empty parent path, which stands for the current
    // folder.
    const std::string folder = std::filesystem::path(truthpath).parent_path().string();
    casespart(p, "The receiver", sc, folder.empty() ? "." : folder);
    out.add(a.html, p.html());
  }
  // The picture is drawn to its own path and not through out, so it comes after all the texts are
  // ready and right before the commit.
  if (!a.png.empty()) try {
      plot::ratecurves(a.png, title, curves);
    } catch (const plot::error& e) {
      throw failure(e.what());
    }
  out.commit();
  // Printed after the commit, so a run that failed to write its files gives no result on standard
  // output.
  if (a.json)
    std::fputs(score::json(s).c_str(), stdout);
  else
    std::fputs(score::table(s, false).c_str(), stdout);
}

}  // namespace

// A folder that cannot be opened gives an empty list, the same as one without sample files, and
// callers then go without them. The extension must be exactly .wav, and the order is whatever the
// folder yields.
std::vector<std::filesystem::path> samplefilesbeside(const std::string& truthpath) {
  const std::filesystem::path folder = std::filesystem::path(truthpath).parent_path();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec))
    if (e.path().extension() == ".wav") files.push_back(e.path());
  return files;
}

// A truth without a period passes. One of 2-minute signals beside a 15-minute file throws failure.
void sameperiod(const std::string& truthpath, std::optional<int> truthminutes,
                const std::string& file, int fileminutes) {
  if (truthminutes && *truthminutes != fileminutes)
    throw failure(truthpath + ": its signals are of " + std::to_string(*truthminutes) +
                  "-minute periods, but " + file + " is a " + std::to_string(fileminutes) +
                  "-minute period: a truth of another corpus");
}

namespace {

// Errors of the list's content become failure here, so that callers deal with one kind of error
// whether the list came from a file or standard input.
std::vector<score::decode> readdecodelist(const std::string& decodespath) {
  try {
    if (decodespath == "-") return score::readdecodes(std::cin, decodesname(decodespath));
    std::ifstream in = openinput(decodespath);
    return score::readdecodes(in, decodespath);
  } catch (const score::badinput& e) {
    throw failure(e.what());
  }
}

// The decodes in `sc` matched to its truth and summarized; `files` are the
// corpus's files besides the truth's.
void matchandsum(scoring& sc, std::set<std::string> files, const std::string& truthpath,
                 const std::string& decodespath, const score::tolerance& tol, double bin) {
  // files is a copy, so adding the truth's names leaves the caller's set as it was.
  for (const corpus::truthrow& r : sc.truth)
    files.insert(r.file);
  sc.matched = score::match(sc.truth, sc.decodes, files, tol);
  // Only when every decode is of an unknown file is the list taken for another corpus's: 40
  // unknown of 40 throws, 39 of 40 goes on with them listed in unknown. An empty list is no error
  // and scores as a receiver that decoded nothing.
  if (!sc.decodes.empty() && sc.matched.unknown.size() == sc.decodes.size()) {
    const score::decode& d = sc.decodes.front();
    throw failure(decodesname(decodespath) + ": none of its " + std::to_string(sc.decodes.size()) +
                  " decodes is of a file of the corpus of " + truthpath + " (line " +
                  std::to_string(d.line) + " names " + d.file +
                  "): a decode list of another corpus");
  }
  // Needs the matching above, and reads the truth and the decodes in the order they were matched
  // in.
  sc.sum = score::summarize(sc.truth, sc.decodes, sc.matched, bin);
}

// The period of a vesksim run: that of the sample files beside its listing,
// else the one under whose file names the most decodes name a file of the
// listing (the shortest of those equally good).
int runperiod(std::span<const check::listingrow> rows, std::span<const score::decode> decodes,
              const std::string& listingpath) {
  const std::vector<std::filesystem::path> beside = samplefilesbeside(listingpath);
  if (!beside.empty()) {
    std::vector<std::filesystem::path> sorted = beside;
    // A folder's order is not fixed, so sorting makes each run read the same file and report the
    // same error.
    std::sort(sorted.begin(), sorted.end());
    try {
      return audio::readfile(sorted.front().string()).minutes;
    } catch (const audio::error& e) {
      throw failure(e.what());
    }
  }
  // The answer when no decode names a file of the listing under any period: the first in the
  // table.
  int best = coding::periods.front().minutes;
  std::size_t bestcount = 0;
  for (const coding::period& p : coding::periods) {
    // The names the listing's files would have if the run were of this period; a set, so that
    // several signals in one file count its name once.
    std::set<std::string> names;
    for (const check::listingrow& r : rows)
      names.insert(samples::vesksimname(r.file, p.minutes));
    std::size_t count = 0;
    // Only the last part of a decode's path is compared, as a receiver may write the folder too.
    // Each decode adds 0 or 1.
    for (const score::decode& d : decodes)
      count += names.count(std::string(basename(d.file)));
    // Strictly more is needed to replace the best so far, so two periods with 12 decodes each
    // leave the earlier one.
    if (count > bestcount) {
      best = p.minutes;
      bestcount = count;
    }
  }
  return best;
}

}  // namespace

// Builds truth rows out of the listing, so that matching and summing work as they do for a
// corpus's truth.csv.
scoring scorelisting(const std::string& listingpath, const std::string& decodespath,
                     const score::tolerance& tol, double bin) {
  scoring sc;
  std::vector<check::listingrow> rows;
  {
    std::ifstream in = openinput(listingpath);
    try {
      rows = check::readlisting(in, listingpath);
    } catch (const check::badinput& e) {
      throw failure(e.what());
    }
  }
  // Read before the period is settled, since without sample files beside the listing runperiod
  // goes by the names in the decodes.
  sc.decodes = readdecodelist(decodespath);
  const int minutes = runperiod(rows, sc.decodes, listingpath);
  const std::vector<check::signal> signals = check::fromlisting(rows, minutes);
  // signals[i] and rows[i] are taken as the same signal, so fromlisting must keep one signal for
  // each row, in the rows' order.
  for (std::size_t i = 0; i < signals.size(); ++i) {
    corpus::truthrow r;
    r.file = signals[i].file;
    r.signal = signals[i].signal;
    // The listing gives one text for a signal, so it serves both as the message and as the message
    // sent.
    r.message = r.msgsent = signals[i].msgsent;
    r.freq_hz = signals[i].freq_hz;
    r.dt_s = signals[i].dt_s;
    r.snr_db = signals[i].snr_db;
    r.tones = signals[i].tones;
    // The row's line in the listing, so that messages can point to it there.
    r.line = rows[i].line;
    sc.truth.push_back(std::move(r));
  }
  std::set<std::string> files;
  for (const std::filesystem::path& p : samplefilesbeside(listingpath))
    files.insert(p.filename().string());
  matchandsum(sc, files, listingpath, decodespath, tol, bin);
  return sc;
}

// Reads the truth before the decodes, so that a bad truth is reported without waiting for standard
// input.
scoring scorelist(const std::string& truthpath, const std::string& decodespath,
                  const score::tolerance& tol, double bin) {
  scoring sc;
  try {
    sc.truth = corpus::readtruth(truthpath);
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  sc.decodes = readdecodelist(decodespath);

  // The corpus's files: those of the truth and the sample files beside it
  // (a file of noise only has no row in the truth).
  std::set<std::string> files;
  const std::filesystem::path folder = std::filesystem::path(truthpath).parent_path();
  for (const std::filesystem::path& p : samplefilesbeside(truthpath))
    files.insert(p.filename().string());
  // Must come before matchandsum, and with only the files found beside the truth: once the truth's
  // own names were in the set, a row naming an absent file could no longer be noticed.
  checkbeside(sc.truth, truthpath, folder, files);
  matchandsum(sc, files, truthpath, decodespath, tol, bin);
  return sc;
}

void addscore(CLI::App& app) {
  CLI::App* cmd =
      app.add_subcommand("score", "Score a receiver's decodes against the truth of a corpus");
  // Shared, because the options write into it and the callback reads it while the command line is
  // parsed, after this function has returned. The callback's copy keeps it alive.
  auto a = std::make_shared<scoreargs>();
  // Neither this nor --listing is marked required, since exactly one of them must be given; score
  // checks that.
  cmd->add_option("--truth", a->truth, "The corpus's truth.csv")->type_name("FILE");
  cmd->add_option("--listing", a->listing, "Or a vesksim run's listing (its standard output)")
      ->type_name("LISTING");
  cmd->add_option("--decodes", a->decodes,
                  "The decodes: CSV with file,freq_hz,dt_s,message (- for standard input)")
      ->required()
      ->type_name("FILE");
  // The default in brackets is only text: the value itself is set in scoreargs, so a change there
  // must be made here too, as for the two options below.
  cmd->add_option("--df", a->df, "Frequency tolerance, Hz [10]")->type_name("HZ");
  cmd->add_option("--ddt", a->ddt, "Start tolerance, s [2]")->type_name("S");
  cmd->add_option("--bin", a->bin, "Width of the SNR points, dB [1]")->type_name("DB");
  cmd->add_flag("--json", a->json, "Print the summary as one JSON object");
  cmd->add_option("--csv", a->csv, "Write the table as CSV to FILE")->type_name("FILE");
  cmd->add_option("--signals", a->signals, "Write every signal's result as CSV to FILE")
      ->type_name("FILE");
  cmd->add_option("--decodes-out", a->decodesout, "Write every decode's result as CSV to FILE")
      ->type_name("FILE");
  cmd->add_option("--png", a->png, "Draw the decode-rate curve to FILE")->type_name("FILE");
  cmd->add_option("--reference", a->reference, "A vesk check CSV of the corpus, drawn beside")
      ->type_name("FILE");
  cmd->add_option("--title", a->title, "The plot's title")->type_name("TEXT");
  cmd->add_option("--html", a->html, "Write a report to FILE: tables, curve, misses, false decodes")
      ->type_name("FILE");
  // Runs score during parsing; what it throws passes through the parser to run, which turns it
  // into the error line and the exit status.
  cmd->callback([a] { score(*a); });
}

}  // namespace vesk::cli
