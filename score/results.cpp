// signalscsv and decodescsv: what became of every signal and every decode,
// one row each.
#include <cstdio>

#include "common/numbers.h"
#include "score/score.h"

namespace vesk::score {
namespace {

// A number read from a file, written back as read: the shortest form that
// reads back to the same double.
std::string asread(std::optional<double> v) {
  if (!v) return {};
  return shortest(*v);
}

// An error to the thousandth, empty without the decode's coordinate.
std::string error3(std::optional<double> decoded, double truth) {
  if (!decoded) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", *decoded - truth);
  std::string s = buf;
  if (s == "-0.000") s = "0.000";
  return s;
}

}  // namespace

std::string signalscsv(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                       const matching& m) {
  std::string t = "file,signal,msgsent,snr_db,result,decode_line,df_hz,ddt_s\n";
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const corpus::truthrow& r = truth[i];
    t += corpus::csvfield(r.file) + "," + std::to_string(r.signal) + "," +
         corpus::csvfield(r.msgsent) + "," + asread(r.snr_db);
    if (m.matchedby[i] < 0) {
      t += ",missed,,,\n";
      continue;
    }
    const decode& d = decodes[static_cast<std::size_t>(m.matchedby[i])];
    t += ",hit," + std::to_string(d.line) + "," + error3(d.freq_hz, r.freq_hz) + "," +
         error3(d.dt_s, r.dt_s) + "\n";
  }
  return t;
}

std::string decodescsv(std::span<const corpus::truthrow> truth, std::span<const decode> decodes,
                       const matching& m) {
  // What each decode is, and the signal it matched.
  std::vector<const char*> result(decodes.size(), "false");
  std::vector<std::int64_t> signalof(decodes.size(), -1);
  for (std::size_t i = 0; i < truth.size(); ++i)
    if (m.matchedby[i] >= 0) {
      result[static_cast<std::size_t>(m.matchedby[i])] = "hit";
      signalof[static_cast<std::size_t>(m.matchedby[i])] = static_cast<std::int64_t>(i);
    }
  for (const auto& [d, i] : m.duplicates) {
    result[static_cast<std::size_t>(d)] = "duplicate";
    signalof[static_cast<std::size_t>(d)] = static_cast<std::int64_t>(i);
  }
  for (std::int64_t d : m.unknown)
    result[static_cast<std::size_t>(d)] = "unknown_file";
  std::string t = "line,file,freq_hz,dt_s,message,result,signal,df_hz,ddt_s\n";
  for (std::size_t k = 0; k < decodes.size(); ++k) {
    const decode& d = decodes[k];
    t += std::to_string(d.line) + "," + corpus::csvfield(d.file) + "," + asread(d.freq_hz) + "," +
         asread(d.dt_s) + "," + corpus::csvfield(d.message) + "," + result[k] + ",";
    if (signalof[k] >= 0) {
      const corpus::truthrow& r = truth[static_cast<std::size_t>(signalof[k])];
      t += std::to_string(r.signal) + "," + error3(d.freq_hz, r.freq_hz) + "," +
           error3(d.dt_s, r.dt_s);
    } else {
      t += ",,";
    }
    t += "\n";
  }
  return t;
}

}  // namespace vesk::score
