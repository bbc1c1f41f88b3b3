// checkperiod and filenoise: the ideal receiver on the signals of one period.
#include <algorithm>
#include <cmath>
#include <limits>

#include "check/check.h"
#include "spectrum/spectrum.h"

namespace vesk::check {

std::string_view outcomename(outcome o) {
  switch (o) {
    case outcome::ok:
      return "ok";
    case outcome::wrong:
      return "wrong";
    // Leaves the switch to share the last return with values outside the enumerators.
    case outcome::failed:
      break;
  }
  return "failed";
}

// The nine tones span 8 spacings. Drift widens one side only: a signal that falls 2 Hz over its
// transmission has its lower edge 2 Hz lower and its upper edge unchanged.
spectrum::band signalband(const signal& s, int nsps) {
  const double spacing = static_cast<double>(demod::samplerate) / nsps;
  const double minutes = coding::nframe * static_cast<double>(nsps) / demod::samplerate / 60;
  const double moved = s.drift_hz_per_min * minutes;
  return {s.freq_hz + std::min(0.0, moved), s.freq_hz + 8 * spacing + std::max(0.0, moved)};
}

double filenoise(std::span<const float> x, std::span<const signal> infile, int nsps,
                 std::span<const spectrum::band> others) {
  std::vector<spectrum::band> bands;
  for (const signal& s : infile)
    bands.push_back(signalband(s, nsps));
  bands.insert(bands.end(), others.begin(), others.end());
  return spectrum::noisevariance(x, bands);
}

// Estimates the noise once for the whole period, then demodulates each signal by itself at its
// known placement. The results keep the order of infile, which checkall relies on.
std::vector<result> checkperiod(std::span<const float> x, int minutes,
                                std::span<const signal> infile, const options& opt,
                                std::span<const spectrum::band> others) {
  const int nsps = demod::samplespersymbol(minutes).value();
  const double v = filenoise(x, infile, nsps, others);
  std::vector<result> out;
  out.reserve(infile.size());
  for (const signal& s : infile) {
    // dt_s counts from the first sample, so the rounded product is a position from 0.
    const demod::placement p{std::llround(s.dt_s * demod::samplerate), s.freq_hz,
                             s.drift_hz_per_min, nsps};
    // Computed once and used twice, for the soft bits and for the measured SNR.
    const demod::toneenergies te = demod::energies(x, p);
    // nsps * v is the mean energy of white noise of variance v in one unnormalised DFT bin over
    // nsps samples.
    const demod::decoded d = demod::decode(
        demod::deinterleave(demod::fadingsoftbits(te, nsps * v, opt.scale)), opt.maxcyc);
    result r;
    r.decoded = d.message;
    r.cycles_per_bit = d.cycles_per_bit;
    // msgsent has lost its trailing blanks, so the decoded text is trimmed before the two are
    // compared.
    r.what = !d.ok                              ? outcome::failed
             : d.message.trimmed() == s.msgsent ? outcome::ok
                                                : outcome::wrong;
    // Measured from the sent tones, so a signal that failed to decode gets a level too.
    r.measured_snr_db = measuredsnr(x, p, te, s, infile, v);
    out.push_back(r);
  }
  return out;
}

}  // namespace vesk::check
