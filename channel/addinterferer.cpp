#include <cmath>
#include <numbers>
#include <vector>

#include "channel/channel.h"

namespace vesk::channel {
namespace {

constexpr double twopi = 2 * std::numbers::pi;
// A keyed carrier's rise and fall: 5 ms.
constexpr std::int64_t edge = 60;

// The Morse key of a keyed carrier, 1 down and 0 up, by dot: letters of one
// to four elements (dot or dash, from draw e's bits), a dot's space between
// elements, three between letters and seven after one letter in five.
std::vector<char> morse(std::int64_t dots, const stream& s) {
  std::vector<char> key;
  key.reserve(static_cast<std::size_t>(dots) + 16);
  for (std::uint32_t e = 0; static_cast<std::int64_t>(key.size()) < dots; ++e) {
    const std::int64_t bits = s.integer(e, 0, (1 << 6) - 1);
    const std::int64_t count = 1 + (bits & 3);
    for (std::int64_t k = 0; k < count; ++k) {
      const int on = (bits >> (2 + k) & 1) != 0 ? 3 : 1;
      key.insert(key.end(), static_cast<std::size_t>(on), 1);
      if (k + 1 < count) key.push_back(0);
    }
    key.insert(key.end(), e % 5 == 4 ? 7 : 3, 0);
  }
  return key;
}

}  // namespace

void addinterferer(std::span<float> dat, const interferer& f, std::uint64_t seed,
                   std::uint32_t file, std::uint32_t i) {
  const auto nfile = static_cast<std::int64_t>(dat.size());
  const std::int64_t first = std::max<std::int64_t>(f.first, 0);
  const std::int64_t last = std::min(f.last, nfile - 1);
  if (last < first) return;
  const double a = std::pow(10.0, f.level_db / 20.0);
  const double dps = f.drift_hz_per_min / (60.0 * samplerate);  // Hz per sample
  const stream s(seed, domain::keying, file, i);
  const double sps = f.baud > 0 ? samplerate / f.baud : 0;  // samples per dot or symbol
  std::vector<char> key;
  if (f.kind == interferekind::keyed)
    key = morse(static_cast<std::int64_t>(static_cast<double>(last - first + 1) / sps) + 2, s);
  // A symbol's value: its tone (fsk) or +-1 (psk), draw k.
  auto symbol = [&](std::int64_t k) {
    return s.integer(static_cast<std::uint32_t>(k), 0,
                     f.kind == interferekind::fsk ? f.tones - 1 : 1);
  };
  double cycles = f.phase;
  double env = 0;  // the keyed carrier's envelope, 0..1 by steps of 1 / edge
  std::int64_t symno = -1, sym = 0;
  for (std::int64_t n = first; n <= last; ++n) {
    const auto m = static_cast<double>(n - first);
    double hz = f.freq_hz + dps * m;
    double amp = a;
    switch (f.kind) {
      case interferekind::carrier:
        break;
      case interferekind::keyed: {
        const auto dot = static_cast<std::size_t>(m / sps);
        const bool down = dot < key.size() && key[dot] != 0;
        env = down ? std::min(1.0, env + 1.0 / edge) : std::max(0.0, env - 1.0 / edge);
        amp = a * (0.5 - 0.5 * std::cos(std::numbers::pi * env));
        break;
      }
      case interferekind::fsk: {
        const auto k = static_cast<std::int64_t>(m / sps);
        if (k != symno) {
          symno = k;
          sym = symbol(k);
        }
        const double spacing = f.width_hz / f.tones;
        hz = f.freq_hz + spacing * (static_cast<double>(sym) - (f.tones - 1) / 2.0);
        break;
      }
      case interferekind::psk: {
        // Raised-cosine from symbol k's sign to symbol k + 1's over symbol k.
        const auto k = static_cast<std::int64_t>(m / sps);
        const double t = m / sps - static_cast<double>(k);
        const double d0 = symbol(k) != 0 ? 1.0 : -1.0, d1 = symbol(k + 1) != 0 ? 1.0 : -1.0;
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * t);
        amp = a * (d0 + (d1 - d0) * w);
        break;
      }
    }
    cycles += hz / samplerate;
    cycles -= std::floor(cycles);
    dat[static_cast<std::size_t>(n)] += static_cast<float>(amp * std::sin(twopi * cycles));
  }
}

}  // namespace vesk::channel
