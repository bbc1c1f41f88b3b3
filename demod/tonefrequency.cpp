// tonefrequency: where tone k of a transmission sounds at a given sample.
#include "demod/demod.h"

namespace vesk::demod {

double tonefrequency(const placement& p, int tone, std::int64_t i) {
  const double spacing = static_cast<double>(samplerate) / p.nsps;
  const double seconds = static_cast<double>(i - p.start) / samplerate;
  return p.freq_hz + tone * spacing + p.drift_hz_per_min * seconds / 60.0;
}

}  // namespace vesk::demod
