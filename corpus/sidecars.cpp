#include <cmath>
#include <cstdio>

#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

std::string format(const char* f, auto... v) {
  char b[256];
  std::snprintf(b, sizeof b, f, v...);
  return b;
}

}  // namespace

std::array<double, 2> interferenceband(const options& o) {
  return {o.freqlo, o.freqhi + signalwidth(o.minutes)};
}

bool hasimpulses(const options& o) {
  return o.impulses.rate > 0;
}

bool hasinterferers(const options& o) {
  const channel::interference& i = o.interference;
  return i.carriers > 0 || i.keyed > 0 || i.bursts > 0;
}

std::string impulsesheader() {
  return "file,first_sample,last_sample,peak,peak_db\n";
}

std::string interferersheader() {
  return "file,kind,freq_hz,width_hz,drift_hz_per_min,start_s,end_s,level_db\n";
}

std::string impulserows(const options& o, const fileplan& p) {
  std::string rows;
  for (const channel::impulse& c : channel::impulses(o.impulses, coding::samplesperfile(o.minutes),
                                                     o.seed, static_cast<std::uint32_t>(p.k)))
    rows += p.name + format(",%lld,%lld,%.4f,%.2f\n", static_cast<long long>(c.first + 1),
                            static_cast<long long>(c.last + 1), c.peak,
                            20 * std::log10(std::abs(c.peak)));
  return rows;
}

std::string interfererrows(const options& o, const fileplan& p) {
  std::string rows;
  const auto band = interferenceband(o);
  for (const channel::interferer& f :
       channel::interferers(o.interference, coding::samplesperfile(o.minutes), band[0], band[1],
                            o.seed, static_cast<std::uint32_t>(p.k)))
    rows += p.name + "," + std::string(channel::interferename(f.kind)) +
            format(",%.2f,%.2f,%.3f,%.5f,%.5f,%.2f\n", f.freq_hz, f.width_hz, f.drift_hz_per_min,
                   static_cast<double>(f.first) / channel::samplerate,
                   static_cast<double>(f.last + 1) / channel::samplerate, f.level_db);
  return rows;
}

}  // namespace vesk::corpus
