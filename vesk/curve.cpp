// vesk curve: a sweep made, measured and drawn, in one command. The
// receivers are the ideal one of vesk check and the blind one of vesk
// decode, scored as vesk score scores it; with several channels, one curve
// each and what each costs against the first in dB, and with both
// receivers what the blind one costs against the ideal one.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "audio/audio.h"
#include "check/check.h"
#include "corpus/corpus.h"
#include "outfile/outfile.h"
#include "plot/plot.h"
#include "score/score.h"
#include "search/search.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"
#include "vesk/ownreceiver.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

struct curveargs {
  std::vector<std::string> channels, receivers;
  std::string png, csv, keep, maxcyc = "1000", threads, bin = "1", title;
  std::string pattern, timeout = "0", jobs;  // own receivers
  bool json = false;
};

// A folder for the corpora, removed at the end unless it is kept.
class corpusfolder {
 public:
  explicit corpusfolder(const std::string& keep) : keep_(!keep.empty()) {
    if (keep_) {
      path_ = keep;
      return;
    }
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) {
      const char* env = std::getenv("TMPDIR");
      throw failure("TMPDIR \"" + std::string(env != nullptr ? env : "") +
                    "\" is not a folder, so the corpora have no place (set it to one, or give "
                    "--keep DIR)");
    }
    std::string templ = (tmp / "vesk-curve-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr)
      throw failure("cannot make a temporary folder in " + tmp.string() + ": " +
                    std::string(std::strerror(errno)));
    path_ = templ;
  }
  ~corpusfolder() {
    std::error_code ec;
    if (!keep_) fs::remove_all(path_, ec);
  }
  corpusfolder(const corpusfolder&) = delete;
  corpusfolder& operator=(const corpusfolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  bool keep_;
  std::string path_;
};

// Runs a vesk command (added by `add`) on `args`, as the command line
// "vesk ARGS..." would.
void runcommand(void (*add)(CLI::App&), const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"vesk"};
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  CLI::App app;
  setup(app);
  add(app);
  app.parse(static_cast<int>(argv.size()), argv.data());
}

// vesk make with the forwarded options into `out`.
void makecorpus(const std::vector<std::string>& forwarded, const std::string& channel,
                const std::string& out, const std::string& threads) {
  std::vector<std::string> args = {"make", "--out", out};
  if (!channel.empty()) args.insert(args.end(), {"--channel", channel});
  if (!threads.empty()) args.insert(args.end(), {"--threads", threads});
  args.insert(args.end(), forwarded.begin(), forwarded.end());
  runcommand(addmake, args);
}

// The options the corpus in `dir` was made with, from its corpus.json.
corpus::options madewith(const std::string& dir) {
  const std::string path = dir + "/corpus.json";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failure(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return corpus::readcorpusjson(text.str(), path);
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
}

// The receivers: "check", the ideal one at known timing, and "decode", the
// blind one.
constexpr const char* receivernames[] = {"check", "decode"};

// --receiver's values, each once, in the order given; check when none is.
// A value with '=' is NAME=COMMAND, a receiver of the user's own; one
// without names vesk's receivers, parted by commas.
std::vector<receiverspec> readreceivers(const std::vector<std::string>& given, bool pattern) {
  std::vector<receiverspec> r;
  auto has = [&](const std::string& name) {
    return std::any_of(r.begin(), r.end(), [&](const receiverspec& x) { return x.name == name; });
  };
  for (const std::string& value : given) {
    if (value.find('=') != std::string::npos) {
      receiverspec own = ownreceiver(value, pattern);
      if (has(own.name)) badvalue("--receiver", value, "names a receiver given before");
      r.push_back(std::move(own));
      continue;
    }
    for (std::size_t at = 0; at <= value.size();) {
      const std::size_t comma = std::min(value.find(',', at), value.size());
      const std::string v = value.substr(at, comma - at);
      at = comma + 1;
      if (std::find(std::begin(receivernames), std::end(receivernames), v) ==
          std::end(receivernames))
        badvalue("--receiver", v,
                 "must be check or decode, or both (check,decode), or NAME=COMMAND");
      if (!has(v)) r.push_back({v, ""});
    }
  }
  if (r.empty()) r.push_back({"check", ""});
  return r;
}

// The receiver in words, `brief` for a title that names two (and for one
// of the user's own, its name only); curve runs vesk decode at its default
// depth.
std::string describe(const receiverspec& receiver, bool brief = false) {
  if (receiver.own()) return brief ? receiver.name : receiver.name + " (" + receiver.command + ")";
  if (receiver.name == "decode") return "blind receiver (vesk decode, depth 2)";
  return brief ? "ideal receiver (vesk check)" : "ideal receiver at known timing (vesk check)";
}

struct measured {
  std::string channel, receiver;
  score::summary sum;
  std::optional<ownmeasure> own;  // its time, for a receiver of the user's own
  int minutes = 0;
  std::size_t files = 0, points = 0, signals = 0;
  std::int64_t signalslo = 0, signalshi = 0;  // signals in a file
};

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

score::summary checkcorpus(const std::string& dir, std::span<const corpus::truthrow> truth,
                           const check::options& opt, double bin) {
  const std::vector<check::signal> signals = check::fromtruth(truth);
  std::vector<check::result> results;
  try {
    results = check::checkall(signals, dir, opt);
  } catch (const audio::error& e) {
    throw failure(e.what());
  }
  score::tally t(bin);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    t.signal(signals[i].snr_db, results[i].what == check::outcome::ok, results[i].measured_snr_db);
    if (results[i].what == check::outcome::wrong) t.falsedecode(signals[i].snr_db);
  }
  return t.finish();
}

// vesk decode over the corpus in `dir`, its decodes in dir/decodes.csv,
// scored as vesk score scores them. It searches vesk decode's default
// ranges, widened to take in the corpus's band, starts and drifts.
score::summary decodecorpus(const std::string& dir, const corpus::options& made, const curveargs& a,
                            double bin) {
  const double from = std::max(0.0, std::min(1200.0, made.freqlo));
  const double to = std::min(5900.0, std::max(1600.0, made.freqhi));
  const double dtlo = std::max(-60.0, std::min(-1.0, made.dtlo));
  const double dthi = std::min(1800.0, std::max(4.0, made.dthi));
  // (vesk decode takes drifts within search::maxdrift of 1-minute periods)
  const double most = search::maxdrift(1);
  const double driftlo = std::max(-most, std::min(-search::defaultdrift, made.driftlo));
  const double drifthi = std::min(most, std::max(search::defaultdrift, made.drifthi));
  std::vector<std::string> args = {"decode",   dir,
                                   "--csv",    dir + "/decodes.csv",
                                   "--from",   shortest(from),
                                   "--to",     shortest(to),
                                   "--dt",     shortest(dtlo) + ":" + shortest(dthi),
                                   "--drift",  shortest(driftlo) + ":" + shortest(drifthi),
                                   "--maxcyc", a.maxcyc};
  if (!a.threads.empty()) args.insert(args.end(), {"--threads", a.threads});
  runcommand(adddecode, args);
  return scorelist(dir + "/truth.csv", dir + "/decodes.csv", score::tolerance{}, bin).sum;
}

void curve(const curveargs& a, const std::vector<std::string>& forwarded) {
  for (std::size_t i = 0; i < forwarded.size(); ++i)
    if (forwarded[i] == "--out" || forwarded[i].rfind("--out=", 0) == 0)
      badvalue("--out",
               forwarded[i] != "--out"    ? forwarded[i].substr(6)
               : i + 1 < forwarded.size() ? forwarded[i + 1]
                                          : "",
               "cannot be given to vesk curve, which makes its own corpora (--keep DIR keeps "
               "them)");
  const std::vector<receiverspec> receivers = readreceivers(a.receivers, !a.pattern.empty());
  ownrunning how;
  if (!a.pattern.empty()) {
    const bool perfileall = std::all_of(receivers.begin(), receivers.end(), [](const auto& r) {
      return !r.own() || runner::holds(r.command, "{file}");
    });
    try {
      how.pattern = std::make_shared<const runner::pattern>(a.pattern, !perfileall);
    } catch (const runner::error& e) {
      badvalue("--decodes-pattern", a.pattern, e.what());
    }
  }
  how.timeout_s = realoption("--timeout", a.timeout);
  if (how.timeout_s < 0) badvalue("--timeout", a.timeout, "must be 0 (no limit) or more seconds");
  how.jobs = a.jobs.empty() ? threadoption(a.threads) : countoption("--jobs", a.jobs, 1, 1024);
  check::options opt;
  opt.maxcyc = countoption("--maxcyc", a.maxcyc, 1, 1000000);
  opt.threads = threadoption(a.threads);
  const double bin = binoption(a.bin);
  std::vector<std::string> channels = a.channels;
  if (channels.empty()) channels.push_back("");
  // Each channel makes one corpus, in a folder of its name.
  for (std::size_t i = 0; i < channels.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (channels[i] == channels[j])
        badvalue("--channel", channels[i], "is given twice; each channel makes one curve");
  if (!a.keep.empty() && fs::exists(a.keep) && !fs::is_directory(a.keep))
    badvalue("--keep", a.keep, "is not a folder (a file of that name is there)");
  if (!a.keep.empty() && fs::exists(a.keep) && !fs::is_empty(a.keep))
    badvalue("--keep", a.keep, "holds files already; give a new or empty folder");
  // The outputs are looked at now, not after the whole run.
  const std::array outputs{output{"--csv", a.csv}, output{"--png", a.png}};
  for (const output& o : outputs)
    if (!a.keep.empty() && outfile::sameoutput(a.keep, o.path))
      badvalue(o.option, o.path, "is the --keep folder; give a file of its own");
  checkoutputs(outputs);

  // An ending signal stops the run in good order: the step under way ends
  // early, and unwinding from it removes the corpora (unless kept).
  outfile::installstop();
  opt.stop = [] { return outfile::stoprequested() != 0; };

  // Channel by channel, each receiver in the order given.
  const corpusfolder folder(a.keep);
  std::vector<measured> results;
  for (const std::string& channel : channels) {
    std::string dir = folder.path() + "/" + (channel.empty() ? "awgn" : channel);
    makecorpus(forwarded, channel, dir, a.threads);
    const corpus::options made = madewith(dir);
    // With no --channel, the one corpus's folder is named by the channel it
    // records (a replayed corpus's, or custom).
    if (channel.empty() && made.channel.name != "awgn") {
      const std::string named = folder.path() + "/" + made.channel.name;
      std::error_code ec;
      fs::rename(dir, named, ec);
      if (ec) throw failure("cannot rename " + dir + " to " + named + ": " + ec.message());
      dir = named;
    }
    std::vector<corpus::truthrow> truth;
    try {
      truth = corpus::readtruth(dir + "/truth.csv");
    } catch (const corpus::badtruth& e) {
      throw failure(e.what());
    }
    for (const receiverspec& receiver : receivers) {
      measured m;
      m.channel = made.channel.name;  // as the corpus records it (--replay, custom)
      m.receiver = receiver.name;
      if (receiver.own()) {
        m.own = measureown(receiver, how, dir, made, truth, bin,
                           a.keep.empty() ? "" : dir + "/decodes-" + receiver.name + ".csv");
        m.sum = m.own->sum;
      } else {
        m.sum = receiver.name == "check" ? checkcorpus(dir, truth, opt, bin)
                                         : decodecorpus(dir, made, a, bin);
      }
      if (const int sig = outfile::stoprequested()) throw interrupted{sig};
      m.minutes = made.minutes;
      m.files = corpus::shardfiles(made).size();
      m.points = m.sum.points.size();
      m.signals = truth.size();
      m.signalslo = made.signalslo;
      m.signalshi = made.signalshi;
      results.push_back(std::move(m));
    }
  }
  const std::size_t nrec = receivers.size();

  std::string csv;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const measured& m = results[i];
    const measured& first = results[i % nrec];  // the first channel's, same receiver
    if (a.json) {
      std::string summary = score::json(m.sum);
      if (!summary.empty() && summary.back() == '\n') summary.pop_back();
      std::printf("{\"channel\": \"%s\", \"summary\": %s, \"receiver\": \"%s\"}\n",
                  m.channel.c_str(), summary.c_str(), m.receiver.c_str());
    } else {
      if (i % nrec == 0) {
        if (i > 0) std::printf("\n");
        std::printf(
            "vesk curve: channel %s, %d-minute periods, %zu files in %zu points, %zu signals\n",
            m.channel.c_str(), m.minutes, m.files, m.points, m.signals);
      }
      const receiverspec& rx = receivers[i % nrec];
      if (rx.own())
        std::printf("%s:\n", describe(rx).c_str());
      else if (nrec > 1)
        std::printf("%s, maxcyc %d:\n", describe(rx).c_str(), opt.maxcyc);
      std::fputs(score::table(m.sum, true).c_str(), stdout);
      if (m.own)
        std::printf("%s took %.2f s for %zu run%s over %zu files\n", m.receiver.c_str(),
                    m.own->seconds, m.own->runs, m.own->runs == 1 ? "" : "s", m.files);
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
    std::string table = score::tablecsv(m.sum, true);
    // One table: the channel as the first column, the receiver as the last.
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
  if (!a.csv.empty()) writeoutput(a.csv, csv);
  if (!a.png.empty()) {
    std::vector<plot::series> curves;
    for (const measured& m : results) {
      plot::series s;
      const std::string name = nrec > 1 ? m.receiver + ", " + m.channel : m.channel;
      char label[200];
      if (m.sum.threshold_db)
        std::snprintf(label, sizeof label, "%s: 50 %% at %.1f dB", name.c_str(),
                      *m.sum.threshold_db);
      else
        std::snprintf(label, sizeof label, "%s", name.c_str());
      s.label = label + fitlabel(m.sum);
      for (const score::pointrow& p : m.sum.points)
        s.points.push_back({p.snr_db, p.signals, p.decoded});
      // A colour for each channel; the blind receiver's curve dashed, and
      // each receiver of the user's own in colours of its own.
      s.colour = static_cast<int>(curves.size() / nrec);
      s.dashed = m.receiver == "decode" && nrec > 1;
      if (m.own) s.colour += static_cast<int>(channels.size() * (1 + curves.size() % nrec));
      curves.push_back(std::move(s));
    }
    const measured& m = results.front();
    std::string who = describe(receivers[0], nrec > 1 || receivers[0].own());
    for (std::size_t r = 1; r < nrec; ++r)
      who += (r + 1 == nrec ? " and " : ", ") + describe(receivers[r], true);
    who[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(who[0])));
    who += ", maxcyc " + std::to_string(opt.maxcyc);
    const std::string title = who + "\n" + counts(m);
    try {
      plot::ratecurves(a.png, a.title.empty() ? title : a.title, curves);
    } catch (const plot::error& e) {
      throw failure(e.what());
    } catch (const plot::stopped& e) {
      throw interrupted{e.signal};
    }
  }
}

}  // namespace

void addcurve(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "curve",
      "Make a sweep (with vesk make's options), measure the ideal or blind receiver or your own, "
      "draw the curve");
  cmd->allow_extras();
  auto a = std::make_shared<curveargs>();
  cmd->add_option("--channel", a->channels,
                  "A channel as vesk make takes it; repeat it for one curve each [awgn]")
      ->type_name("NAME");
  cmd->add_option("--receiver", a->receivers,
                  "check (the ideal receiver) or decode (the blind one); both as check,decode "
                  "or given twice; NAME=COMMAND for one of your own, run by /bin/sh with {files}, "
                  "{dir}, {out} or {file} filled in [check]")
      ->type_name("check|decode|NAME=COMMAND");
  cmd->add_option("--decodes-pattern", a->pattern,
                  "Read own receivers' decodes from their standard output, each whole line "
                  "matched by REGEX (PCRE2) with groups file, message, freq_hz, dt_s")
      ->type_name("REGEX");
  cmd->add_option("--timeout", a->timeout, "Seconds an own receiver's run may take [0: no limit]")
      ->type_name("S");
  cmd->add_option("--jobs", a->jobs, "Runs of an own receiver at once, with {file} [--threads]")
      ->type_name("N");
  cmd->add_option("--png", a->png, "Draw the curves to FILE")->type_name("FILE");
  cmd->add_option("--csv", a->csv, "Write the tables as CSV to FILE")->type_name("FILE");
  cmd->add_flag("--json", a->json, "Print each summary as a JSON object, one a line");
  cmd->add_option("--keep", a->keep, "Make the corpora in DIR/CHANNEL and keep them")
      ->type_name("DIR");
  cmd->add_option("--maxcyc", a->maxcyc, "Decoder's cycle limit per bit, either receiver [1000]")
      ->type_name("N");
  cmd->add_option("--bin", a->bin, "Width of the SNR points, dB [1]")->type_name("DB");
  cmd->add_option("--threads", a->threads, "Threads, making and measuring [every core]")
      ->type_name("N");
  cmd->add_option("--title", a->title, "The plot's title")->type_name("TEXT");
  cmd->footer("Every other option goes to vesk make: --minutes, --snr, --files, --signals, ...");
  cmd->callback([a, cmd] { curve(*a, cmd->remaining()); });
}

}  // namespace vesk::cli
