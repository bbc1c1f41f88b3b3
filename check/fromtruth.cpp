// fromtruth: the signals of a vesk corpus's truth.
#include "check/check.h"

namespace vesk::check {

// Copies the rows one to one, in their order, with the tones taken as the truth gives them.
std::vector<signal> fromtruth(std::span<const corpus::truthrow> rows) {
  std::vector<signal> out;
  out.reserve(rows.size());
  for (const corpus::truthrow& r : rows) {
    signal s;
    s.file = r.file;
    s.signal = r.signal;
    // Trimmed as checkperiod trims the decoded text; a padded message would otherwise count as
    // wrong.
    s.msgsent = msgtext(r.msgsent).trimmed();
    s.snr_db = r.snr_db;
    s.freq_hz = r.freq_hz;
    s.dt_s = r.dt_s;
    s.drift_hz_per_min = r.drift_hz_per_min;
    s.doppler_hz = r.doppler_hz;
    s.last_sample = r.last_sample;
    s.tones = r.tones;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vesk::check
