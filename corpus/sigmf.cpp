// A SigMF record of a sample file: its data type, rate and header, and one
// annotation per signal with its place in the file's samples and its band.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/levels.h"
#include "corpus/corpus.h"

namespace vesk::corpus {

// An empty string means no fault, also when no SigMF is asked for. sigmfmeta relies on this
// refusal: it knows only 2- and 4-byte samples and labels whatever is neither pcm16 nor pcm32 as
// float.
std::string sigmffault(const options& o) {
  if (!o.sigmf) return "";
  if (o.format == audio::format::flac || o.bits == audio::depth::pcm24)
    return "goes with 16- or 32-bit or float WAV or raw44 files only: SigMF has no data type "
           "for 24-bit samples or FLAC";
  return "";
}

std::string sigmfmeta(const options& o, const fileplan& p, std::span<const truthrow> rows) {
  using json = nlohmann::ordered_json;
  const audio::layout l = layoutof(o);
  // Multiplying first keeps the integer division exact: 720000 samples at 12000 Hz become 2646000
  // at 44100 Hz, where 44100 / 12000 alone would truncate to 3.
  const std::int64_t frames = coding::samplesperfile(o.minutes) * o.rate / coding::samplerate;
  const std::uint64_t bytes = o.bits == audio::depth::pcm16 ? 2 : 4;
  const std::uint64_t data =
      static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(o.channels) * bytes;
  // When filebytes gives no size, the header counts as 0 bytes.
  const std::uint64_t header = audio::filebytes(l, frames).value_or(data) - data;
  json g;
  g["core:datatype"] = o.bits == audio::depth::pcm16   ? "ri16_le"
                       : o.bits == audio::depth::pcm32 ? "ri32_le"
                                                       : "rf32_le";
  g["core:sample_rate"] = o.rate;
  g["core:version"] = "1.0.0";
  g["core:num_channels"] = o.channels;
  g["core:dataset"] = p.name;
  g["core:recorder"] = "vesk make";
  g["core:description"] = "VESK transmissions in simulated noise, seed " + std::to_string(o.seed) +
                          ", file " + std::to_string(p.k);
  json capture;
  capture["core:sample_start"] = 0;
  capture["core:header_bytes"] = header;
  json annotations = json::array();
  const double spacing =
      coding::samplerate / static_cast<double>(coding::samplespersymbol(o.minutes).value());
  for (const truthrow& r : rows) {
    // Annotations count samples at the file's own rate, so the 12000 Hz positions serve only when
    // the row has no air columns.
    const std::int64_t first = r.air ? r.file_first_sample : r.first_sample;
    const std::int64_t last = r.air ? r.file_last_sample : r.last_sample;
    if (last < first) continue;  // nothing of it in the file
    // Tone 0 to tone 8, over the drift of the whole transmission.
    const double c = 1 + r.clock_ppm * 1e-6;
    // One symbol lasts 1 / spacing seconds, shortened by the clock. With 6912 samples per symbol
    // the spacing is 1.736 Hz and 85 symbols take 48.96 s, so 2 Hz per minute drifts 1.632 Hz.
    const double seconds = coding::nframe / spacing / c;
    const double drifted = r.freq_hz + r.drift_hz_per_min * seconds / 60;
    json a;
    // SigMF counts samples from 0, the truth from 1 with last included: 12001 to 599520 gives
    // start 12000 and count 587520.
    a["core:sample_start"] = first - 1;
    a["core:sample_count"] = last - first + 1;
    a["core:freq_lower_edge"] = std::min(r.freq_hz, drifted);
    // Drift may be negative, so the edges take the lower and higher of the two ends; freq_hz
    // already includes the clock, the tone spacing does not.
    a["core:freq_upper_edge"] = std::max(r.freq_hz, drifted) + 8 * spacing * c;
    a["core:label"] = r.msgsent;
    a["core:comment"] = "snr_db " + json(r.snr_db).dump() + " (" + json(r.snr2500_db).dump() +
                        " in 2500 Hz), channel " + r.channel;
    annotations.push_back(a);
  }
  json m;
  m["global"] = g;
  m["captures"] = json::array({capture});
  m["annotations"] = annotations;
  return m.dump(2) + "\n";
}

}  // namespace vesk::corpus
