#include <nlohmann/json.hpp>

#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

using json = nlohmann::ordered_json;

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

}  // namespace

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
  j["options"] = op;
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
  } catch (const json::exception& e) {
    throw badtruth(name + ": not JSON: " + e.what());
  }
  std::string field;
  try {
    options o;
    auto get = [&](const char* key) -> const json& {
      field = key;
      return j.at("options").at(key);
    };
    field = "program";
    if (j.at("program") != "vesk make") throw badtruth(name + ": not a corpus.json of vesk make");
    o.messages = get("messages").get<std::vector<std::string>>();
    o.randommessages = get("random_messages").get<bool>();
    o.minutes = get("minutes").get<int>();
    o.files = get("files").get<std::int64_t>();
    o.signalslo = get("signals").at(0).get<std::int64_t>();
    o.signalshi = get("signals").at(1).get<std::int64_t>();
    const std::string level = get("level").get<std::string>();
    if (level == "fixed")
      o.level = levelmode::fixed;
    else if (level == "sweep")
      o.level = levelmode::sweep;
    else if (level == "random")
      o.level = levelmode::random;
    else
      throw badtruth(name + ": options.level \"" + level + "\" is not fixed, sweep or random");
    o.snr = get("snr").get<double>();
    o.snrlo = get("snr_range").at(0).get<double>();
    o.snrhi = get("snr_range").at(1).get<double>();
    o.snrstep = get("snr_range").at(2).get<double>();
    o.freqlo = get("freq").at(0).get<double>();
    o.freqhi = get("freq").at(1).get<double>();
    o.mingap = get("min_gap").get<double>();
    o.even = get("even").get<bool>();
    o.dtlo = get("dt").at(0).get<double>();
    o.dthi = get("dt").at(1).get<double>();
    o.driftlo = get("drift").at(0).get<double>();
    o.drifthi = get("drift").at(1).get<double>();
    o.channel.name = get("channel").get<std::string>();
    o.channel.doppler_hz = get("doppler").get<double>();
    o.channel.delay_ms = get("delay").get<double>();
    o.channel.paths = get("paths").get<int>();
    o.seed = get("seed").get<std::uint64_t>();
    o.shardk = get("shard").at(0).get<std::int64_t>();
    o.shardn = get("shard").at(1).get<std::int64_t>();
    const std::string fmt = get("format").get<std::string>();
    const auto f = audio::parseformat(fmt);
    if (!f) throw badtruth(name + ": options.format \"" + fmt + "\" is not wav or raw44");
    o.format = *f;
    return o;
  } catch (const json::exception& e) {
    throw badtruth(name + ": field " + field + ": " + e.what());
  }
}

}  // namespace vesk::corpus
