// The ideal receiver at known parameters: given where a transmission sits in
// a period of samples (its first sample, its frequency and its drift), the
// energies of its nine tones in each of the 85 symbols, soft decisions for
// the 207 channel bits from them, the interleaving undone, and the message
// decoded with decode9.
//
// The routines are independent of how the parameters were found: a receiver
// that searches a file for transmissions calls them with its own estimates.
// Costs are for one transmission; S is the samples per symbol.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "coding/coding.h"
#include "coding/periods.h"
#include "common/text.h"

namespace vesk::demod {

using coding::samplerate;         // samples per second
inline constexpr int ntones = 9;  // tone 0 (sync) and the eight data tones

// Samples per symbol of a period of `minutes` (1, 2, 5, 10 or 30): 6912,
// 15360, 40960, 82944 or 252000. None for another period.
using coding::samplespersymbol;

// Where a transmission sits in a period.
struct placement {
  // Index (from 0) of the transmission's first sample in the period: position
  // start + 1 in the convention that counts from 1, so a signal that starts
  // one second into its period has start 12000. It may lie before the period
  // (negative) or reach beyond its end.
  std::int64_t start = 0;
  double freq_hz = 0;           // tone 0 at the transmission's first sample
  double drift_hz_per_min = 0;  // every tone moves linearly at this rate
  int nsps = 0;                 // samples per symbol (> 0); the tone spacing is 12000 / nsps Hz
};

// The frequency (Hz) of tone `tone` (0..8) at sample index `i` of the period:
// freq_hz + tone * 12000 / nsps + drift_hz_per_min * (i - start) / (60 * 12000).
double tonefrequency(const placement& p, int tone, std::int64_t i);

// The energies of the nine tones in every symbol.
struct toneenergies {
  // e[j][k]: |sum of x(i) * exp(-j theta_k(i))|^2 over the samples of symbol
  // j (0..84), theta_k the phase of tone k as it moves with the drift; in
  // the squared units of the samples. White noise of variance v per sample
  // gives each entry the mean nsps * v; a steady tone of amplitude a adds
  // (a * nsps / 2)^2.
  std::array<std::array<double, ntones>, coding::nframe> e{};
  // false for a symbol not wholly inside the period (an erasure); its
  // energies are 0.
  std::array<bool, coding::nframe> present{};
};

// The tone energies of the transmission at `p` in the period `x` (samples in
// time order, index 0 first). Symbol j covers indices start + j * nsps to
// start + (j + 1) * nsps - 1. Cost: 9 * 85 * S multiply-adds (a Goertzel
// recurrence per tone), twice that and a complex rotation per sample when
// the drift is not 0: about 4 ms for a 2-minute transmission without drift
// on one core. An nsps below 1 stops the program.
toneenergies energies(std::span<const float> x, const placement& p);

// The soft value given to a channel bit that carries no information.
inline constexpr std::uint8_t erased = 128;

// The soft-value scale: the soft value of a bit is 128 + softscale * L,
// rounded and limited to 1..255, with L the bit's log-likelihood ratio
// (natural logarithm, positive for a 1). decode9's metric table reads about
// 128 + 10 to 13 L. Chosen by measurement near the 50 % point (the runs in
// bench/README.md, "The soft-value scales").
inline constexpr double softscale = 12.0;

// fadingsoftbits' scale and window: chosen by measurement with vesk check
// (bench/README.md, "The soft-value scales"): below 11 it loses without
// fading, above 12 through fading; windows of 4 to 12 symbols decode alike.
inline constexpr double fadingscale = 12.0;
inline constexpr int fadingwindow = 8;  // symbols on either side

// Soft values of the 207 channel bits in frame order (data symbol n of the
// 69, bits most significant first, at 3n, 3n + 1, 3n + 2), from the eight data
// tones of each data symbol. `noise` is the mean energy a tone holds from
// noise alone, in the units of `te` (nsps times the noise variance per sample
// for white noise); 0 or less is taken as a noise-free period. The signal's
// energy per symbol is estimated from the energies themselves (the total of
// the nine tones beyond the noise, averaged over the present symbols), and
// each bit's log-likelihood ratio is that of non-coherent detection of one of
// eight tones of that energy in Gaussian noise. Erased symbols give 128 for
// their three bits. Cost: 69 * 8 Bessel-function evaluations, negligible
// beside `energies`.
std::array<std::uint8_t, 3 * coding::ndata> softbits(const toneenergies& te, double noise,
                                                     double scale = softscale);

// Soft values for a signal that may fade, as the ideal receiver reads them:
// the same bits in the same order as softbits, each bit's log-likelihood
// ratio that of non-coherent detection of a signal with a steady part and a
// Rayleigh-faded part. Both are estimated from the symbols' energies beyond
// the noise (tone 0 of the sync symbols, the eight data tones of the data
// symbols): the faded share (the Rician factor K, steady over faded energy)
// from how much a symbol's energy differs from its neighbours' beyond what
// the noise explains, and each symbol's signal energy from the mean over the
// symbols within fadingwindow on either side, drawn towards the mean over
// the transmission as far as the noise of the local mean outweighs the
// signal's slow variation. A steady signal gets softbits' values, a symbol
// among faded ones values near 128. `noise` and erasures as for softbits.
// Cost: about 2 * 85 * 17 additions and 69 * 8 Bessel-function evaluations.
std::array<std::uint8_t, 3 * coding::ndata> fadingsoftbits(const toneenergies& te, double noise,
                                                           double scale = fadingscale);

// ln I0(x), I0 the modified Bessel function of order 0, within 1e-6, for any
// x (I0 is even); thread-safe.
double lni0(double x);

// The 206 soft values in the order the encoder emitted the bits, as decode9
// reads them: the interleaving of the first 206 frame-order values undone.
std::array<std::uint8_t, coding::nsym2> deinterleave(
    const std::array<std::uint8_t, 3 * coding::ndata>& frameorder);

// What the decoder made of one transmission.
struct decoded {
  msgtext message;         // 22 blanks when decoding failed
  int cycles_per_bit = 0;  // the decoder's cycles per decoded bit, also when it failed
  bool ok = false;         // a message was decoded (message not blank)
};

// decode9 on the soft values with the cycle limit `maxcyc` per bit. Cost: up to
// 103 * maxcyc decoder cycles; a clean signal needs about 103, noise the whole
// budget (about 1 ms for maxcyc 1000).
decoded decode(const std::array<std::uint8_t, coding::nsym2>& soft, int maxcyc);

}  // namespace vesk::demod
