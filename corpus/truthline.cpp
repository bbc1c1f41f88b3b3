
/*
 * Turns truth rows into lines of truth.csv. The header walks the column arrays while truthline
 * spells out its fields by hand, so a change of column order must be made in both. Header and rows
 * also need the same air setting, or the columns shift.
 */
#include "common/numbers.h"
#include "corpus/truth.h"

namespace vesk::corpus {

// Quotes inside a quoted field are doubled: a "b", c becomes "a ""b"", c". An empty field stays
// empty, without quotes.
std::string csvfield(std::string_view s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string truthheader(bool air) {
  std::string h;
  for (std::string_view c : truthcolumns) {
    if (!h.empty()) h += ',';
    h += c;
  }
  if (air)
    for (std::string_view c : airtruthcolumns) {
      h += ',';
      h += c;
    }
  return h + "\n";
}

std::string truthline(const truthrow& r) {
  // Each tone becomes one character, which holds only because tones stay within 0 to 8.
  std::string t(coding::nframe, '0');
  for (int j = 0; j < coding::nframe; ++j)
    t[j] = static_cast<char>('0' + r.tones[j]);
  std::string l;
  // A starting size only; longer lines still grow.
  l.reserve(256);
  l += csvfield(r.file) + ',' + std::to_string(r.signal) + ',' + csvfield(r.message) + ',' +
       csvfield(r.msgsent) + ',' + std::to_string(r.text) + ',' + shortest(r.freq_hz) + ',' +
       shortest(r.dt_s) + ',' + shortest(r.snr_db) + ',' + shortest(r.snr2500_db) + ',' +
       shortest(r.realised_snr_db) + ',' + shortest(r.drift_hz_per_min) + ',' +
       csvfield(r.channel) + ',' + shortest(r.doppler_hz) + ',' + shortest(r.delay_ms) + ',' +
       std::to_string(r.first_sample) + ',' + std::to_string(r.last_sample) + ',' + t;
  if (r.air)
    l += ',' + std::to_string(r.rate_hz) + ',' + shortest(r.clock_ppm) + ',' +
         std::to_string(r.file_first_sample) + ',' + std::to_string(r.file_last_sample) + ',' +
         std::to_string(r.clipped);
  return l + '\n';
}

}  // namespace vesk::corpus
