/*
 * Derives from the options how many files a corpus has, which of them a shard makes, and their
 * names, sizes and levels, and checks that the options make sense. levelpoints feeds totalfiles,
 * which in turn feeds shardfiles and shardcount. check calls some of these helpers on options it
 * has not finished judging, so they bound their own loops and sums instead of relying on valid
 * input.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "coding/periods.h"
#include "common/numbers.h"
#include "corpus/corpus.h"
#include "samples/names.h"

namespace vesk::corpus {
namespace {

// Bounds that keep a corpus sensible and its counters in range.
constexpr std::int64_t maxsignals = 10000;  // per file
constexpr std::int64_t maxpoints = 10000;   // level points of a sweep
constexpr double maxlevel = 100;            // dB either way, every level
constexpr double maxdrift = 60;             // Hz per minute
constexpr double mindoppler = 0.001;        // Hz, but for 0 (no fading)
constexpr double maxdoppler = 50;           // Hz
constexpr double maxdelay = 10;             // ms
constexpr double nyquist = 6000;            // Hz

// A value in the shortest form that reads back to it, so that one just past
// a bound is never shown as the bound itself.
std::string num(double v) {
  return shortest(v);
}

std::string pair(double a, double b) {
  return num(a) + ":" + num(b);
}

}  // namespace

// Nine times the symbol rate: at 12000 samples a second, 7200 samples a symbol would give 15 Hz.
// An unknown period divides by zero and comes out infinite, so check refuses such a period before
// it asks for the width.
double signalwidth(int minutes) {
  return 9.0 * coding::samplerate / coding::samplespersymbol(minutes).value_or(0);
}

// A negative gap stands for one signal width, while 0 is a real setting that lets signals overlap.
// check accepts -1 as the one negative value.
double gapinuse(const options& o) {
  return o.mingap < 0 ? signalwidth(o.minutes) : o.mingap;
}

// A fixed level is one point and a random one has none, which totalfiles counts as a single group.
// Sweep points are multiplied out from the start, not summed, so rounding errors do not build up:
// -20:-10:5 gives -20, -15 and -10.
std::vector<double> levelpoints(const options& o) {
  if (o.level == levelmode::fixed) return {o.snr};
  if (o.level == levelmode::random) return {};
  std::vector<double> p;
  for (std::int64_t i = 0;; ++i) {
    const double v = o.snrlo + static_cast<double>(i) * o.snrstep;
    // The thousandth of a step keeps the last point when rounding puts it just above the end. The
    // cap lets 10001 points through, enough for check to see that there are too many, and also
    // ends the loop for a step of 0 or NaN.
    if (v >= o.snrhi + o.snrstep / 1000 || i > maxpoints) break;
    p.push_back(v);
  }
  return p;
}

// Each level point gets its own run of files, so 100 files and 3 points make 300. A product that
// overflows becomes the largest int64, which still compares as too many.
std::int64_t totalfiles(const options& o) {
  const auto groups = static_cast<std::int64_t>(std::max<std::size_t>(levelpoints(o).size(), 1));
  std::int64_t n = 0;
  if (__builtin_mul_overflow(o.files, groups, &n)) return std::numeric_limits<std::int64_t>::max();
  return n;
}

// Deals the files out in turn, by numbers that start at 1: shard 2 of 4 in a corpus of 10 gets 2,
// 6 and 10. Over all K the shards cover every file once.
std::vector<std::int64_t> shardfiles(const options& o) {
  std::vector<std::int64_t> k;
  const std::int64_t n = totalfiles(o);
  if (o.shardk < 1 || o.shardn < 1) return k;
  // f + shardn is formed only when it stays within n, so it cannot overflow.
  for (std::int64_t f = o.shardk; f <= n; f += o.shardn) {
    k.push_back(f);
    if (o.shardn > n - f) break;
  }
  return k;
}

// Must agree with the size of shardfiles without building the list: for shard 2 of 4 and 10 files,
// (10 - 2) / 4 + 1 is 3.
std::int64_t shardcount(const options& o) {
  const std::int64_t n = totalfiles(o);
  if (o.shardk < 1 || o.shardn < 1 || o.shardk > n) return 0;
  return (n - o.shardk) / o.shardn + 1;
}

// True as soon as one option departs from plain 16-bit mono at the coding rate. plannedrow then
// also fills in the rate and clock fields and gives frequencies and times as the receiver's clock
// shows them.
bool air(const options& o) {
  return o.rate != coding::samplerate || o.bits != audio::depth::pcm16 || o.channels != 1 ||
         o.format == audio::format::flac || o.leveldbfs || o.clock;
}

audio::layout layoutof(const options& o) {
  return {o.format, o.rate, o.bits, o.channels, o.stereoboth};
}

// Swaps the last four characters, so it relies on corpusname ending in a dot and three letters.
std::string samplename(const options& o, std::int64_t k) {
  std::string n = samples::corpusname(k, o.minutes);
  if (o.format == audio::format::flac) n.replace(n.size() - 4, 4, ".flac");
  return n;
}

// Multiplying before dividing keeps the ratio of the rates exact: 720000 samples at 12000 Hz
// become 2646000 at 44100 Hz, where dividing the rates first would cut 3.675 down to 3.
std::optional<std::uint64_t> samplebytes(const options& o) {
  return audio::filebytes(layoutof(o),
                          coding::samplesperfile(o.minutes) * o.rate / coding::samplerate);
}

// Returns the first fault found, or nothing when the options hold together. The order matters: the
// period comes first because the file limit and signal width depend on it, and each range is
// checked before later tests calculate with it.
std::optional<problem> check(const options& o) {
  auto finite = [](double v) { return std::isfinite(v); };
  auto level = [](double v) { return std::isfinite(v) && std::fabs(v) <= maxlevel; };
  if (!coding::samplespersymbol(o.minutes))
    return problem{"--minutes", std::to_string(o.minutes),
                   "must be " + std::string(coding::periodnames)};
  const std::int64_t most = maxfiles(o.minutes);
  if (o.files < 1 || o.files > most)
    return problem{"--files", std::to_string(o.files),
                   "must be 1 to " + std::to_string(most) + " (the files a corpus of " +
                       std::to_string(o.minutes) + "-minute periods can name)"};
  const std::string sig = std::to_string(o.signalslo) + ":" + std::to_string(o.signalshi);
  if (o.signalslo < 0 || o.signalshi < o.signalslo || o.signalshi > maxsignals)
    return problem{"--signals", sig, "must be a count (or A:B with A <= B) from 0 to 10000"};
  switch (o.level) {
    case levelmode::fixed:
      if (!level(o.snr)) return problem{"--snr", num(o.snr), "must be -100 to 100 dB"};
      break;
    case levelmode::sweep: {
      const std::string v = num(o.snrlo) + ":" + num(o.snrhi) + ":" + num(o.snrstep);
      if (!level(o.snrlo) || !level(o.snrhi) || o.snrhi < o.snrlo)
        return problem{"--snr", v, "a sweep A:B:STEP needs -100 <= A <= B <= 100 dB"};
      if (!finite(o.snrstep) || o.snrstep <= 0)
        return problem{"--snr", v, "a sweep A:B:STEP needs a STEP above 0"};
      // Counted as the points are made (levelpoints stops one past the most).
      if (levelpoints(o).size() > static_cast<std::size_t>(maxpoints))
        return problem{"--snr", v, "more than 10000 points"};
      break;
    }
    case levelmode::random:
      if (!level(o.snrlo) || !level(o.snrhi) || o.snrhi < o.snrlo)
        return problem{"--snr-random", pair(o.snrlo, o.snrhi), "needs -100 <= A <= B <= 100 dB"};
      break;
  }
  // files is at most `most` and a sweep has at most 10000 points, so the
  // product is far inside the range of int64.
  const std::int64_t n = totalfiles(o);
  if (n > most)
    return problem{"--files", std::to_string(o.files),
                   "too many files: " + std::to_string(n) + " in all (" +
                       std::to_string(levelpoints(o).size()) + " level points), more than the " +
                       std::to_string(most) + " a corpus of " + std::to_string(o.minutes) +
                       "-minute periods can name"};
  const double width = signalwidth(o.minutes);
  if (!finite(o.freqlo) || !finite(o.freqhi) || o.freqlo < 0 || o.freqhi < o.freqlo ||
      o.freqhi + width > nyquist)
    return problem{"--freq", pair(o.freqlo, o.freqhi),
                   "needs 0 <= LO <= HI and the signal (" + num(width) + " Hz wide) below 6000 Hz"};
  if (!finite(o.mingap) || (o.mingap < 0 && o.mingap != -1))
    return problem{"--min-gap", num(o.mingap), "must be 0 or more Hz"};
  const double gap = gapinuse(o);
  // n signals need n - 1 gaps, so 5 signals 50 Hz apart need a band of 200 Hz. The tiny factor
  // lets through a band that fits exactly but for rounding. Where signals may number more than
  // one, the planner counts on this room.
  if (o.signalshi > 1 && gap > 0 &&
      static_cast<double>(o.signalshi - 1) * gap > (o.freqhi - o.freqlo) * (1 + 1e-12))
    return problem{"--freq", pair(o.freqlo, o.freqhi),
                   std::to_string(o.signalshi) + " signals " + num(gap) +
                       " Hz apart (--min-gap) do not fit; widen the band, lower --min-gap "
                       "or make fewer --signals"};
  // For one-minute periods this allows starts from -54 to 54 s.
  const double period = 60.0 * o.minutes - 6;
  if (!finite(o.dtlo) || !finite(o.dthi) || o.dthi < o.dtlo || o.dtlo < -period || o.dthi > period)
    return problem{"--dt", pair(o.dtlo, o.dthi),
                   "needs LO <= HI, each within the period's length (" + num(period) + " s)"};
  if (!finite(o.driftlo) || !finite(o.drifthi) || o.drifthi < o.driftlo ||
      std::fabs(o.driftlo) > maxdrift || std::fabs(o.drifthi) > maxdrift)
    return problem{"--drift", pair(o.driftlo, o.drifthi),
                   "needs LO <= HI, each within -60..60 Hz per minute"};
  // A spread below the floor fades over more than a quarter of an hour.
  const double doppler = o.channel.doppler_hz;
  if (!finite(doppler) || (doppler != 0 && doppler < mindoppler) || doppler > maxdoppler)
    return problem{"--doppler", num(doppler), "must be 0 (no fading) or 0.001 to 50 Hz"};
  if (!finite(o.channel.delay_ms) || o.channel.delay_ms < 0 || o.channel.delay_ms > maxdelay)
    return problem{"--delay", num(o.channel.delay_ms), "must be 0 to 10 ms"};
  if (o.channel.paths != 1 && o.channel.paths != 2)
    return problem{"--paths", std::to_string(o.channel.paths), "must be 1 or 2"};
  if (o.channel.paths == 1 && o.channel.delay_ms != 0)
    return problem{"--delay", num(o.channel.delay_ms),
                   "goes not with one path (--paths 1): only a second path is delayed"};
  // A second path of no delay would be the first path again, and without
  // fading would add to it in phase, 3 dB above the level set.
  if (o.channel.paths == 2 && o.channel.delay_ms == 0)
    return problem{"--paths", "2",
                   "a second path needs a --delay of at least 1/24 ms (half a sample at 12000 "
                   "Hz); --paths 1 makes one path"};
  if (o.channel.paths == 2 && channel::delaysamples(o.channel) < 1)
    return problem{"--delay", num(o.channel.delay_ms),
                   "two paths need a delay of at least 1/24 ms (half a sample at 12000 Hz); "
                   "--paths 1 makes one path"};
  // The name the truth gives the channel: one of the set with the set's
  // values, or custom.
  if (o.channel.name != "custom") {
    // The values are compared exactly, so a preset with even one setting changed has to be named
    // custom; otherwise the truth file would name a channel that was not used.
    const std::optional<channel::model> set = channel::preset(o.channel.name);
    if (!set)
      return problem{"--channel", o.channel.name,
                     "must be awgn, good, moderate, poor, flutter or custom"};
    if (set->doppler_hz != doppler || set->delay_ms != o.channel.delay_ms ||
        set->paths != o.channel.paths)
      return problem{"--channel", o.channel.name,
                     "is " + num(set->doppler_hz) + " Hz, " + num(set->delay_ms) + " ms and " +
                         std::to_string(set->paths) +
                         " path(s); a channel of other values is named custom"};
  }
  // N is held to the most files a corpus can name, not to the files this one has. Shard 4 of 4 in
  // a corpus of 3 files therefore passes and is simply empty.
  if (o.shardn < 1 || o.shardk < 1 || o.shardk > o.shardn || o.shardn > most)
    return problem{"--shard", std::to_string(o.shardk) + "/" + std::to_string(o.shardn),
                   "must be K/N with 1 <= K <= N <= " + std::to_string(most)};
  if (o.messages.empty() && !o.randommessages && o.signalshi > 0)
    return problem{"--messages", "", "no messages to send"};
  // The fault text has the form "option: reason". The part before the colon picks the value to
  // show, with the format for an option not listed, and the + 2 skips the colon and its space.
  if (const std::string why = audio::layoutfault(layoutof(o)); !why.empty()) {
    const std::size_t colon = why.find(':');
    const std::string opt = why.substr(0, colon);
    const std::string value = opt == "--rate"       ? std::to_string(o.rate)
                              : opt == "--channels" ? std::to_string(o.channels)
                              : opt == "--bits"     ? std::string(audio::depthname(o.bits))
                                                    : std::string(audio::formatname(o.format));
    return problem{opt, value, why.substr(colon + 2)};
  }
  // The band within the pass band of the resampler at the file's rate.
  if (o.rate != coding::samplerate && o.freqhi + signalwidth(o.minutes) > 0.45 * o.rate)
    return problem{"--freq", pair(o.freqlo, o.freqhi),
                   "the signals must lie below 45 % of --rate " + std::to_string(o.rate) + " Hz (" +
                       num(0.45 * o.rate) + " Hz)"};
  // The range is tested in the positive and then negated, here and in the checks below, because a
  // NaN fails every comparison and is thus refused.
  if (o.leveldbfs && !(*o.leveldbfs >= -150 && *o.leveldbfs <= 0))
    return problem{"--level", num(*o.leveldbfs), "must be -150 to 0 dBFS"};
  if (const std::string why = sigmffault(o); !why.empty()) return problem{"--sigmf", "", why};
  if (o.clock && !(o.clocklo >= -1000 && o.clocklo <= o.clockhi && o.clockhi <= 1000))
    return problem{"--clock-ppm", pair(o.clocklo, o.clockhi), "needs -1000 <= A <= B <= 1000 ppm"};
  const channel::impulselaw& im = o.impulses;
  if (!(im.rate >= 0 && im.rate <= 1000) || !(im.level_db >= -40 && im.level_db <= 100))
    return problem{"--impulses", num(im.rate) + ":" + num(im.level_db),
                   "must be RATE:LEVEL_DB with a rate from 0 to 1000 per second and a level "
                   "from -40 to 100 dB"};
  // An A of 0 leaves this noise out, and GAMMA is then not looked at.
  if (o.classa != 0 &&
      !(o.classa >= 1e-4 && o.classa <= 10 && o.classagamma >= 1e-6 && o.classagamma <= 100))
    return problem{"--class-a", num(o.classa) + ":" + num(o.classagamma),
                   "must be A:GAMMA with A from 0.0001 to 10 and GAMMA from 0.000001 to 100"};
  // Both edges at 0 mean that no pass band was asked for. The 200 Hz minimum also refuses edges
  // given the wrong way round.
  if ((o.passlo != 0 || o.passhi != 0) &&
      !(o.passlo >= 0 && o.passhi <= 5900 && o.passhi - o.passlo >= 200))
    return problem{"--passband", num(o.passlo) + ":" + num(o.passhi),
                   "must be LO:HI with 0 <= LO, HI <= 5900 Hz and HI - LO at least 200 Hz"};
  if (!o.agc.empty() && o.agc != "fast" && o.agc != "slow")
    return problem{"--agc", o.agc, "must be fast or slow"};
  // The three kinds share one set of bounds. Their levels are checked even when the count is 0.
  const channel::interference& in = o.interference;
  for (const auto& [opt, count, lo, hi] :
       {std::tuple{"--carriers", in.carriers, in.carrierlo, in.carrierhi},
        std::tuple{"--keyed", in.keyed, in.keyedlo, in.keyedhi},
        std::tuple{"--bursts", in.bursts, in.burstlo, in.bursthi}})
    if (count < 0 || count > 100 || !(lo <= hi) || !(lo >= -60) || !(hi <= 60))
      return problem{opt, std::to_string(count) + ":" + num(lo) + ":" + num(hi),
                     "must be N[:LO:HI], a count from 0 to 100 and levels from -60 to 60 dB "
                     "with LO <= HI"};
  return std::nullopt;
}

}  // namespace vesk::corpus
