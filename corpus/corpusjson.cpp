/*
 * Turns the options of a corpus into JSON text and such text back into options. The writer stores
 * some options always and others only when they are in use; the reader leaves the default of an
 * absent optional key and throws badtruth for an absent required one. Reading goes from the whole
 * to the parts and back: the document's shape, unknown keys, each value's type and range, then
 * check() on the finished options. The key table, the writer and the reader have to change
 * together, since a key that is written but not in the table makes the text unreadable here.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

using json = nlohmann::ordered_json;

// These names are the ones readcorpusjson compares the "level" text with, so a change here needs
// the same change there.
std::string_view levelname(levelmode m) {
  switch (m) {
    case levelmode::fixed:
      return "fixed";
    case levelmode::sweep:
      return "sweep";
    case levelmode::random:
      return "random";
  }
  return "fixed";
}

// The reading side: corpus.json is read with the checks the command line
// makes, so that a replay makes only what vesk make could have made.
class reader {
 public:
  reader(const json& options, const std::string& name) : o_(options), name_(name) {}

  // "NAME: options.KEY VALUE: WHY", the value as JSON (cut when long).
  [[noreturn]] void bad(const std::string& key, const json& v, const std::string& why) const {
    // The dump escapes everything outside ASCII and replaces invalid UTF-8 instead of throwing, so
    // the cut below cannot split a multibyte character. A long value keeps 56 characters, and "
    // ..." brings it to 60.
    std::string shown = v.dump(-1, ' ', true, json::error_handler_t::replace);
    if (shown.size() > 60) shown = shown.substr(0, 56) + " ...";
    throw badtruth(name_ + ": options." + key + " " + shown + ": " + why);
  }
  const json& at(const std::string& key) const {
    const auto it = o_.find(key);
    if (it == o_.end()) throw badtruth(name_ + ": options." + key + " is missing");
    return *it;
  }
  // A list of exactly n elements.
  const json& list(const std::string& key, std::size_t n) const {
    // Only the length is tested here. The elements get their type check from real() or whole(),
    // which the indexed overloads call with the list's key, so an error names the list and shows
    // the single element.
    const json& v = at(key);
    if (!v.is_array() || v.size() != n)
      bad(key, v, "must be a list of " + std::to_string(n) + " numbers");
    return v;
  }
  double real(const std::string& key, const json& v) const {
    if (!v.is_number()) bad(key, v, "not a number");
    const double x = v.get<double>();
    if (!std::isfinite(x)) bad(key, v, "not a finite number");
    return x;
  }
  double real(const std::string& key) const { return real(key, at(key)); }
  double real(const std::string& key, std::size_t i, std::size_t n) const {
    return real(key, list(key, n)[i]);
  }
  // A whole number written as one (not 2.0, not 1e3), from lo to hi.
  std::int64_t whole(const std::string& key, const json& v, std::int64_t lo = 1,
                     std::int64_t hi = std::numeric_limits<std::int64_t>::max()) const {
    // The library counts both signed and unsigned integers as integers, while 2.0 and 1e3 are
    // parsed as floating point and refused.
    if (!v.is_number_integer()) bad(key, v, "not a whole number");
    // With the default upper bound the message says "1 or more" instead of printing the largest
    // 64-bit number.
    const bool open = hi == std::numeric_limits<std::int64_t>::max();
    const std::string range =
        open ? std::to_string(lo) + " or more" : std::to_string(lo) + " to " + std::to_string(hi);
    // This comparison has to come before the signed read: 9223372036854775808 fits only an
    // unsigned number and would turn negative as int64_t, giving the wrong message. The cast of hi
    // needs hi to be 0 or more.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
      bad(key, v, open ? "too large" : "must be " + range);
    const std::int64_t x = v.get<std::int64_t>();
    if (x < lo || x > hi) bad(key, v, "must be " + range);
    return x;
  }
  std::int64_t whole(const std::string& key, std::int64_t lo = 1) const {
    return whole(key, at(key), lo);
  }
  std::int64_t whole(const std::string& key, std::size_t i, std::size_t n, std::int64_t lo) const {
    return whole(key, list(key, n)[i], lo);
  }
  bool has(const std::string& key) const { return o_.contains(key); }
  bool flag(const std::string& key) const {
    const json& v = at(key);
    if (!v.is_boolean()) bad(key, v, "must be true or false");
    return v.get<bool>();
  }
  std::string text(const std::string& key) const {
    const json& v = at(key);
    if (!v.is_string()) bad(key, v, "must be a text in quotes");
    return v.get<std::string>();
  }

 private:
  // Both members are references, so the JSON object and the name must outlive the reader.
  const json& o_;
  const std::string& name_;
};

// The key of corpus.json for an option that check() names.
std::string keyfor(const problem& p, const options& o) {
  // In a sweep the value of --snr is a range, which corpus.json keeps under "snr_range"; "snr"
  // holds the single level.
  if (p.option == "--snr-random" || (p.option == "--snr" && o.level == levelmode::sweep))
    return "snr_range";
  // Leading dashes go and inner ones become underscores: "--min-gap" gives "min_gap".
  std::string k = p.option.substr(p.option.find_first_not_of('-'));
  std::replace(k.begin(), k.end(), '-', '_');
  return k;
}

// The keys that readcorpusjson accepts, including those that corpusjson writes only when an option
// is in use. A key outside this list makes the whole text fail.
constexpr const char* optionkeys[] = {"messages",      "random_messages",
                                      "minutes",       "files",
                                      "signals",       "level",
                                      "snr",           "snr_range",
                                      "freq",          "min_gap",
                                      "even",          "dt",
                                      "drift",         "channel",
                                      "doppler",       "delay",
                                      "paths",         "seed",
                                      "shard",         "format",
                                      "rate",          "bits",
                                      "channels",      "stereo",
                                      "level_dbfs",    "clock_ppm",
                                      "sigmf",         "impulses",
                                      "class_a",       "blanker",
                                      "passband",      "agc",
                                      "carriers",      "keyed",
                                      "bursts",        "noise_file",
                                      "noise_samples", "noise_fnv1a64"};

}  // namespace

// The JSON type keeps insertion order, so the order of the assignments is the order in the text.
// firstdifference() walks the same order, which makes it decide which of several differences is
// reported.
std::string corpusjson(const options& o, std::string_view version, std::int64_t nfiles,
                       std::int64_t nsignals) {
  json j;
  j["program"] = "vesk make";
  j["version"] = std::string(version);
  json op;
  op["messages"] = o.messages;
  op["random_messages"] = o.randommessages;
  op["minutes"] = o.minutes;
  op["files"] = o.files;
  op["signals"] = {o.signalslo, o.signalshi};
  op["level"] = std::string(levelname(o.level));
  op["snr"] = o.snr;
  op["snr_range"] = {o.snrlo, o.snrhi, o.snrstep};
  op["freq"] = {o.freqlo, o.freqhi};
  // What is stored is the gap that gapinuse() gives, not o.mingap itself; reading puts this number
  // into o.mingap.
  op["min_gap"] = gapinuse(o);
  op["even"] = o.even;
  op["dt"] = {o.dtlo, o.dthi};
  op["drift"] = {o.driftlo, o.drifthi};
  op["channel"] = o.channel.name;
  op["doppler"] = o.channel.doppler_hz;
  op["delay"] = o.channel.delay_ms;
  op["paths"] = o.channel.paths;
  op["seed"] = o.seed;
  op["shard"] = {o.shardk, o.shardn};
  op["format"] = std::string(audio::formatname(o.format));
  // The options of another layout, only when given, so that a corpus without
  // them has the record it always had.
  if (o.rate != coding::samplerate) op["rate"] = o.rate;
  if (o.bits != audio::depth::pcm16) op["bits"] = std::string(audio::depthname(o.bits));
  if (o.channels != 1) {
    op["channels"] = o.channels;
    op["stereo"] = o.stereoboth ? "both" : "left";
  }
  if (o.leveldbfs) op["level_dbfs"] = *o.leveldbfs;
  if (o.clock) op["clock_ppm"] = {o.clocklo, o.clockhi};
  if (o.sigmf) op["sigmf"] = true;
  // The rest of the air only when on, so that a corpus without it has the
  // record it always had.
  if (hasimpulses(o)) op["impulses"] = {o.impulses.rate, o.impulses.level_db};
  if (o.classa > 0) op["class_a"] = {o.classa, o.classagamma};
  if (o.blanker) op["blanker"] = true;
  // An upper edge above 0 is what switches the passband on, here as in makefile().
  if (o.passhi > 0) op["passband"] = {o.passlo, o.passhi};
  if (!o.agc.empty()) op["agc"] = o.agc;
  const channel::interference& in = o.interference;
  if (in.carriers > 0) op["carriers"] = {in.carriers, in.carrierlo, in.carrierhi};
  if (in.keyed > 0) op["keyed"] = {in.keyed, in.keyedlo, in.keyedhi};
  if (in.bursts > 0) op["bursts"] = {in.bursts, in.burstlo, in.bursthi};
  if (!o.noisefile.empty()) {
    op["noise_file"] = o.noisefile;
    op["noise_samples"] = o.noisesamples;
    // Sixteen digits and the terminating zero. The format pads with zeros and uses lower case, as
    // the reader demands: 255 becomes "00000000000000ff".
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(o.noisedigest));
    op["noise_fnv1a64"] = digest;
  }
  j["options"] = op;
  // The counts are not read back by readcorpusjson. "files" is for the whole corpus, while the two
  // "_here" numbers come from the caller.
  json c;
  c["files"] = totalfiles(o);
  c["files_here"] = nfiles;
  c["signals_here"] = nsignals;
  c["snr_points"] = levelpoints(o);
  j["counts"] = c;
  return j.dump(2) + "\n";
}

options readcorpusjson(const std::string& text, const std::string& name) {
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    throw badtruth(name + ": not JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const json::exception&) {
    // A number such as 1e999 overflows a double, for which the library throws out_of_range and not
    // parse_error.
    throw badtruth(name + ": not JSON (a number too large to read)");
  }
  // The test for an object must come first, because value() throws on any other type. A missing
  // "program" yields null, which differs from the text and is refused too.
  if (!j.is_object() || j.value("program", json()) != "vesk make" || !j.contains("options") ||
      !j["options"].is_object())
    throw badtruth(name + ": not a corpus.json of vesk make");
  const json& op = j["options"];
  // Ignoring an unknown key would drop an option silently, and the replay would then make a
  // different corpus.
  for (const auto& [key, v] : op.items())
    if (std::find(std::begin(optionkeys), std::end(optionkeys), key) == std::end(optionkeys))
      throw badtruth(name + ": options." + key + ": not an option of vesk make " +
                     "(made by another version?)");
  const reader r(op, name);
  options o;

  const json& messages = r.at("messages");
  if (!messages.is_array()) r.bad("messages", messages, "must be a list of texts");
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string key = "messages[" + std::to_string(i) + "]";
    const json& m = messages[i];
    if (!m.is_string()) r.bad(key, m, "must be a text in quotes");
    const std::string s = m.get<std::string>();
    if (s.size() > 22) r.bad(key, m, "longer than 22 characters");
    if (const std::string why = messagefault(s); !why.empty()) r.bad(key, m, why);
    o.messages.push_back(s);
  }
  o.randommessages = r.flag("random_messages");
  // Exactly one of the two must hold: random messages with an empty list, or a list with the flag
  // false. Both flag true with texts and flag false without any end in an error.
  if (o.randommessages != o.messages.empty())
    r.bad("random_messages", o.randommessages,
          o.randommessages ? "but messages are listed too" : "but no message is listed");

  // The upper bound keeps the cast to int from changing the value.
  o.minutes =
      static_cast<int>(r.whole("minutes", r.at("minutes"), 1, std::numeric_limits<int>::max()));
  o.files = r.whole("files");
  o.signalslo = r.whole("signals", 0, 2, 0);
  o.signalshi = r.whole("signals", 1, 2, 0);
  const std::string level = r.text("level");
  if (level == "fixed")
    o.level = levelmode::fixed;
  else if (level == "sweep")
    o.level = levelmode::sweep;
  else if (level == "random")
    o.level = levelmode::random;
  else
    r.bad("level", level, "not fixed, sweep or random");
  o.snr = r.real("snr");
  o.snrlo = r.real("snr_range", 0, 3);
  o.snrhi = r.real("snr_range", 1, 3);
  o.snrstep = r.real("snr_range", 2, 3);
  o.freqlo = r.real("freq", 0, 2);
  o.freqhi = r.real("freq", 1, 2);
  o.mingap = r.real("min_gap");
  if (o.mingap < 0) r.bad("min_gap", r.at("min_gap"), "must be 0 or more Hz");
  o.even = r.flag("even");
  o.dtlo = r.real("dt", 0, 2);
  o.dthi = r.real("dt", 1, 2);
  o.driftlo = r.real("drift", 0, 2);
  o.drifthi = r.real("drift", 1, 2);

  // A channel by a preset's name has the preset's values; only "custom" has
  // values of its own, and one path has no delay.
  o.channel.name = r.text("channel");
  o.channel.doppler_hz = r.real("doppler");
  o.channel.delay_ms = r.real("delay");
  o.channel.paths = static_cast<int>(r.whole("paths", r.at("paths"), 1, 2));
  if (o.channel.name != "custom") {
    const std::optional<channel::model> m = channel::preset(o.channel.name);
    if (!m) r.bad("channel", o.channel.name, "not awgn, good, moderate, poor, flutter or custom");
    // Exact comparison of doubles works because the library writes them with enough digits to read
    // back the same value.
    if (m->doppler_hz != o.channel.doppler_hz || m->delay_ms != o.channel.delay_ms ||
        m->paths != o.channel.paths)
      r.bad("channel", o.channel.name,
            "its doppler, delay and paths are not the preset's; a channel of one's own is "
            "\"custom\"");
  }
  if (o.channel.paths == 1 && o.channel.delay_ms != 0)
    r.bad("delay", r.at("delay"), "must be 0 with one path");

  // The seed uses all 64 bits, more than whole() can return. The parser stores integers of 0 or
  // more as unsigned, so -1 and 1.0 both fail this test.
  const json& seed = r.at("seed");
  if (!seed.is_number_unsigned())
    r.bad("seed", seed, "must be a whole number from 0 to 18446744073709551615");
  o.seed = seed.get<std::uint64_t>();
  o.shardk = r.whole("shard", 0, 2, 1);
  o.shardn = r.whole("shard", 1, 2, 1);
  const std::string fmt = r.text("format");
  const auto f = audio::parseformat(fmt);
  if (!f) r.bad("format", fmt, "not wav, raw44 or flac");
  o.format = *f;
  // From here on a key may be absent, and its field then keeps the default of options. The limit
  // of 1000000 also makes the cast to int harmless.
  if (r.has("rate")) o.rate = static_cast<int>(r.whole("rate", r.at("rate"), 1, 1000000));
  if (r.has("bits")) {
    const std::string b = r.text("bits");
    const auto d = audio::parsedepth(b);
    if (!d) r.bad("bits", b, "not 16, 24, 32 or float");
    o.bits = *d;
  }
  if (r.has("channels")) o.channels = static_cast<int>(r.whole("channels", r.at("channels"), 1, 2));
  if (r.has("stereo")) {
    const std::string st = r.text("stereo");
    if (st != "both" && st != "left") r.bad("stereo", st, "not both or left");
    o.stereoboth = st == "both";
  }
  if (r.has("level_dbfs")) o.leveldbfs = r.real("level_dbfs");
  // The presence of the key is the switch, so a range of 0 to 0 still turns the clock on.
  if (r.has("clock_ppm")) {
    o.clock = true;
    o.clocklo = r.real("clock_ppm", 0, 2);
    o.clockhi = r.real("clock_ppm", 1, 2);
  }
  if (r.has("sigmf")) o.sigmf = r.flag("sigmf");

  if (op.contains("impulses")) {
    o.impulses.rate = r.real("impulses", 0, 2);
    o.impulses.level_db = r.real("impulses", 1, 2);
  }
  if (op.contains("class_a")) {
    o.classa = r.real("class_a", 0, 2);
    o.classagamma = r.real("class_a", 1, 2);
  }
  if (op.contains("blanker")) o.blanker = r.flag("blanker");
  if (op.contains("agc")) o.agc = r.text("agc");
  if (op.contains("passband")) {
    o.passlo = r.real("passband", 0, 2);
    o.passhi = r.real("passband", 1, 2);
  }
  // Reads a list of a count and a range, such as [2, 500, 900]. Without the key the three fields
  // stay as they are; a count of 0 is accepted.
  auto count = [&](const char* key, std::int64_t& n, double& lo, double& hi) {
    if (!op.contains(key)) return;
    n = r.whole(key, 0, 3, 0);
    lo = r.real(key, 1, 3);
    hi = r.real(key, 2, 3);
  };
  channel::interference& in = o.interference;
  count("carriers", in.carriers, in.carrierlo, in.carrierhi);
  count("keyed", in.keyed, in.keyedlo, in.keyedhi);
  count("bursts", in.bursts, in.burstlo, in.bursthi);
  // Once a noise file is named, its length and digest are required, as at() and text() throw when
  // a key is missing. The length must be at least coding::samplerate samples, one second.
  if (op.contains("noise_file")) {
    o.noisefile = r.text("noise_file");
    o.noisesamples = r.whole("noise_samples", r.at("noise_samples"), coding::samplerate,
                             std::numeric_limits<std::int64_t>::max());
    const std::string digest = r.text("noise_fnv1a64");
    std::uint64_t d = 0;
    // from_chars stops at the first character it cannot use and also takes upper case. The tests
    // of length, end and digits together therefore demand exactly 16 lower-case digits.
    const auto [end, ec] = std::from_chars(digest.data(), digest.data() + digest.size(), d, 16);
    if (digest.size() != 16 || ec != std::errc() || end != digest.data() + digest.size() ||
        digest.find_first_not_of("0123456789abcdef") != std::string::npos)
      r.bad("noise_fnv1a64", r.at("noise_fnv1a64"), "must be 16 hexadecimal digits (0-9, a-f)");
    o.noisedigest = d;
  }

  // check() needs every field filled in, so it runs last.
  if (const auto p = check(o)) {
    const std::string key = keyfor(*p, o);
    // The value in the file is shown if there is one. Indexing a const object with a missing key
    // is not allowed, hence the contains() test before it.
    r.bad(key, op.contains(key) ? op[key] : json(p->value), p->why);
  }
  return o;
}

}  // namespace vesk::corpus
