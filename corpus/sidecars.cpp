/*
 * Builds CSV text describing the impulses and interferers of one sample file at a time, with the
 * headers given apart so that they can go in once. Nothing is stored: viewof supplies the file's
 * span and clock, and the options, the seed and the file number p.k drive each draw. The impulse
 * header and its rows both branch on air(o), so they need the same options to agree in their
 * columns.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/numbers.h"
#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

// Text beyond 255 characters is cut, so file names are joined on outside it.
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

std::string impulsesheader(const options& o) {
  return air(o) ? "file,first_sample,last_sample,peak,peak_db,file_sample\n"
                : "file,first_sample,last_sample,peak,peak_db\n";
}

std::string interferersheader() {
  return "file,kind,freq_hz,width_hz,drift_hz_per_min,start_s,end_s,level_db\n";
}

// Drawn over the synthesis as makefile draws them, and listed when they
// begin within the file's time, which through a clock holds more or less
// than the file's length at 12000 Hz.
std::string impulserows(const options& o, const fileplan& p) {
  std::string rows;
  const fileview view = viewof(o, p);
  for (const channel::impulse& c :
       channel::impulses(o.impulses, view.synthesis, o.seed, static_cast<std::uint32_t>(p.k))) {
    // Stopping here relies on impulses arriving in order of first sample; interfererrows skips one
    // by one and needs no order.
    if (c.first >= view.covered) break;
    // Indices from 0 become positions from 1, with the end cut to the file: covered 720000 and
    // last 720010 give 720000. The peak may be negative, hence abs before the logarithm.
    rows += p.name + format(",%lld,%lld,%.4f,%.2f", static_cast<long long>(c.first + 1),
                            static_cast<long long>(std::min(c.last, view.covered - 1) + 1), c.peak,
                            20 * std::log10(std::abs(c.peak)));
    if (air(o)) rows += format(",%lld", static_cast<long long>(view.filesample(c.first) + 1));
    rows += '\n';
  }
  return rows;
}

std::string interfererrows(const options& o, const fileplan& p) {
  std::string rows;
  const auto band = interferenceband(o);
  const fileview view = viewof(o, p);
  for (const channel::interferer& f :
       channel::interferers(o.interference, view.synthesis, band[0], band[1], o.seed,
                            static_cast<std::uint32_t>(p.k))) {
    if (f.first >= view.covered) continue;
    const std::string head = p.name + "," + std::string(channel::interferename(f.kind));
    if (!air(o)) {
      rows += head + format(",%.2f,%.2f,%.3f,%.5f,%.5f,%.2f\n", f.freq_hz, f.width_hz,
                            f.drift_hz_per_min, static_cast<double>(f.first) / channel::samplerate,
                            static_cast<double>(f.last + 1) / channel::samplerate, f.level_db);
      continue;
    }
    // As the receiver sees it: frequencies c times, durations 1 / c times.
    const double c = view.clock;
    const double secs = static_cast<double>(channel::samplerate) * c;
    const double duration =
        static_cast<double>(coding::samplesperfile(o.minutes)) / channel::samplerate;
    // Drift takes c twice, for the hertz and for the minute. An interferer outlasting the file
    // ends at the file's duration.
    rows += head + "," + shortest(f.freq_hz * c) +
            format(",%.2f,%.3f,%.5f,%.5f,%.2f\n", f.width_hz * c, f.drift_hz_per_min * c * c,
                   static_cast<double>(f.first) / secs,
                   std::min(static_cast<double>(f.last + 1) / secs, duration), f.level_db);
  }
  return rows;
}

}  // namespace vesk::corpus
