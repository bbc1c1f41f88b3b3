#include <algorithm>
#include <cmath>

#include "corpus/corpus.h"

namespace vesk::corpus {

fileview viewof(const options& o, const fileplan& p) {
  fileview v;
  const std::int64_t nfile = coding::samplesperfile(o.minutes);
  v.clock = 1 + p.clock_ppm * 1e-6;
  v.scale = o.rate / (coding::samplerate * v.clock);
  v.covered =
      o.clock ? static_cast<std::int64_t>(std::ceil(static_cast<double>(nfile) * v.clock)) : nfile;
  // The resampler's filter reaches a few ms past the file's end: a second
  // more of the synthesis.
  v.synthesis = o.clock ? v.covered + coding::samplerate : nfile;
  v.filesamples = nfile * o.rate / coding::samplerate;
  return v;
}

std::int64_t fileview::filesample(std::int64_t at) const {
  return std::clamp<std::int64_t>(std::llround(static_cast<double>(at) * scale), 0,
                                  filesamples - 1);
}

}  // namespace vesk::corpus
