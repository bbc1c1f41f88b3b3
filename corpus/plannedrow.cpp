/*
 * Builds the truth row of one planned signal, with its signal number counted from 1 and, where air
 * holds, its values converted to the receiver's clock.
 */
#include "common/levels.h"
#include "corpus/corpus.h"

namespace vesk::corpus {

truthrow plannedrow(const options& o, const fileplan& p, std::size_t s) {
  const plannedsignal& g = p.signals[s];
  truthrow r;
  r.file = p.name;
  r.signal = static_cast<std::int64_t>(s + 1);
  // A message of blanks alone finds npos, and npos + 1 wraps to 0, which leaves an empty text.
  r.message = g.message.substr(0, g.message.find_last_not_of(' ') + 1);
  r.msgsent = std::string(g.msgsent.trimmed());
  r.text = g.text;
  r.freq_hz = g.freq_hz;
  r.dt_s = static_cast<double>(g.start) / channel::samplerate;
  r.snr_db = g.snr_db;
  r.snr2500_db = g.snr_db + snr2500_offset_db;
  r.drift_hz_per_min = g.drift_hz_per_min;
  r.channel = o.channel.name;
  r.doppler_hz = o.channel.doppler_hz > 0 ? o.channel.doppler_hz : 0;
  r.delay_ms = o.channel.paths == 2 ? o.channel.delay_ms : 0;
  r.tones = g.tones;
  if (air(o)) {
    // As the receiver sees them through its clock.
    const double c = 1 + p.clock_ppm * 1e-6;
    r.air = true;
    r.rate_hz = o.rate;
    r.clock_ppm = p.clock_ppm;
    r.freq_hz = g.freq_hz * c;
    r.dt_s = r.dt_s / c;
    // Drift is frequency over time, and the clock scales both, hence c twice.
    r.drift_hz_per_min = g.drift_hz_per_min * c * c;
  }
  return r;
}

}  // namespace vesk::corpus
