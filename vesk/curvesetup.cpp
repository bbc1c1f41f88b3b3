// vesk curve's options read and checked before anything is made.
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include "outfile/outfile.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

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

// --decodes-pattern, --timeout and --jobs for the receivers of the user's own.
ownrunning readownrunning(const curveargs& a, std::span<const receiverspec> receivers) {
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
  return how;
}

}  // namespace

curvesetup readcurve(const curveargs& a, const std::vector<std::string>& forwarded) {
  for (std::size_t i = 0; i < forwarded.size(); ++i)
    if (forwarded[i] == "--out" || forwarded[i].rfind("--out=", 0) == 0)
      badvalue("--out",
               forwarded[i] != "--out"    ? forwarded[i].substr(6)
               : i + 1 < forwarded.size() ? forwarded[i + 1]
                                          : "",
               "cannot be given to vesk curve, which makes its own corpora (--keep DIR keeps "
               "them)");
  curvesetup s;
  s.forwarded = forwarded;
  s.receivers = readreceivers(a.receivers, !a.pattern.empty());
  s.how = readownrunning(a, s.receivers);
  s.opt.maxcyc = countoption("--maxcyc", a.maxcyc, 1, 1000000);
  s.opt.threads = threadoption(a.threads);
  s.maxcyc = a.maxcyc;
  s.threads = a.threads;
  s.bin = binoption(a.bin);
  s.channels = a.channels;
  if (s.channels.empty()) s.channels.push_back("");
  // Each channel makes one corpus, in a folder of its name.
  for (std::size_t i = 0; i < s.channels.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (s.channels[i] == s.channels[j])
        badvalue("--channel", s.channels[i], "is given twice; each channel makes one curve");
  return s;
}

void checkcurveoutputs(const curveargs& a) {
  if (!a.keep.empty() && fs::exists(a.keep) && !fs::is_directory(a.keep))
    badvalue("--keep", a.keep, "is not a folder (a file of that name is there)");
  if (!a.keep.empty() && fs::exists(a.keep) && !fs::is_empty(a.keep))
    badvalue("--keep", a.keep, "holds files already; give a new or empty folder");
  // The outputs are looked at now, not after the whole run.
  const std::array outputs{output{"--csv", a.csv}, output{"--png", a.png},
                           output{"--html", a.html}};
  for (const output& o : outputs)
    if (!a.keep.empty() && outfile::sameoutput(a.keep, o.path))
      badvalue(o.option, o.path, "is the --keep folder; give a file of its own");
  checkoutputs(outputs);
}

}  // namespace vesk::cli
