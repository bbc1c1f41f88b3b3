// The receiver's stages, shared by its files and its tests; nothing outside
// search/ uses them.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "coding/coding.h"
#include "demod/demod.h"
#include "fft/fft.h"
#include "search/search.h"

namespace vesk::search::detail {

using cfloat = std::complex<float>;

// Transforms come from fft/ in single precision (see fft/fft.h for why):
// buffers from fft::allocate, plans from fft::plan<float>.

// ---- Short-time spectra --------------------------------------------------------

// Powers of windows one symbol long (nsps samples, zero-padded to 2 nsps, so
// bins are half a tone spacing apart), a quarter of a symbol apart. Window w
// starts at sample w * hop; only bins klo .. klo + nbins - 1 are kept.
struct spectra {
  int nsps = 0;
  int hop = 0;
  int nwin = 0;
  int klo = 0;
  int nbins = 0;
  std::vector<float> p;  // [window][bin - klo]
  float noise = 0;       // mean power of a bin holding noise only
  float clip = 0;        // the clipped sync score's limit (see syncscore)

  float at(int w, int k) const {
    return p[static_cast<std::size_t>(w) * static_cast<std::size_t>(nbins) +
             static_cast<std::size_t>(k - klo)];
  }
  double binhz() const { return samplerate / (2.0 * nsps); }
};

// The spectra of samples x for tone 0 between freqlo and freqhi, with room for
// the eight tones above and `extrabins` more on either side (for drift).
spectra shorttimespectra(std::span<const float> x, int nsps, double freqlo, double freqhi,
                         int extrabins);

// ---- Candidates ------------------------------------------------------------------

struct candidate {
  std::int64_t start = 0;  // first sample of the signal (may be negative)
  double freq_hz = 0;      // tone 0 at the start
  double drift_hz_per_s = 0;
  double score = 0;  // sync score in noise standard deviations
};

// Sync score at window w, bin k, drift of `driftbins` half-spacings over the
// signal: the power on tone 0 at the 16 sync symbols against the mean of the
// eight other tones there, summed, over its standard deviation in noise.
// Symbols outside the spectra do not count; with fewer than 8 inside the
// score is 0. `clipped`: each power counts at most s.clip (20 times the
// noise, or in a period nearly free of noise a thousandth of its strongest
// bin), so
// that a strong signal's data tones, which fall on the tone 0 of many a
// hypothesis near it, do not outscore a weak signal's whole sync pattern.
double syncscore(const spectra& s, int w, int k, double driftbins, bool clipped = false);

// At most `most` candidates over the search range, scoring at least
// `minscore`: the strongest local maxima of the full sync score and of the
// clipped one in turn (each of the latter placed where the full score peaks
// near it), none within half a symbol, a spacing and a drift step of
// another. Their score is the full one.
std::vector<candidate> findcandidates(const spectra& s, const searchparams& p, double minscore,
                                      int most);

// ---- Baseband ------------------------------------------------------------------

// The spectrum of a whole period, from which the neighbourhood of any
// frequency comes back as a complex baseband signal of 16 samples per symbol.
struct wideband {
  int nsps = 0;
  int decim = 0;  // samples per baseband sample: nsps / 16
  int m = 0;      // baseband samples (the inverse transform's size)
  std::int64_t nfft = 0;
  std::int64_t nvalid = 0;   // baseband samples inside the period
  fft::buffer<cfloat> bins;  // nfft / 2 + 1

  double binhz() const { return static_cast<double>(samplerate) / static_cast<double>(nfft); }
};

wideband makewideband(std::span<const float> x, int nsps);

// The first n samples of the period whose spectrum wb holds (after
// subtract, the period without the signals it removed), in the buffer of
// their transform (so that a 30-minute period needs one copy, not two).
struct rebuilt {
  fft::buffer<cfloat> buffer;
  std::size_t n = 0;
  std::span<const float> samples() const {
    return {reinterpret_cast<const float*>(buffer.get()), n};
  }
};
rebuilt samplesof(const wideband& wb, std::size_t n);

// The baseband signal around centre_hz into z (m values from fft::allocate):
// the period shifted down by the returned frequency (the nearest bin to
// centre_hz), band-limited to +-8 tone spacings and sampled every decim
// samples from sample `shift` on (0 <= shift < decim, any fraction).
double extract(const wideband& wb, double centre_hz, double shift, cfloat* z);

// ---- A band that follows the drift --------------------------------------------

// A stretch of baseband samples [from, to) and the bin its band is centred on.
struct stretch {
  std::int64_t from = 0, to = 0;
  std::int64_t bin = 0;
};

// The stretches of a signal whose middle tone sounds at centre_hz at its first
// sample, baseband sample n0, and drifts drift_hz_per_s from there: its length cut
// into as few equal stretches as keep its drift within each to a few tone
// spacings (one for a signal that drifts less), each centred on the bin where
// the middle tone is in the middle of the stretch; the first reaches back to
// the period's start and the last on to its end.
std::vector<stretch> stretches(const wideband& wb, double centre_hz, double drift_hz_per_s,
                               std::int64_t n0);

// extract's baseband around a drifting signal (centre_hz, drift_hz_per_s and n0 as
// for stretches): each stretch of z from the band around it, all shifted down
// by the returned frequency (the bin nearest to the middle tone in the middle
// of the signal), so that however far the signal drifts its tones stay inside.
// scratch: wb.m values from fft::allocate.
double extractalong(const wideband& wb, double centre_hz, double drift_hz_per_s, std::int64_t n0,
                    double shift, cfloat* z, cfloat* scratch);

// The inverse: takes the baseband signal x (shifted down by `common`, as
// extractalong returned it, and with the same centre_hz, drift_hz_per_s, n0 and
// shift) out of wb's bins, each stretch from the band it came from.
void removealong(wideband& wb, const cfloat* x, double common, double centre_hz,
                 double drift_hz_per_s, std::int64_t n0, double shift, cfloat* scratch);

// ---- Tone powers -----------------------------------------------------------------

inline constexpr int ntones = demod::ntones;
inline constexpr int perbaseband = 16;  // baseband samples per symbol

// twiddles()[m][n] = exp(-2 pi i (m - 4) n / 16): the correlation of a
// symbol of 16 baseband samples with tone m of a mixed-down hypothesis.
const std::array<std::array<cfloat, perbaseband>, ntones>& twiddles();

// Tone powers in demod's form: energies of the nine tones of every symbol
// (here in the baseband's units) and which symbols lie inside the period.
using tonepowers = demod::toneenergies;

// mixdown: y = z turned so that the hypothesis's tone m sits at (m - 4)
// spacings, that is bin m - 4 of a 16-point transform of each symbol: tone 4
// of the hypothesis is offset_hz above the baseband's zero at the signal's
// start and drifts drift_hz_per_s from there. The signal's first sample is
// baseband sample n0 (period sample n0 * decim), where the drift starts; all
// wb.nvalid samples are written. powersat: the nine tone powers of every symbol of y.
void mixdown(const wideband& wb, const cfloat* z, double offset_hz, double drift_hz_per_s,
             std::int64_t n0, cfloat* y);
// Symbols not wholly inside the period get energies 0 and present false.
void powersat(const wideband& wb, const cfloat* y, std::int64_t n0, tonepowers& tp);
// powersat's powers at n0, n0 + 1, ..., n0 + count - 1 into tp[0 .. count - 1],
// each symbol's correlations slid on from one start to the next (equal to
// powersat's to the rounding of a few steps) at a quarter of the cost.
void powersfrom(const wideband& wb, const cfloat* y, std::int64_t n0, int count, tonepowers* tp);

// Mean noise power of one tone: from the median of all tones of the symbols
// inside, allowing for the one tone of nine that carries the signal.
double tonenoise(const tonepowers& tp);

// ---- Refinement ------------------------------------------------------------------

struct hypothesis {
  double freq_hz = 0;  // tone 0 at the start
  double drift_hz_per_s = 0;
  std::int64_t start = 0;  // where the energy collects: the signal's first sample + decim / 2
  std::int64_t n0 = 0;     // the same in baseband samples of the shifted baseband
  double shift = 0;        // the baseband's shift, samples
};

// The best hypothesis near candidate c, within the search range's drifts,
// with its tone powers in tp (and z and y, scratch of wb.m values, holding
// its baseband).
hypothesis refine(const wideband& wb, const candidate& c, const searchparams& p, cfloat* z,
                  cfloat* y, tonepowers& tp);

// ---- Guard ----------------------------------------------------------------------

// How well the tones of a message fit the powers: symbols whose strongest
// tone is the message's, and the signal-to-noise ratio of one symbol from the
// message's tones against the others.
struct fit {
  int agree = 0;
  double ratio = 0;
};
fit fittones(const tonepowers& tp, const coding::tones& t);

// ---- Subtraction ----------------------------------------------------------------

// Removes from wb's bins the transmission of the tones t near hypothesis h
// (as refine left it): its start is refined to a fraction of a baseband
// sample, its complex amplitude measured at each symbol (or half symbol, when
// that fits a fading signal better than noise would explain) on the symbol's
// own tone and taken linearly from one middle to the next (so a fade or a
// frequency a little off is followed), and the waveform so rebuilt is taken
// out of the band around it. z and y are scratch of wb.m values.
// `noise` is tonenoise's of the hypothesis.
void subtract(wideband& wb, const hypothesis& h, const coding::tones& t, double noise, cfloat* z,
              cfloat* y);

}  // namespace vesk::search::detail
