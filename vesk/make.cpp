// vesk make: a corpus of sample files with the conditions real signals meet,
// and the truth of every signal in truth.csv.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/workpool.h"
#include "corpus/corpus.h"
#include "message/message.h"
#include "outfile/outfile.h"
#include "vesk/commands.h"
#include "vesk/options.h"
#include "vesk/progress.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

// The command line as given, before it is read into corpus options.
struct makeargs {
  std::vector<std::string> message;
  std::string messages;
  bool randommessages = false;
  std::string minutes = "2", files = "1", signals = "1";
  std::string snr, snrrandom;
  std::string freq = "1200:1600", mingap;
  bool even = false;
  std::string dt = "1", drift = "0";
  std::string channel = "awgn", doppler, delay, paths;
  std::string seed = "1", shard = "1/1", format = "wav";
  std::string out, threads, replay;
  bool force = false;
};

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    parts.push_back(
        s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// "X" or "LO:HI".
std::pair<double, double> realrange(const std::string& opt, const std::string& v) {
  const auto p = split(v, ':');
  if (p.size() == 1) {
    const double x = realoption(opt, v, p[0]);
    return {x, x};
  }
  if (p.size() != 2) badvalue(opt, v, "must be a number or LO:HI");
  const double lo = realoption(opt, v, p[0]), hi = realoption(opt, v, p[1]);
  if (hi < lo) badvalue(opt, v, "LO is above HI");
  return {lo, hi};
}

std::string slurp(const std::string& opt, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) badvalue(opt, path, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

corpus::options readoptions(const makeargs& a, const CLI::App& cmd) {
  corpus::options o;
  auto given = [&](const char* name) { return cmd.count(name) > 0; };
  for (const std::string& m : a.message) {
    if (m.find_first_not_of(' ') == std::string::npos) badvalue("--message", m, "an empty message");
    for (unsigned char c : m)
      if (c < 32 || c == 127) badvalue("--message", m, "holds a control character");
    o.messages.push_back(m.substr(0, 22));
  }
  if (given("--messages")) {
    std::string why;
    const std::vector<std::string> list =
        corpus::readmessages(slurp("--messages", a.messages), why);
    if (!why.empty()) badvalue("--messages", a.messages, why);
    if (list.empty()) badvalue("--messages", a.messages, "holds no message");
    o.messages.insert(o.messages.end(), list.begin(), list.end());
  }
  if (a.randommessages && !o.messages.empty())
    badvalue("--random-messages", "", "goes with neither --message nor --messages");
  o.randommessages = o.messages.empty();

  const std::int64_t minutes = wholeoption("--minutes", a.minutes, a.minutes);
  if (corpus::samplespersymbol(static_cast<int>(minutes)) == 0 ||
      minutes != static_cast<int>(minutes))
    badvalue("--minutes", a.minutes, "must be 1, 2, 5, 10 or 30");
  o.minutes = static_cast<int>(minutes);
  o.files = wholeoption("--files", a.files, a.files);
  if (o.files < 1) badvalue("--files", a.files, "must be 1 or more");
  {
    const auto p = split(a.signals, ':');
    if (p.size() > 2) badvalue("--signals", a.signals, "must be N or A:B");
    o.signalslo = wholeoption("--signals", a.signals, p[0]);
    o.signalshi = p.size() == 2 ? wholeoption("--signals", a.signals, p[1]) : o.signalslo;
  }
  if (given("--snr") && given("--snr-random"))
    badvalue("--snr-random", a.snrrandom, "goes not with --snr");
  if (given("--snr-random")) {
    o.level = corpus::levelmode::random;
    const auto p = split(a.snrrandom, ':');
    if (p.size() != 2) badvalue("--snr-random", a.snrrandom, "must be A:B");
    o.snrlo = realoption("--snr-random", a.snrrandom, p[0]);
    o.snrhi = realoption("--snr-random", a.snrrandom, p[1]);
  } else if (given("--snr")) {
    const auto p = split(a.snr, ':');
    if (p.size() == 1) {
      o.snr = realoption("--snr", a.snr, p[0]);
    } else if (p.size() == 3) {
      o.level = corpus::levelmode::sweep;
      o.snrlo = realoption("--snr", a.snr, p[0]);
      o.snrhi = realoption("--snr", a.snr, p[1]);
      o.snrstep = realoption("--snr", a.snr, p[2]);
    } else {
      badvalue("--snr", a.snr, "must be X or A:B:STEP");
    }
  }
  std::tie(o.freqlo, o.freqhi) = realrange("--freq", a.freq);
  if (given("--min-gap")) o.mingap = realoption("--min-gap", a.mingap, a.mingap);
  if (o.mingap < 0 && given("--min-gap")) badvalue("--min-gap", a.mingap, "must be 0 or more Hz");
  o.even = a.even;
  std::tie(o.dtlo, o.dthi) = realrange("--dt", a.dt);
  std::tie(o.driftlo, o.drifthi) = realrange("--drift", a.drift);

  const std::optional<channel::model> m = channel::preset(a.channel);
  if (!m) badvalue("--channel", a.channel, "must be awgn, good, moderate, poor or flutter");
  o.channel = *m;
  if (given("--doppler") || given("--delay") || given("--paths")) {
    o.channel.name = "custom";
    if (given("--doppler")) o.channel.doppler_hz = realoption("--doppler", a.doppler, a.doppler);
    if (given("--delay")) {
      o.channel.delay_ms = realoption("--delay", a.delay, a.delay);
      if (!given("--paths")) o.channel.paths = 2;
    }
    if (given("--paths")) {
      const std::int64_t p = wholeoption("--paths", a.paths, a.paths);
      if (p != 1 && p != 2) badvalue("--paths", a.paths, "must be 1 or 2");
      o.channel.paths = static_cast<int>(p);
    }
    // One path has no delay; a --delay given with it is refused by the check.
    if (o.channel.paths == 1 && !given("--delay")) o.channel.delay_ms = 0;
  }
  {
    std::uint64_t s = 0;
    const auto r = std::from_chars(a.seed.data(), a.seed.data() + a.seed.size(), s);
    if (a.seed.empty() || r.ec != std::errc() || r.ptr != a.seed.data() + a.seed.size())
      badvalue("--seed", a.seed, "must be a whole number from 0 to 18446744073709551615");
    o.seed = s;
  }
  {
    const auto p = split(a.shard, '/');
    if (p.size() != 2) badvalue("--shard", a.shard, "must be K/N");
    o.shardk = wholeoption("--shard", a.shard, p[0]);
    o.shardn = wholeoption("--shard", a.shard, p[1]);
  }
  const auto f = audio::parseformat(a.format);
  if (!f) badvalue("--format", a.format, "must be wav or raw44");
  o.format = *f;
  return o;
}

int threadsfor(const makeargs& a, std::int64_t nfiles) {
  const std::int64_t n = threadoption(a.threads);
  return static_cast<int>(std::max<std::int64_t>(1, std::min(n, nfiles)));
}

// Whether `name` is one of a corpus's own files (or their temporary files).
bool corpusfile(std::string name) {
  if (!name.empty() && name[0] == '.') {  // a temporary name: .NAME.XXXXXX
    name.erase(0, 1);
    if (name.size() < 8 || name[name.size() - 7] != '.') return false;
    name.resize(name.size() - 7);
  }
  return name == "truth.csv" || name == "corpus.json" || corpus::filenumber(name, 1).has_value();
}

struct worker_state {
  bool failed = false;
  std::string error;
};

void make(const makeargs& a, const CLI::App& cmd) {
  corpus::options o;
  if (!a.replay.empty()) {
    for (const char* opt : {"--message", "--messages",   "--random-messages",
                            "--minutes", "--files",      "--signals",
                            "--snr",     "--snr-random", "--freq",
                            "--min-gap", "--even",       "--dt",
                            "--drift",   "--channel",    "--doppler",
                            "--delay",   "--paths",      "--seed",
                            "--shard",   "--format"})
      if (cmd.count(opt) > 0) badvalue(opt, "", "goes not with --replay: the corpus's own is used");
    try {
      o = corpus::readcorpusjson(slurp("--replay", a.replay), a.replay);
    } catch (const corpus::badtruth& e) {
      badvalue("--replay", a.replay, e.what());
    }
  } else {
    o = readoptions(a, cmd);
  }
  if (const auto p = corpus::check(o)) badvalue(p->option, p->value, p->why);

  std::unique_ptr<corpus::planner> plan;
  try {
    plan = std::make_unique<corpus::planner>(o);
  } catch (const message::invalid_character& e) {
    badvalue("--message", "", "cannot be coded: " + e.line());
  }
  const std::vector<std::int64_t> files = corpus::shardfiles(o);
  const int nthreads = threadsfor(a, static_cast<std::int64_t>(files.size()));

  // The folder: refused when it holds files, unless --force.
  const fs::path out(a.out);
  std::error_code ec;
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec)) badvalue("--out", a.out, "exists and is not a folder");
    const bool empty = fs::is_empty(out, ec);
    if (!empty && !a.force)
      badvalue("--out", a.out, "already holds files; --force makes the corpus there anyway");
  }
  outfile::installstop();
  fs::create_directories(out, ec);
  if (ec) throw failure("cannot create the folder " + a.out + ": " + ec.message());
  if (a.force)
    for (const auto& e : fs::directory_iterator(out, ec))
      if (e.is_regular_file() && corpusfile(e.path().filename().string())) fs::remove(e.path(), ec);

  std::vector<std::vector<corpus::truthrow>> rows(files.size());
  std::vector<char> complete(files.size(), 0);
  worker_state st;
  std::vector<corpus::workspace> spaces(static_cast<std::size_t>(nthreads));
  auto work = [&](std::int64_t i, int t) {
    corpus::workspace& ws = spaces[static_cast<std::size_t>(t)];
    const corpus::fileplan p = plan->plan(files[i]);
    std::vector<corpus::truthrow> r = corpus::makefile(o, p, ws);
    if (outfile::stoprequested()) return;
    audio::writefile((out / p.name).string(), ws.iwave, o.format);
    rows[i] = std::move(r);
    complete[i] = 1;
  };
  {
    progress bar(static_cast<std::int64_t>(files.size()), "files", "vesk make");
    workpool::hooks h;
    h.stop = [] { return outfile::stoprequested() != 0; };
    h.done = [&](std::int64_t done) { bar.update(done); };
    try {
      workpool::run(static_cast<std::int64_t>(files.size()), nthreads, work, h);
    } catch (...) {
      st.error = workpool::describe(std::current_exception());
      st.failed = true;
    }
  }

  // The truth lists exactly the files that are complete, in file order.
  std::string truth = corpus::truthheader();
  std::int64_t nsignals = 0, nfiles = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!complete[i]) continue;
    ++nfiles;
    for (const corpus::truthrow& r : rows[i]) {
      truth += corpus::truthline(r);
      ++nsignals;
    }
  }
  try {
    outfile::writewhole((out / "truth.csv").string(), truth);
    outfile::writewhole((out / "corpus.json").string(),
                        corpus::corpusjson(o, version(), nfiles, nsignals));
  } catch (const outfile::error& e) {
    if (!st.failed) st.error = e.what();
    st.failed = true;
  }
  if (const int sig = outfile::stoprequested()) throw interrupted{sig};
  if (st.failed) throw failure(st.error);
}

}  // namespace

void addmake(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "make", "Make a corpus of sample files with channel conditions, and its truth.csv");
  auto a = std::make_shared<makeargs>();
  // An option given twice takes its last value, as GNU tools do.
  cmd->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cmd->add_option("--out", a->out, "Folder to make the corpus in (created)")
      ->required()
      ->type_name("DIR");
  cmd->add_option("--message", a->message, "A message to send (repeatable); used in turn")
      ->type_name("TEXT")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--messages", a->messages, "A message list, one a line ('#' lines skipped)")
      ->type_name("FILE");
  cmd->add_flag("--random-messages", a->randommessages,
                "Realistic random traffic from the seed (the default)");
  cmd->add_option("--minutes", a->minutes, "Period: 1, 2, 5, 10 or 30 [2]")->type_name("M");
  cmd->add_option("--files", a->files, "Files (per SNR point of a sweep) [1]")->type_name("N");
  cmd->add_option("--signals", a->signals, "Signals per file, N or a random A:B [1]")
      ->type_name("N|A:B");
  cmd->add_option("--snr", a->snr, "Level in dB, or a sweep A:B:STEP [-20]")
      ->type_name("X|A:B:STEP");
  cmd->add_option("--snr-random", a->snrrandom, "Level uniform in A..B dB, per signal")
      ->type_name("A:B");
  cmd->add_option("--freq", a->freq, "Band for tone 0, Hz [1200:1600]")->type_name("LO:HI");
  cmd->add_option("--min-gap", a->mingap, "Least spacing of signals, Hz [the signal's width]")
      ->type_name("HZ");
  cmd->add_flag("--even", a->even, "Spread the signals evenly over the band");
  cmd->add_option("--dt", a->dt, "Start, s from the period's start [1]")->type_name("LO:HI");
  cmd->add_option("--drift", a->drift, "Linear drift, Hz per minute [0]")->type_name("LO:HI");
  cmd->add_option("--channel", a->channel, "awgn, good, moderate, poor or flutter [awgn]")
      ->type_name("NAME");
  cmd->add_option("--doppler", a->doppler, "Own channel: Doppler spread (2 sigma), Hz")
      ->type_name("HZ");
  cmd->add_option("--delay", a->delay, "Own channel: second path's delay, ms")->type_name("MS");
  cmd->add_option("--paths", a->paths, "Own channel: 1 or 2 paths")->type_name("N");
  cmd->add_option("--seed", a->seed, "Seed of every random choice and the noise [1]")
      ->type_name("S");
  cmd->add_option("--shard", a->shard, "Make files K, K+N, K+2N, ... only [1/1]")->type_name("K/N");
  cmd->add_option("--format", a->format, "wav or raw44 (vesksim's layout) [wav]")->type_name("FMT");
  cmd->add_flag("--force", a->force, "Make the corpus in a folder that holds files");
  cmd->add_option("--threads", a->threads, "Threads [every core]")->type_name("N");
  cmd->add_option("--replay", a->replay, "Remake the corpus a corpus.json records")
      ->type_name("FILE");
  cmd->callback([a, cmd] { make(*a, *cmd); });
}

}  // namespace vesk::cli
