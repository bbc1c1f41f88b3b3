// The channel: what happens to a VESK signal between a transmitter and a
// receiver's sample file. Seeded counter-based randomness, Gaussian noise,
// the Watterson fading model and the synthesis of one signal with its start,
// frequency, drift and fading.
//
// Randomness. Every random value is a pure function of the seed and of
// counters naming what it is for (a domain, the file, the signal, the draw),
// from Random123's Philox4x32-10 keyed by the seed. So any file, and any
// signal of it, can be made alone, on any thread, in any order, with the same
// result. Normal variates come from transforms written here once (the normal
// quantile for the noise, Box-Muller for the fading), not from
// std::normal_distribution, whose output differs between libraries.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "coding/coding.h"
#include "coding/periods.h"

namespace vesk::channel {

using coding::samplerate;

// What a random value is for: the values of different domains never share a
// counter.
enum class domain : std::uint32_t {
  noise = 1,         // the noise of a file, by sample
  file = 2,          // a file's own choices (its signal count)
  signal = 3,        // a signal's choices (message, frequency, start, level, drift)
  fading1 = 4,       // the first path's fading process
  fading2 = 5,       // the second path's
  impulse = 6,       // a file's static crashes: arrival times, amplitudes, signs
  impulseshape = 7,  // the wideband tail of crash j (signal j + 1), by sample
  interferer = 8,    // an interferer's choices (signal: its number, from 1)
  keying = 9,        // its keying or data symbols, by element
  classa = 10,       // the class A noise's impulse counts, by sample
  noisebed = 11,     // where a file's noise starts in a recorded noise bed
};

// The four 32-bit words of Philox4x32-10 keyed by `seed` at the counter
// (draw, signal, file, domain).
std::array<std::uint32_t, 4> philox(std::uint64_t seed, domain d, std::uint32_t file,
                                    std::uint32_t signal, std::uint32_t draw);

// A uniform value in (0, 1] from 64 random bits: (top 53 bits + 1) x 2^-53.
double uniform53(std::uint32_t hi, std::uint32_t lo);

// Two independent standard normal values from two uniforms in (0, 1]:
// sqrt(-2 ln u1) x (cos 2 pi u2, sin 2 pi u2), in double precision.
std::array<double, 2> boxmuller(double u1, double u2);

// A uniform value in (0, 1) from 64 random bits: (top 52 bits + 1/2) x 2^-52,
// so from 2^-53 to 1 - 2^-53.
double uniformopen(std::uint32_t hi, std::uint32_t lo);

// The standard normal quantile: x with Phi(x) = p, 0 < p < 1, relative error
// about 1e-16 (rational approximations of the centre and the tails). Of a
// uniformopen value it gives a standard normal value, within +-8.22.
double normalquantile(double p);

// The random values of one (seed, domain, file, signal): draw n gives two
// uniforms and, from them, two normals.
class stream {
 public:
  stream(std::uint64_t seed, domain d, std::uint32_t file, std::uint32_t signal)
      : seed_(seed), d_(d), file_(file), signal_(signal) {}
  // The two uniforms in (0, 1] of draw n.
  std::array<double, 2> uniforms(std::uint32_t n) const;
  // A uniform value in [lo, hi) from draw n (its first uniform); lo when
  // lo == hi.
  double uniform(std::uint32_t n, double lo, double hi) const;
  // A whole number in lo..hi (lo <= hi, hi - lo < 2^32) from draw n: 64
  // random bits modulo the count, a bias below 2^-32.
  std::int64_t integer(std::uint32_t n, std::int64_t lo, std::int64_t hi) const;
  // The two standard normal values of draw n.
  std::array<double, 2> normals(std::uint32_t n) const;

 private:
  std::uint64_t seed_;
  domain d_;
  std::uint32_t file_, signal_;
};

// Fills dat with the noise of file `file`: sample i (from 0) is the normal
// quantile of the (i mod 2)-th uniformopen value of draw i / 2 of (seed,
// noise, file, 0) (words 0 and 1, or 2 and 3), rounded to single precision.
// Unit variance per sample.
void fillnoise(std::span<float> dat, std::uint64_t seed, std::uint32_t file);

// ---- Fading -------------------------------------------------------------------

// A channel: paths of equal mean power, each a complex Gaussian (Rayleigh)
// process with a Gaussian Doppler spectrum whose 2-sigma width is doppler_hz;
// the second path delayed by delay_ms. doppler_hz 0 means no fading: each
// path's gain is 1/sqrt(paths).
struct model {
  std::string name = "awgn";  // awgn, good, moderate, poor, flutter or custom
  double doppler_hz = 0;
  double delay_ms = 0;
  int paths = 1;  // 1 or 2
};

// The CCIR 520 / ITU-R F.1487 set: awgn (no fading, one path), good (0.5 ms,
// 0.1 Hz), moderate (1 ms, 0.5 Hz), poor (2 ms, 1 Hz), flutter (0.5 ms,
// 10 Hz), each with two paths. Empty name for another name.
std::optional<model> preset(std::string_view name);

// The delay in whole samples at 12000 Hz: delay_ms x 12 rounded, 0 for one
// path.
std::int64_t delaysamples(const model& m);

// The complex gain of one path of a signal, g(n) at sample n (from 0, the
// signal's first sample) for 0 <= n < nsamples. White complex Gaussian values
// at a slow rate (12000 / decimation per second, draw j of (seed, d, file,
// signal) the j-th) are shaped by a Gaussian filter whose amplitude response
// is the square root of the Doppler power spectrum, so that the process's own
// power spectrum is the Gaussian of 2 sigma = doppler_hz; the shaped values
// are interpolated linearly to every sample. Mean power over the ensemble:
// 1 / paths. With doppler_hz 0 the gain is 1 / sqrt(paths) throughout. A
// process slower than the signal (a decimation beyond nsamples, a spread
// below about 0.6 mHz for the shortest period) is constant: one complex
// Gaussian value of power 1 / paths (draw 0).
class fading {
 public:
  fading(const model& m, std::int64_t nsamples, std::uint64_t seed, domain d, std::uint32_t file,
         std::uint32_t signal);
  std::int64_t decimation() const { return decimation_; }
  // The shaped values at the slow rate: value k is g(k x decimation).
  std::span<const std::complex<double>> slow() const { return slow_; }

  // The gain between slow values k and k + 1: g(k x decimation + t) is
  // at(t) for 0 <= t < decimation, the start plus t steps of a
  // decimation-th of the difference. addsignal reads its gains this way.
  struct piece {
    double re0, im0;  // g(k x decimation)
    double dre, dim;  // the change from one sample to the next
    std::complex<double> at(double t) const { return {re0 + t * dre, im0 + t * dim}; }
  };
  piece between(std::int64_t k) const {
    const std::complex<double> g0 = slow_[k], g1 = slow_[k + 1];
    const double d = static_cast<double>(decimation_);
    return {g0.real(), g0.imag(), (g1.real() - g0.real()) / d, (g1.imag() - g0.imag()) / d};
  }
  // g(n).
  std::complex<double> at(std::int64_t n) const {
    const std::int64_t k = n / decimation_;
    return between(k).at(static_cast<double>(n - k * decimation_));
  }

 private:
  std::int64_t decimation_ = 1;
  std::vector<std::complex<double>> slow_;
};

// The slow rate's decimation for a Doppler spread: 12000 / (35.5 x doppler_hz)
// rounded down, at least 1 (the filter then spans about 65 slow samples) and
// at most 2^62 (also for a spread of 0 or one too small to divide by).
std::int64_t fadingdecimation(double doppler_hz);

// ---- One signal ---------------------------------------------------------------

// A signal as it is put into a file.
struct signal {
  double freq_hz = 0;      // tone 0 at the signal's first sample
  std::int64_t start = 0;  // index (from 0) of its first sample; may be negative
  double snr_db = 0;       // amplitude 10^(snr_db / 20)
  double drift_hz_per_min = 0;
  coding::tones tones{};
  std::int32_t nsps = 0;  // samples per symbol
};

// What adding a signal did.
struct added {
  std::int64_t first = 0;  // first index (from 0) it occupies in the file
  std::int64_t last = -1;  // last index; last < first when none
  double meanpower = 0;    // mean of the squared samples it added, over first..last
};

// Adds the signal to dat through the channel: path 1 undelayed, path 2 (if
// any) delayed by delaysamples(m) (which may be 0: the two then add at the
// same sample); their gains from fading with (seed, fading1/fading2, file,
// signalno). The waveform is A Im(g1(n) z(n) + g2(n) z(n - d)), z(n) the unit
// phasor of the continuous-phase FSK with linear drift: the phase carries one
// increment at the first sample, 2 pi f(n) / 12000 at sample n, with
// f(n) = freq_hz + tone x 12000 / nsps + drift_hz_per_min x n / 720000.
// Samples outside dat are left out (the signal is cut there).
added addsignal(std::span<float> dat, const signal& s, const model& m, std::uint64_t seed,
                std::uint32_t file, std::uint32_t signalno);

// ---- Impulsive noise ------------------------------------------------------------

// Static crashes: arrivals a Poisson process of `rate` per second; crash j
// sounds from sample first_j = floor(t_j x 12000), t_j the sum of j + 1
// exponential gaps of mean 1 / rate (gap j from the first uniform of draw j
// of (seed, impulse, file, 0)). Its peak, in units of the noise's rms per
// sample, is 10^(level_db / 20) x u^(-1 / impulsealpha), u the second uniform
// of draw j: a Pareto law (heavy-tailed, of infinite variance for an alpha
// below 2), so that most crashes are near the level and a few are far above.
struct impulselaw {
  double rate = 0;  // per second; 0: none
  double level_db = 20;
};
inline constexpr double impulsealpha = 1.5;
// The crash's decay: 1 ms (12 samples), over 8 decays (96 samples).
inline constexpr std::int64_t impulsetau = 12;
inline constexpr std::int64_t impulselength = 8 * impulsetau;

struct impulse {
  std::int64_t first = 0;  // index (from 0) of its first sample, its peak
  std::int64_t last = 0;   // its last sample in the file
  double peak = 0;         // the first sample's value (signed), noise rms units
};

// The crashes of file `file` of nsamples samples, in time order.
std::vector<impulse> impulses(const impulselaw& law, std::int64_t nsamples, std::uint64_t seed,
                              std::uint32_t file);

// Adds crash number j (from 0) to dat: sample first + n is peak at n = 0 and
// |peak| x exp(-n / impulsetau) x v_n for 0 < n < impulselength, v_n
// uniform in [-1, 1) from draw n of (seed, impulseshape, file, j + 1): a
// wideband (white) burst decaying exponentially.
void addimpulse(std::span<float> dat, const impulse& c, std::uint64_t seed, std::uint32_t file,
                std::uint32_t j);

// A noise blanker as receivers have it: a running mean m of |x| over about
// blankerspan samples (x -> m + (|x| - m) / blankerspan, from the median of
// |x| over the first 2048 samples, not updated while blanking); a sample
// above blankerfactor x m starts a blank: samples are set to 0 from it until
// blankerhold samples in a row stay below the threshold. Gaussian noise
// alone (threshold near 8 sigma) and steady signals are left as they are.
// Returns the samples blanked.
inline constexpr double blankerfactor = 10;
inline constexpr double blankerspan = 256;
inline constexpr std::int64_t blankerhold = 24;  // 2 ms
std::int64_t blank(std::span<float> dat);

// Middleton's class A noise from the unit noise in dat (fillnoise's): sample
// i is scaled by sqrt((m / A + gamma) / (1 + gamma)), m the number of
// impulses active at it, Poisson of mean A (the impulsive index) by inverting
// its distribution at the first uniform of draw i of (seed, classa, file, 0);
// gamma is the ratio of the Gaussian part's power to the impulsive part's.
// The mean power stays 1: the level set means what it means in Gaussian
// noise. Requires A > 0 and gamma > 0.
void classanoise(std::span<float> dat, double a, double gamma, std::uint64_t seed,
                 std::uint32_t file);

// ---- The receiver's passband ---------------------------------------------------

// An SSB filter from lo to hi Hz: a linear-phase FIR of passbandtaps taps,
// the difference of two windowed-sinc lowpass filters cut at hi and lo (their
// -6 dB points), windowed by Kaiser's window of beta 5.653 (a stop band 60 dB
// down, a transition 100 Hz wide: the response is within 0.01 dB of 0 dB from
// lo + 50 to hi - 50 Hz, -6 dB at lo and hi, 60 dB down or more below
// lo - 50 and above hi + 50 Hz). Applied centred, so that nothing is delayed:
// sample n of the output sums tap k times input n + k - (taps - 1) / 2, the
// input 0 outside the file.
inline constexpr int passbandtaps = 437;
std::vector<double> passbandfilter(double lo, double hi);
void passband(std::span<float> dat, double lo, double hi);

// The receiver's AGC, after the filter: an envelope e follows |x| up with
// a time constant of agcattack seconds and decays by the `decay` time
// constant (agcfast 0.1 s, agcslow 1 s) when |x| is below it; each sample is
// multiplied by min(1, agctarget / e), so that the noise alone (agctarget
// is 4 times its rms) passes as it is and a strong signal or crash pulls the
// gain down, which then recovers at the decay's pace.
inline constexpr double agcattack = 0.001;
inline constexpr double agcfast = 0.1, agcslow = 1.0;
inline constexpr double agctarget = 4;
void agc(std::span<float> dat, double decay);

// ---- Interferers -------------------------------------------------------------

enum class interferekind { carrier, keyed, fsk, psk };
std::string_view interferename(interferekind k);  // carrier, keyed, fsk, psk

// One interfering station in a file.
struct interferer {
  interferekind kind = interferekind::carrier;
  double freq_hz = 0;   // at its first sample; a burst's centre
  double width_hz = 0;  // a burst's tones or main lobe; 0 for a carrier
  double drift_hz_per_min = 0;
  std::int64_t first = 0, last = 0;  // indices from 0
  double level_db = 0;               // amplitude 10^(level_db / 20), as a signal's snr_db
  double phase = 0;                  // cycles at the first sample
  double baud = 0;                   // keyed: dots per second; fsk, psk: symbols per second
  int tones = 0;                     // fsk: 2, 4 or 8
};

// How many and how strong, each kind's level uniform in lo..hi dB.
struct interference {
  std::int64_t carriers = 0, keyed = 0, bursts = 0;
  double carrierlo = -10, carrierhi = 10;
  double keyedlo = -10, keyedhi = 10;
  double burstlo = -10, bursthi = 10;
};

// The interferers of a file in band lo..hi Hz: the carriers, then the keyed
// carriers, then the bursts, interferer i (from 1) drawing from (seed,
// interferer, file, i). A carrier or keyed carrier sounds through the file at
// a frequency uniform in the band drifting by a rate uniform in +-1 Hz per
// minute, the keyed one sending random Morse at 15 to 30 words per minute. A
// burst lasts 2 to 10 s from a random time within the file: fsk (2, 4 or 8
// tones spaced width / tones apart at as many symbols per second) or psk (two
// phases, raised-cosine transitions, width / 2 symbols per second), width
// uniform in 200..400 Hz, the whole width within the band.
std::vector<interferer> interferers(const interference& in, std::int64_t nsamples, double lo,
                                    double hi, std::uint64_t seed, std::uint32_t file);

// Adds interferer i (from 1) to dat, its keying or symbols from (seed,
// keying, file, i).
void addinterferer(std::span<float> dat, const interferer& f, std::uint64_t seed,
                   std::uint32_t file, std::uint32_t i);

}  // namespace vesk::channel
