// vesk make: the command line read into corpus options, one group of options
// at a time, and the options refused beside --replay and --resume.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>

#include "common/numbers.h"
#include "vesk/commands.h"
#include "vesk/making.h"
#include "vesk/options.h"

namespace vesk::cli::making {
namespace {

// The parts are views into `s`, which must outlive them. There is always at least one, so callers
// may read p[0] unchecked: "2:5" gives "2" and "5", "2:" gives "2" and "", and an empty text gives
// one empty part.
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

// --message (repeatable), --messages and --random-messages.
void readmessages(const makeargs& a, const CLI::App& cmd, corpus::options& o) {
  // Each message is cut to its first 22 characters before the check, so the check sees exactly
  // what is kept and a fault past the cut does not matter.
  for (const std::string& m : a.message) {
    const std::string sent = m.substr(0, 22);
    if (const std::string why = corpus::messagefault(sent); !why.empty())
      badvalue("--message", m, why);
    o.messages.push_back(sent);
  }
  if (cmd.count("--messages") > 0) {
    std::string why;
    // The reason for a refusal comes back in `why`, empty when the list is good. The list follows
    // the messages of --message, in its own order.
    const std::vector<std::string> list =
        corpus::readmessages(slurp("--messages", a.messages), why);
    if (!why.empty()) badvalue("--messages", a.messages, why);
    if (list.empty()) badvalue("--messages", a.messages, "holds no message");
    o.messages.insert(o.messages.end(), list.begin(), list.end());
  }
  // Looks at the messages gathered above, so one test covers both sources.
  if (a.randommessages && !o.messages.empty())
    badvalue("--random-messages", "", "goes with neither --message nor --messages");
  // With no message from either source the messages are random, whether or not --random-messages
  // was given.
  o.randommessages = o.messages.empty();
}

// --minutes, --files and --signals.
void readcounts(const makeargs& a, corpus::options& o) {
  // The option's whole value is passed beside the part to read, here the same text; for --signals
  // 2:x the two are "2:x" and "x".
  const std::int64_t minutes = wholeoption("--minutes", a.minutes, a.minutes);
  // The comparison catches numbers that do not fit an int: 4294967298 would be cut to 2 by the
  // cast and pass for a period of 2 minutes.
  if (minutes != static_cast<int>(minutes) || !coding::samplespersymbol(static_cast<int>(minutes)))
    badvalue("--minutes", a.minutes, "must be " + std::string(coding::periodnames));
  o.minutes = static_cast<int>(minutes);
  o.files = wholeoption("--files", a.files, a.files);
  if (o.files < 1) badvalue("--files", a.files, "must be 1 or more");
  const auto p = split(a.signals, ':');
  if (p.size() > 2) badvalue("--signals", a.signals, "must be N or A:B");
  o.signalslo = wholeoption("--signals", a.signals, p[0]);
  // A single number is both ends: "3" means 3 to 3, "2:5" means 2 to 5.
  o.signalshi = p.size() == 2 ? wholeoption("--signals", a.signals, p[1]) : o.signalslo;
}

// --snr (one level or a sweep) or --snr-random.
void readlevels(const makeargs& a, const CLI::App& cmd, corpus::options& o) {
  // With neither option given, all the level fields keep the defaults of corpus::options.
  const bool snr = cmd.count("--snr") > 0, random = cmd.count("--snr-random") > 0;
  if (snr && random) badvalue("--snr-random", a.snrrandom, "goes not with --snr");
  if (random) {
    o.level = corpus::levelmode::random;
    const auto p = split(a.snrrandom, ':');
    if (p.size() != 2) badvalue("--snr-random", a.snrrandom, "must be A:B");
    o.snrlo = realoption("--snr-random", a.snrrandom, p[0]);
    o.snrhi = realoption("--snr-random", a.snrrandom, p[1]);
  } else if (snr) {
    // The number of parts picks the mode: "-28" is one level and leaves o.level alone, "-30:-20:2"
    // is a sweep from -30 to -20 in steps of 2, and two parts are refused for want of a step.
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
}

// --freq, --min-gap, --even, --dt and --drift.
void readplaces(const makeargs& a, const CLI::App& cmd, corpus::options& o) {
  const bool mingap = cmd.count("--min-gap") > 0;
  std::tie(o.freqlo, o.freqhi) = rangeoption("--freq", a.freq);
  if (mingap) o.mingap = realoption("--min-gap", a.mingap, a.mingap);
  // Only a gap from the command line is tested; the default, whatever its sign, passes through.
  if (o.mingap < 0 && mingap) badvalue("--min-gap", a.mingap, "must be 0 or more Hz");
  o.even = a.even;
  std::tie(o.dtlo, o.dthi) = rangeoption("--dt", a.dt);
  std::tie(o.driftlo, o.drifthi) = rangeoption("--drift", a.drift);
}

// --channel, and an own channel by --doppler, --delay and --paths.
void readchannel(const makeargs& a, const CLI::App& cmd, corpus::options& o) {
  auto given = [&](const char* name) { return cmd.count(name) > 0; };
  // The preset is the base, and the options below change it field by field: --channel poor with
  // --doppler alone keeps the preset's number of paths. Any one of the three renames the channel
  // to custom.
  const std::optional<channel::model> m = channel::preset(a.channel);
  if (!m) badvalue("--channel", a.channel, "must be awgn, good, moderate, poor or flutter");
  o.channel = *m;
  if (!given("--doppler") && !given("--delay") && !given("--paths")) return;
  o.channel.name = "custom";
  if (given("--doppler")) o.channel.doppler_hz = realoption("--doppler", a.doppler, a.doppler);
  if (given("--delay")) {
    o.channel.delay_ms = realoption("--delay", a.delay, a.delay);
    // A delay is the lag between two paths, so --delay alone implies a second one. A --paths given
    // decides for itself, below.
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

// --seed, --shard and --format.
void readrun(const makeargs& a, corpus::options& o) {
  // Parsed as unsigned, since seeds use all 64 bits; the upper half of the range would not fit the
  // signed numbers that the other whole options are held in.
  const std::optional<std::uint64_t> s = parsewhole<std::uint64_t>(a.seed);
  if (!s) badvalue("--seed", a.seed, "must be a whole number from 0 to 18446744073709551615");
  o.seed = *s;
  // Both parts must be there: "2/8" sets shardk to 2 and shardn to 8, while "2" alone is refused.
  const auto p = split(a.shard, '/');
  if (p.size() != 2) badvalue("--shard", a.shard, "must be K/N");
  o.shardk = wholeoption("--shard", a.shard, p[0]);
  o.shardn = wholeoption("--shard", a.shard, p[1]);
  const auto f = audio::parseformat(a.format);
  if (!f) badvalue("--format", a.format, "must be wav, raw44 or flac");
  o.format = *f;
}

// The file's layout, its level and the sound card's clock: --rate, --bits,
// --channels, --stereo, --level, --clock-ppm, --sigmf.
void readair(const makeargs& a, const CLI::App& cmd, corpus::options& o) {
  auto given = [&](const char* name) { return cmd.count(name) > 0; };
  const std::int64_t rate = wholeoption("--rate", a.rate, a.rate);
  // As with --minutes, the comparison refuses a number changed by the cast: 4294979296 would
  // otherwise be taken for 12000.
  if (!audio::writablerate(static_cast<int>(rate)) || rate != static_cast<int>(rate))
    badvalue("--rate", a.rate, "must be " + std::string(audio::ratenames));
  o.rate = static_cast<int>(rate);
  const auto d = audio::parsedepth(a.bits);
  if (!d) badvalue("--bits", a.bits, "must be 16, 24, 32 or float");
  o.bits = *d;
  // Compared as text, so "02" is refused although it is the number 2.
  if (a.channels != "1" && a.channels != "2") badvalue("--channels", a.channels, "must be 1 or 2");
  o.channels = a.channels == "2" ? 2 : 1;
  if (a.stereo != "both" && a.stereo != "left")
    badvalue("--stereo", a.stereo, "must be both or left");
  // Only a --stereo actually given clashes with one channel; its default of both is there on every
  // run and must not.
  if (given("--stereo") && o.channels != 2)
    badvalue("--stereo", a.stereo, "goes only with --channels 2");
  o.stereoboth = a.stereo == "both";
  if (given("--level")) o.leveldbfs = realoption("--level", a.level, a.level);
  if (given("--clock-ppm")) {
    // A flag of its own tells a range given as zero from no --clock-ppm at all.
    o.clock = true;
    std::tie(o.clocklo, o.clockhi) = rangeoption("--clock-ppm", a.clockppm);
  }
  o.sigmf = a.sigmf;
}

// The channel beyond the signals: --impulses, --class-a, --blanker,
// --passband, --agc, --carriers, --keyed and --bursts.
void readconditions(const makeargs& a, const CLI::App& cmd, corpus::options& o) {
  // A rate alone keeps the default level_db.
  if (cmd.count("--impulses") > 0) {
    const auto p = split(a.impulses, ':');
    if (p.size() > 2) badvalue("--impulses", a.impulses, "must be RATE or RATE:LEVEL_DB");
    o.impulses.rate = realoption("--impulses", a.impulses, p[0]);
    if (p.size() == 2) o.impulses.level_db = realoption("--impulses", a.impulses, p[1]);
  }
  if (cmd.count("--class-a") > 0) {
    const auto p = split(a.classa, ':');
    if (p.size() != 2) badvalue("--class-a", a.classa, "must be A:GAMMA");
    o.classa = realoption("--class-a", a.classa, p[0]);
    o.classagamma = realoption("--class-a", a.classa, p[1]);
    // Tested here because a zero A would otherwise reach the corpus options as a value the user
    // chose.
    if (o.classa == 0) badvalue("--class-a", a.classa, "A must be above 0");
  }
  o.blanker = a.blanker;
  if (cmd.count("--passband") > 0) {
    std::tie(o.passlo, o.passhi) = rangeoption("--passband", a.passband);
    // With HI at 0 or below, no frequency above 0 Hz could lie in the band, whatever LO is.
    if (o.passhi <= 0) badvalue("--passband", a.passband, "HI must be above 0 Hz");
  }
  if (cmd.count("--agc") > 0) {
    if (a.agc != "fast" && a.agc != "slow") badvalue("--agc", a.agc, "must be fast or slow");
    o.agc = a.agc;
  }
  // Shared by the three kinds of interference, writing straight through its references.
  // "3:500:2500" sets the count to 3 and the range to 500 to 2500; "3" keeps the default range;
  // two parts are refused, as one bound alone says nothing of the other.
  auto count = [&](const char* opt, const std::string& v, std::int64_t& n, double& lo, double& hi) {
    if (cmd.count(opt) == 0) return;
    const auto p = split(v, ':');
    if (p.size() != 1 && p.size() != 3) badvalue(opt, v, "must be N or N:LO:HI");
    n = wholeoption(opt, v, p[0]);
    if (p.size() == 3) {
      lo = realoption(opt, v, p[1]);
      hi = realoption(opt, v, p[2]);
    }
  };
  // A reference, so that what `count` writes lands in `o` itself.
  channel::interference& in = o.interference;
  count("--carriers", a.carriers, in.carriers, in.carrierlo, in.carrierhi);
  count("--keyed", a.keyed, in.keyed, in.keyedlo, in.keyedhi);
  count("--bursts", a.bursts, in.bursts, in.burstlo, in.bursthi);
  if (cmd.count("--noise-file") > 0) {
    if (a.noisefile.empty()) badvalue("--noise-file", a.noisefile, "an empty name");
    // Kept whole, so that --replay from another folder finds it.
    std::error_code ec;
    // The normal form is worked out from the text alone: /a/b/../x.wav becomes /a/x.wav. When no
    // absolute path can be had, the name is kept as given.
    const std::filesystem::path p = std::filesystem::absolute(a.noisefile, ec);
    o.noisefile = ec ? a.noisefile : p.lexically_normal().string();
  }
}

}  // namespace

// Opened as binary, so the bytes come through unchanged. An empty file gives an empty string, left
// for the caller to judge: readmessages refuses an empty list itself. clearfolder reads
// corpus.json through this too.
std::string slurp(const std::string& opt, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) badvalue(opt, path, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The readers fill separate fields of `o`, so none depends on one before it; their order only
// settles which of several bad options is reported first. An option left out keeps its default
// from makeargs or corpus::options.
corpus::options readoptions(const makeargs& a, const CLI::App& cmd) {
  corpus::options o;
  readmessages(a, cmd, o);
  readcounts(a, o);
  readlevels(a, cmd, o);
  readplaces(a, cmd, o);
  readchannel(a, cmd, o);
  readrun(a, o);
  readair(a, cmd, o);
  readconditions(a, cmd, o);
  return o;
}

// Every option that readoptions takes into the corpus must be in this list: a new one left out
// would pass unrefused beside --replay or --resume. They are tested one by one, so that the
// message names the one given.
void refusewith(const CLI::App& cmd, const std::string& with) {
  for (const char* opt : {"--message",  "--messages",   "--random-messages",
                          "--minutes",  "--files",      "--signals",
                          "--snr",      "--snr-random", "--freq",
                          "--min-gap",  "--even",       "--dt",
                          "--drift",    "--channel",    "--doppler",
                          "--delay",    "--paths",      "--seed",
                          "--shard",    "--format",     "--rate",
                          "--bits",     "--channels",   "--stereo",
                          "--level",    "--clock-ppm",  "--sigmf",
                          "--impulses", "--class-a",    "--blanker",
                          "--passband", "--agc",        "--carriers",
                          "--keyed",    "--bursts",     "--noise-file"}) {
    refusegiven(cmd, {opt},
                "cannot be given with " + with +
                    ", which takes every option of the corpus from its corpus.json");
  }
}

}  // namespace vesk::cli::making
