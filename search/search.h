// The blind receiver: searches the samples of one period for transmissions,
// with no knowledge of their start, frequency or drift, and decodes them.
//
// Samples are at 12000 per second, any scale (the receiver measures the
// noise itself). Times count from the period's first sample: a signal whose
// first sample is sample i (from 0) has dt = i / 12000 s. A signal's
// frequency is that of tone 0 (the sync tone) at its first sample; with a
// drift of r Hz per minute tone 0 sounds at f + r t / 60 at t seconds after
// it, and tone m at m tone spacings above that.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "coding/periods.h"
#include "common/text.h"

namespace vesk::search {

using coding::samplerate;  // the periods, their symbols and samples: coding/periods.h

// The widest drift the search holds in a period of `minutes`, Hz per minute
// either way (0 for no such period): a drift that moves a tone by a quarter
// of the tone spacing within one symbol, 60 * 12000^2 / (4 nsps^2). Beyond
// it a symbol's tone smears over the coarse spectra's bins and the sync
// scores fade; the baseband follows any drift (see refine). 45.2 Hz/min for
// 1-minute periods, 9.16 for 2, 1.29 for 5, 0.314 for 10 and 0.0340 for 30.
double maxdrift(int minutes);

// The drifts searched by default, Hz per minute either way: what stations
// drift by (a crystal warming up, a transceiver on the move), within
// maxdrift for the period.
inline constexpr double defaultdrift = 1.0;

// Where to search and how hard.
struct searchparams {
  double freqlo = 1200;  // tone 0 at the signal's start, lowest and highest
  double freqhi = 1600;
  double dtlo = -1;  // start, seconds from the period's first sample
  double dthi = 4;
  // Drift, Hz per minute; decodeperiod searches this range within maxdrift.
  double driftlo = -defaultdrift;
  double drifthi = defaultdrift;
  int candidates = 40;  // most candidates tried per pass
  int maxcyc = 1000;    // decoder's cycle limit per bit
  int passes = 1;       // searches: each after the one before has taken its
                        // decodes out of the samples (stops early when a
                        // pass decodes nothing)
  int minagree = 0;     // false-decode guard: least symbols of the 85 whose
                        // strongest tone is the re-encoded one; 0: the
                        // default, below 0: no guard (to measure it)
};

// The guard's threshold when `minagree` is 0. Measured on 2-minute noise: at
// the strongest candidates the tones of an arbitrary message agree at 12.8
// symbols on the average and at 25 at most in 20000 trials; decodes of real
// signals near the 50 % point (1 and 2 minutes, no fading and moderate
// fading) agreed at 46 symbols or more in 916 decodes.
inline constexpr int defaultminagree = 30;

struct decoded {
  double freq_hz = 0;  // tone 0 at the signal's start
  double dt_s = 0;     // start, seconds
  double drift_hz_per_min = 0;
  msgtext message;    // as decoded
  double snr_db = 0;  // estimated, vesksim's convention (unit noise per sample)
  int cycles_per_bit = 0;
  int agree = 0;     // symbols whose strongest tone is the re-encoded one
  int symbols = 0;   // symbols inside the period
  double score = 0;  // sync score of the candidate, noise standard deviations
};

// Every transmission found in `samples`, a whole period of `minutes`
// (samples.size() == coding::samplesperfile(minutes); anything else stops the
// program). The drifts searched are params' range cut to maxdrift(minutes)
// either way. Each message is reported once per frequency: decodes of one
// message within two tone spacings are one signal. Sorted by frequency.
// Safe to call from several threads at once.
std::vector<decoded> decodeperiod(std::span<const float> samples, int minutes,
                                  const searchparams& params);

}  // namespace vesk::search
