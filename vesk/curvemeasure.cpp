// vesk curve's corpora made and measured: vesk make for each channel, then
// the ideal receiver of vesk check, the blind one of vesk decode or one of
// the user's own over it, each scored as vesk score scores it.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/audio.h"
#include "common/numbers.h"
#include "outfile/outfile.h"
#include "search/search.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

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

// vesk make with `args` into `out`.
void makecorpus(const curvesetup& s, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> line = {"make", "--out", out};
  if (!s.threads.empty()) line.insert(line.end(), {"--threads", s.threads});
  line.insert(line.end(), args.begin(), args.end());
  runcommand(addmake, line);
}

// The options the corpus in `dir` was made with, from its corpus.json.
corpus::options madewith(const std::string& dir) {
  const std::string path = dir + "/corpus.json";
  const std::string text = readwhole(path);
  try {
    return corpus::readcorpusjson(text, path);
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
}

// The ideal receiver's wrong decodes count as its decodes that match no
// signal. `given` gets the outcomes the summary counts.
scoring checkcorpus(const std::string& dir, std::span<const corpus::truthrow> truth,
                    const check::options& opt, double bin, score::outcomes& given) {
  const std::vector<check::signal> signals = check::fromtruth(truth);
  std::vector<check::result> results;
  try {
    check::options o = opt;
    o.others = check::otherbands(dir);
    results = check::checkall(signals, dir, o);
  } catch (const audio::error& e) {
    throw failure(e.what());
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  score::tally t(bin);
  scoring sc;
  sc.truth.assign(truth.begin(), truth.end());
  sc.matched.hits.assign(signals.size(), 0);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const bool ok = results[i].what == check::outcome::ok;
    t.signal(signals[i].snr_db, ok, results[i].measured_snr_db);
    given.signals.push_back({signals[i].snr_db, ok, results[i].measured_snr_db});
    sc.matched.hits[i] = ok;
    if (results[i].what == check::outcome::wrong) {
      t.falsedecode(signals[i].snr_db);
      given.falses.push_back(signals[i].snr_db);
      sc.matched.falses.push_back(static_cast<std::int64_t>(sc.decodes.size()));
      sc.decodes.push_back({signals[i].file, signals[i].freq_hz, signals[i].dt_s,
                            std::string(results[i].decoded.trimmed()), 0});
    }
  }
  sc.sum = t.finish();
  return sc;
}

// vesk decode over the corpus in `dir`, its decodes in dir/decodes.csv,
// scored as vesk score scores them. It searches vesk decode's default
// ranges, widened to take in the corpus's band, starts and drifts.
scoring decodecorpus(const curvesetup& s, const std::string& dir, const corpus::options& made,
                     score::outcomes& given) {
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
                                   "--maxcyc", s.maxcyc};
  if (!s.threads.empty()) args.insert(args.end(), {"--threads", s.threads});
  runcommand(adddecode, args);
  scoring sc = scorelist(dir + "/truth.csv", dir + "/decodes.csv", score::tolerance{}, s.bin);
  given = score::outcomesof(sc.truth, sc.decodes, sc.matched, s.bin);
  return sc;
}

}  // namespace

std::string readwhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw failure(path + ": cannot open: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw failure(path + ": cannot read: " + std::strerror(errno));
  return text.str();
}

corpusfolder::corpusfolder(const std::string& keep) : keep_(!keep.empty()) {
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

corpusfolder::~corpusfolder() {
  std::error_code ec;
  if (!keep_) fs::remove_all(path_, ec);
}

std::vector<std::string> channelargs(const curvesetup& s, const std::string& channel) {
  std::vector<std::string> args;
  if (!channel.empty()) args = {"--channel", channel};
  args.insert(args.end(), s.forwarded.begin(), s.forwarded.end());
  return args;
}

madecorpus makechannel(const curvesetup& s, const std::string& folder, const std::string& channel,
                       const std::vector<std::string>& args) {
  madecorpus c;
  c.dir = folder + "/" + (channel.empty() ? "awgn" : channel);
  makecorpus(s, args, c.dir);
  c.made = madewith(c.dir);
  // With no --channel, the one corpus's folder is named by the channel it
  // records (a replayed corpus's, or custom).
  if (channel.empty() && c.made.channel.name != "awgn") {
    const std::string named = folder + "/" + c.made.channel.name;
    std::error_code ec;
    fs::rename(c.dir, named, ec);
    if (ec) throw failure("cannot rename " + c.dir + " to " + named + ": " + ec.message());
    c.dir = named;
  }
  try {
    c.truth = corpus::readtruth(c.dir + "/truth.csv");
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  return c;
}

measured measurecorpus(const curvesetup& s, const madecorpus& c, const receiverspec& receiver,
                       bool keep) {
  measured m;
  m.channel = c.made.channel.name;  // as the corpus records it (--replay, custom)
  m.receiver = receiver.name;
  m.dir = c.dir;
  if (receiver.own()) {
    m.own = measureown(receiver, s.how, c.dir, c.made, c.truth, s.bin,
                       keep ? c.dir + "/decodes-" + receiver.name + ".csv" : "");
    m.scored = {c.truth, m.own->decodes, m.own->matched, m.own->sum};
    m.given = m.own->given;
  } else {
    m.scored = receiver.name == "check" ? checkcorpus(c.dir, c.truth, s.opt, s.bin, m.given)
                                        : decodecorpus(s, c.dir, c.made, m.given);
  }
  m.sum = score::summarize(m.given, s.bin);
  if (const int sig = signals::stoprequested()) throw interrupted{sig};
  m.minutes = c.made.minutes;
  m.files = corpus::shardfiles(c.made).size();
  m.points = m.sum.points.size();
  m.signals = c.truth.size();
  m.signalslo = c.made.signalslo;
  m.signalshi = c.made.signalshi;
  return m;
}

}  // namespace vesk::cli
