/*
 * Synthesises one planned file in the workspace and writes it out. Noise or silence comes first,
 * then the signals, impulses and interferers are added, and the receiver's stages run over the
 * sum. The result lands in ws.iwave, or in ws.values when air(o) holds. writesample() chooses the
 * buffer by the same test, so it needs the workspace that makefile() has just filled with the same
 * options.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "corpus/corpus.h"
#include "samples/samples.h"

namespace vesk::corpus {

std::vector<truthrow> makefile(const options& o, const fileplan& p, workspace& ws) {
  const bool other = air(o);
  const std::int64_t nfile = coding::samplesperfile(o.minutes);
  // Through a clock of c = 1 + p 1e-6 the file's n samples at its rate hold
  // c n of the synthesis's, and the resampler's filter reaches a few ms
  // past them: a second more.
  const fileview view = viewof(o, p);
  const double c = view.clock;
  const std::int64_t npts = view.synthesis;
  // resize() keeps old values when a workspace is used again, so a file without noise has to be
  // filled with zeros below.
  ws.dat.resize(static_cast<std::size_t>(npts));
  ws.iwave.resize(static_cast<std::size_t>(other ? 0 : npts));
  if (p.noisy) {
    if (o.noisebed)
      fillbed(ws.dat, *o.noisebed,
              bedoffset(o.seed, p.k, static_cast<std::int64_t>(o.noisebed->size()), nfile));
    else
      channel::fillnoise(ws.dat, o.seed, static_cast<std::uint32_t>(p.k));
    if (o.classa > 0)
      channel::classanoise(ws.dat, o.classa, o.classagamma, o.seed,
                           static_cast<std::uint32_t>(p.k));
  } else
    std::fill(ws.dat.begin(), ws.dat.end(), 0.0f);
  const std::int32_t nsps = coding::samplespersymbol(o.minutes).value();
  std::vector<truthrow> rows;
  rows.reserve(p.signals.size());
  for (std::size_t s = 0; s < p.signals.size(); ++s) {
    const plannedsignal& g = p.signals[s];
    channel::signal sig;
    sig.freq_hz = g.freq_hz;
    sig.start = g.start;
    sig.snr_db = g.snr_db;
    sig.drift_hz_per_min = g.drift_hz_per_min;
    sig.tones = g.tones;
    sig.nsps = nsps;
    const channel::added a =
        channel::addsignal(ws.dat, sig, o.channel, o.seed, static_cast<std::uint32_t>(p.k),
                           static_cast<std::uint32_t>(s + 1));
    truthrow r = plannedrow(o, p, s);
    // A mean power of 0.5 gives 0 dB and 1 gives about 3 dB; with no power the row gets minus
    // infinity.
    r.realised_snr_db = a.meanpower > 0 ? 10 * std::log10(2 * a.meanpower)
                                        : -std::numeric_limits<double>::infinity();
    // Positions in the rows count from 1, those in a from 0. The end is held to the file's nfile
    // samples, because the synthesis can run longer when a clock is set.
    r.first_sample = a.first + 1;
    r.last_sample = std::min(a.last, nfile - 1) + 1;
    rows.push_back(std::move(r));
  }
  const auto file = static_cast<std::uint32_t>(p.k);
  if (hasimpulses(o)) {
    const auto crashes = channel::impulses(o.impulses, npts, o.seed, file);
    for (std::size_t j = 0; j < crashes.size(); ++j)
      channel::addimpulse(ws.dat, crashes[j], o.seed, file, static_cast<std::uint32_t>(j));
  }
  if (hasinterferers(o)) {
    const auto band = interferenceband(o);
    const auto others = channel::interferers(o.interference, npts, band[0], band[1], o.seed, file);
    for (std::size_t i = 0; i < others.size(); ++i)
      channel::addinterferer(ws.dat, others[i], o.seed, file, static_cast<std::uint32_t>(i + 1));
  }
  // The receiver's chain: the blanker on the wide signal, the filter, the AGC.
  if (o.blanker) channel::blank(ws.dat);
  if (o.passhi > 0) channel::passband(ws.dat, o.passlo, o.passhi);
  if (!o.agc.empty()) channel::agc(ws.dat, o.agc == "fast" ? channel::agcfast : channel::agcslow);
  // The plain layout ends here, and the rows keep what plannedrow() put in their file positions
  // and clipped count.
  if (!other) {
    for (std::size_t i = 0; i < ws.dat.size(); ++i)
      ws.iwave[i] = samples::tosample(ws.dat[i]);
    return rows;
  }

  // Another layout: the values in 16-bit counts at the level asked for,
  // resampled to the file's rate through the clock.
  const float gain = o.leveldbfs ? static_cast<float>(32768.0 * std::pow(10.0, *o.leveldbfs / 20))
                                 : samples::scale;
  // A level of -20 dBFS makes the gain 3276.8.
  for (float& v : ws.dat)
    v *= gain;
  const std::int64_t nout = view.filesamples;
  ws.values.resize(static_cast<std::size_t>(nout));
  // At the synthesis rate without a clock, nout equals nfile and so the length of ws.dat, and a
  // copy is enough.
  if (o.rate == coding::samplerate && !o.clock)
    std::copy(ws.dat.begin(), ws.dat.begin() + nout, ws.values.begin());
  else
    audio::resample(ws.dat, coding::samplerate, o.rate / c, ws.values);
  // Counted over the whole file after resampling, so each row carries the same number.
  const std::int64_t clipped = audio::saturated(ws.values, o.bits);
  for (truthrow& r : rows) {
    // filesample() counts from 0, hence the 1 taken off and put back.
    r.file_first_sample = view.filesample(r.first_sample - 1) + 1;
    r.file_last_sample = view.filesample(r.last_sample - 1) + 1;
    r.clipped = clipped;
  }
  return rows;
}

void writesample(outfile::pending& file, const options& o, const workspace& ws) {
  if (air(o))
    audio::writevalues(file, ws.values, layoutof(o));
  else
    audio::writefile(file, ws.iwave, o.format);
}

}  // namespace vesk::corpus
