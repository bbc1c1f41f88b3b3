// One job of vesk curve --plan: its shard made, measured by its receiver,
// and what became of each signal written for --collect; and that result
// read back.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "channel/channel.h"
#include "common/printable.h"
#include "outfile/outfile.h"
#include "samples/names.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* jobprogram = "vesk curve --run-job";
constexpr const char* resultname = "result.json";
constexpr const char* failedname = "failed.txt";

// The job of the folder `jobdir` (DIR/jobs/L) in its plan.
struct jobat {
  curveplan plan;
  curvesetup setup;
  planjob job;
  fs::path dir;
};

jobat findjob(const std::string& jobdir) {
  jobat at;
  std::error_code ec;
  at.dir = fs::absolute(jobdir, ec).lexically_normal();
  if (ec) badvalue("--run-job", jobdir, "cannot be made absolute: " + ec.message());
  if (!at.dir.has_filename()) at.dir = at.dir.parent_path();
  if (at.dir.parent_path().filename() != "jobs")
    badvalue("--run-job", jobdir, "is not a job's folder of a plan (DIR/jobs/LINE)");
  at.plan = readplan(at.dir.parent_path().parent_path().string());
  at.setup = plansetup(at.plan);
  const std::string name = at.dir.filename().string();
  for (const planjob& j : at.plan.jobs)
    if (std::to_string(j.line) == name) at.job = j;
  if (at.job.line == 0)
    badvalue("--run-job", jobdir, "is not a job's folder of the plan in " + at.plan.dir);
  return at;
}

// The result: the job's measure, each signal with its file's number.
std::string resultjson(const jobat& at, const measured& m,
                       std::span<const std::int64_t> signalfiles) {
  auto level = [](const std::optional<double>& v) {
    return v && std::isfinite(*v) ? json(*v) : json(nullptr);
  };
  json j;
  j["program"] = jobprogram;
  j["version"] = std::string(version());
  j["line"] = at.job.line;
  j["channel"] = at.setup.channels[at.job.channel];
  j["receiver"] = m.receiver;
  j["shard"] = at.job.shard;
  j["recorded_channel"] = m.channel;
  j["minutes"] = m.minutes;
  j["files"] = m.files;
  j["signals_per_file"] = {m.signalslo, m.signalshi};
  j["seconds"] = m.own ? m.own->seconds : 0.0;
  j["runs"] = m.own ? m.own->runs : 0;
  json signals = json::array();
  for (std::size_t i = 0; i < m.given.signals.size(); ++i) {
    const score::outcomes::signalrow& r = m.given.signals[i];
    signals.push_back({signalfiles[i], r.snr_db, r.decoded ? 1 : 0, level(r.measured_db)});
  }
  j["signals"] = std::move(signals);
  j["duplicates"] = m.given.duplicates;
  json falses = json::array();
  for (const std::optional<double>& f : m.given.falses)
    falses.push_back(level(f));
  j["falses"] = std::move(falses);
  j["unknown_files"] = m.given.unknownfiles;
  return j.dump() + "\n";
}

// The file number of each truth row of `c`.
std::vector<std::int64_t> filesof(const madecorpus& c) {
  std::map<std::string, std::int64_t> number;
  for (const std::int64_t k : corpus::shardfiles(c.made))
    number[samples::corpusname(k, c.made.minutes)] = k;
  std::vector<std::int64_t> files;
  for (const corpus::truthrow& r : c.truth) {
    const auto it = number.find(r.file);
    if (it == number.end())
      throw failure("the shard's truth names " + r.file + ", not a file of the shard");
    files.push_back(it->second);
  }
  return files;
}

// Removes what an earlier run of the job wrote, so that what is there
// afterwards is this run's.
void clearjob(const fs::path& dir) {
  for (const char* name : {resultname, failedname}) {
    std::error_code ec;
    fs::remove(dir / name, ec);
    if (ec) throw failure("cannot remove " + (dir / name).string() + ": " + ec.message());
  }
}

void measurejob(const jobat& at) {
  const auto start = std::chrono::steady_clock::now();
  curvesetup s = at.setup;
  signals::installstop();
  s.opt.stop = [] { return signals::stoprequested() != 0; };
  // In a temporary folder of its own (TMPDIR, a node's own disk on most
  // clusters), removed when the job ends.
  const corpusfolder folder("");
  const std::string shard = (at.dir / "shard.json").string();
  const madecorpus c = [&] {
    try {
      return makechannel(s, folder.path(), s.channels[at.job.channel], {"--replay", shard});
    } catch (const usageerror& e) {
      // The job's own shard.json, gone or damaged since the plan was made:
      // named as the file it is, not as an option no one gave.
      std::string why = e.what();
      for (const std::string_view given : {"--replay: ", "--replay "})
        if (why.rfind(given, 0) == 0) why.erase(0, given.size());
      throw failure(why.rfind(shard, 0) == 0 ? why : shard + ": " + why);
    }
  }();
  const measured m = measurecorpus(s, c, s.receivers[at.job.receiver], false);
  writeoutput((at.dir / resultname).string(), resultjson(at, m, filesof(c)));
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "vesk curve: %s: %zu files, %zu signals, %.1f s\n",
               printable(jobname(at.plan, s, at.job)).c_str(), m.files, m.signals, secs);
}

}  // namespace

void runjob(const std::string& jobdir) {
  const jobat at = findjob(jobdir);
  clearjob(at.dir);
  auto failed = [&](const std::string& why) {
    try {
      writeoutput((at.dir / failedname).string(), why + "\n");
    } catch (const failure&) {
      // The error itself is reported on standard error all the same.
    }
  };
  try {
    // Where the plan was made: an own receiver's command and the files
    // named by vesk make's options are found from there.
    std::error_code ec;
    fs::current_path(at.plan.folder, ec);
    if (ec)
      throw failure("cannot work in " + at.plan.folder +
                    ", where the plan was made: " + ec.message());
    measurejob(at);
  } catch (const interrupted& i) {
    failed("stopped by signal " + std::to_string(i.signal));
    throw;
  } catch (const std::exception& e) {
    failed(e.what());
    throw;
  }
}

jobresult readjob(const curveplan& p, const curvesetup& s, const planjob& j) {
  jobresult r;
  const fs::path dir = fs::path(p.dir) / "jobs" / std::to_string(j.line);
  std::error_code ec;
  if (!fs::exists(dir / resultname, ec)) {
    if (fs::exists(dir / failedname, ec)) {
      std::string why = readwhole((dir / failedname).string());
      if (const std::size_t nl = why.find('\n'); nl != std::string::npos) why.resize(nl);
      r.problem = "failed: " + why;
    } else {
      r.problem = "has no result (not run yet, still running, or ended without one)";
    }
    return r;
  }
  const receiverspec& rx = s.receivers[j.receiver];
  try {
    const json k = json::parse(readwhole((dir / resultname).string()));
    if (k.at("program") != jobprogram) {
      r.problem = "has a result.json that vesk curve --run-job did not write";
      return r;
    }
    if (k.at("version") != p.version) {
      r.problem = "was run by vesk " + k.at("version").get<std::string>() + ", the plan made by " +
                  p.version + ": run it again by this one";
      return r;
    }
    if (k.at("line") != j.line || k.at("channel") != s.channels[j.channel] ||
        k.at("receiver") != rx.name || k.at("shard") != j.shard) {
      r.problem = "holds the result of another job";
      return r;
    }
    // A count or a file's number as the job wrote it: a whole number in range;
    // and a channel's name that a corpus records.
    struct badfield {
      std::string what;
    };
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    auto whole = [](const json& v, std::int64_t lo, std::int64_t hi, const char* what) {
      const std::optional<std::int64_t> n = wholein(v, lo, hi);
      if (!n)
        throw badfield{std::string(what) + " " + v.dump() + " is not a whole number from " +
                       std::to_string(lo) + " to " + std::to_string(hi)};
      return *n;
    };
    try {
      measured& m = r.m;
      m.channel = k.at("recorded_channel").get<std::string>();
      if (m.channel != "custom" && !channel::preset(m.channel))
        throw badfield{"its channel " + k.at("recorded_channel").dump() + " is none of vesk's"};
      m.receiver = rx.name;
      m.minutes = static_cast<int>(
          whole(k.at("minutes"), 1, std::numeric_limits<int>::max(), "its minutes"));
      m.files = static_cast<std::size_t>(whole(k.at("files"), 0, most, "its files"));
      m.signalslo = whole(k.at("signals_per_file").at(0), 0, most, "its signals per file");
      m.signalshi = whole(k.at("signals_per_file").at(1), 0, most, "its signals per file");
      if (rx.own()) {
        m.own.emplace();
        m.own->seconds = k.at("seconds").get<double>();
        m.own->runs = static_cast<std::size_t>(whole(k.at("runs"), 0, most, "its runs"));
      }
      for (const json& row : k.at("signals")) {
        r.signalfiles.push_back(whole(row.at(0), 1, most, "a signal's file"));
        std::optional<double> measureddb;
        if (!row.at(3).is_null()) measureddb = row.at(3).get<double>();
        m.given.signals.push_back({row.at(1).get<double>(),
                                   whole(row.at(2), 0, 1, "a signal's decoded") != 0, measureddb});
      }
      m.given.duplicates = k.at("duplicates").get<std::vector<double>>();
      for (const json& f : k.at("falses"))
        m.given.falses.push_back(f.is_null() ? std::nullopt : std::optional(f.get<double>()));
      m.given.unknownfiles = whole(k.at("unknown_files"), 0, most, "its unknown files");
      m.signals = m.given.signals.size();
    } catch (const badfield& n) {
      r = jobresult{};
      r.problem = "has a result.json that vesk did not write as it is (" + n.what + ")";
    }
  } catch (const json::exception& e) {
    r = jobresult{};
    r.problem =
        "has a result.json that vesk did not write as it is (" + std::string(e.what()) + ")";
  }
  return r;
}

}  // namespace vesk::cli
