/*
 * Turns an interference description into a concrete list: the carriers, then the keyed signals,
 * then the bursts, numbered by one running counter. Each interferer has its own random stream and
 * a fixed draw number per property, so a draw that one kind skips shifts no other value. A change
 * in the number of carriers renumbers the keyed signals and bursts after them, and so changes
 * their values.
 */
#include <algorithm>
#include <cmath>

#include "channel/channel.h"

namespace vesk::channel {

std::string_view interferename(interferekind k) {
  switch (k) {
    case interferekind::carrier:
      return "carrier";
    case interferekind::keyed:
      return "keyed";
    case interferekind::fsk:
      return "fsk";
    case interferekind::psk:
      return "psk";
  }
  return "carrier";
}

std::vector<interferer> interferers(const interference& in, std::int64_t nsamples, double lo,
                                    double hi, std::uint64_t seed, std::uint32_t file) {
  std::vector<interferer> v;
  if (nsamples <= 0) return v;
  std::uint32_t i = 0;
  // Draws of interferer i: 0 frequency, 1 level, 2 drift, 3 phase, 4 speed,
  // 5 burst kind and tones, 6 width, 7 length, 8 start.
  auto steady = [&](interferekind kind, double lvlo, double lvhi) {
    const stream s(seed, domain::interferer, file, ++i);
    interferer f;
    f.kind = kind;
    f.freq_hz = s.uniform(0, lo, hi);
    f.level_db = s.uniform(1, lvlo, lvhi);
    f.drift_hz_per_min = s.uniform(2, -1, 1);
    f.phase = s.uniform(3, 0, 1);
    f.first = 0;
    f.last = nsamples - 1;
    // Words per minute w: a dot lasts 1.2 / w s.
    if (kind == interferekind::keyed) f.baud = s.uniform(4, 15, 30) / 1.2;
    v.push_back(f);
  };
  for (std::int64_t k = 0; k < in.carriers; ++k)
    steady(interferekind::carrier, in.carrierlo, in.carrierhi);
  for (std::int64_t k = 0; k < in.keyed; ++k)
    steady(interferekind::keyed, in.keyedlo, in.keyedhi);
  for (std::int64_t k = 0; k < in.bursts; ++k) {
    const stream s(seed, domain::interferer, file, ++i);
    interferer f;
    const std::int64_t pick = s.integer(5, 0, 3);  // psk, or fsk of 2, 4 or 8 tones
    f.kind = pick == 0 ? interferekind::psk : interferekind::fsk;
    f.width_hz = s.uniform(6, 200, 400);
    if (f.kind == interferekind::fsk) {
      f.tones = 1 << pick;
      // A width of 400 Hz shared by 8 tones gives 50 baud.
      f.baud = f.width_hz / f.tones;
    } else {
      f.baud = f.width_hz / 2;
    }
    // Capped at half the band so that the range of centres can't turn inside out: in a 300 Hz band
    // a 400 Hz burst gets half = 150 and sits at the middle.
    const double half = std::min(f.width_hz / 2, (hi - lo) / 2);
    f.freq_hz = s.uniform(0, lo + half, hi - half);
    f.level_db = s.uniform(1, in.burstlo, in.bursthi);
    f.phase = s.uniform(3, 0, 1);
    const auto len =
        std::min(nsamples, static_cast<std::int64_t>(std::floor(s.uniform(7, 2, 10) * samplerate)));
    // A burst cut to the whole period leaves 0 as its only start.
    f.first = s.integer(8, 0, nsamples - len);
    f.last = f.first + len - 1;
    v.push_back(f);
  }
  return v;
}

}  // namespace vesk::channel
