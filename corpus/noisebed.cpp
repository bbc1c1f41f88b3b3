/*
 * Turns a recording into the background noise of the corpus's files. readnoisebed scales it to a
 * mean power of 1, bedoffset draws a file's starting sample from the seed and the file number, and
 * fillbed copies from there, looping a bed that runs out. bedoffset and fillbed both take the
 * loop's length from bedfade and must go on agreeing on it.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "corpus/corpus.h"

namespace vesk::corpus {

std::shared_ptr<const std::vector<float>> readnoisebed(const std::string& path) {
  audio::recording r(path);
  std::vector<float> x = r.whole();
  if (static_cast<std::int64_t>(x.size()) < coding::samplerate)
    throw audio::error(path + ": shorter than a second, too short for a noise bed");
  double power = 0;
  for (float v : x)
    power += static_cast<double>(v) * v;
  power /= static_cast<double>(x.size());
  // Written as a negation so that a NaN power is refused along with zero.
  if (!(power > 0)) throw audio::error(path + ": silent, no noise to use as a noise bed");
  const double gain = 1 / std::sqrt(power);
  for (float& v : x)
    v = static_cast<float>(v * gain);
  return std::make_shared<const std::vector<float>>(std::move(x));
}

std::uint64_t beddigest(std::span<const float> bed) {
  std::uint64_t h = 0xcbf29ce484222325;  // FNV-1a's offset basis and prime
  for (const float v : bed) {
    // Hashing the bits from low to high gives the same digest on machines of either byte order.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int b = 0; b < 32; b += 8) {
      h ^= (bits >> b) & 0xff;
      h *= 0x100000001b3;
    }
  }
  return h;
}

std::int64_t bedfade(std::int64_t bedlength) {
  return std::min<std::int64_t>(coding::samplerate / 20, bedlength / 4);
}

std::int64_t bedoffset(std::uint64_t seed, std::int64_t k, std::int64_t bedlength, std::int64_t n) {
  // A bed of 100000 samples and a file of 30000 give offsets 0 to 70000, so nothing wraps; a bed
  // shorter than the file may start anywhere in its loop.
  const std::int64_t hi = bedlength >= n ? bedlength - n : bedlength - bedfade(bedlength) - 1;
  return channel::stream(seed, channel::domain::noisebed, static_cast<std::uint32_t>(k), 0)
      .integer(0, 0, hi);
}

void fillbed(std::span<float> dat, std::span<const float> bed, std::int64_t offset) {
  const auto len = static_cast<std::int64_t>(bed.size());
  const auto n = static_cast<std::int64_t>(dat.size());
  if (offset + n <= len) {
    std::copy(bed.begin() + offset, bed.begin() + offset + n, dat.begin());
    return;
  }
  const std::int64_t f = bedfade(len), loop = len - f;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t q = (offset + i) % loop;
    const auto u = static_cast<std::size_t>(q);
    // The bed's head is mixed only from the second pass on, as nothing has been played before the
    // first.
    if (q >= f || offset + i < loop) {
      dat[static_cast<std::size_t>(i)] = bed[u];
      continue;
    }
    // The f samples past the loop fade out under the head. The squares of a and b add up to 1,
    // which holds the mean power of unrelated samples through the join.
    const double w = (static_cast<double>(q) + 0.5) / static_cast<double>(f);
    const double a = std::sin(std::numbers::pi / 2 * w), b = std::cos(std::numbers::pi / 2 * w);
    dat[static_cast<std::size_t>(i)] =
        static_cast<float>(a * bed[u] + b * bed[static_cast<std::size_t>(loop + q)]);
  }
}

std::string noisebedheader() {
  return "file,noise_file,noise_first_sample\n";
}

std::string noisebedrows(const options& o, const fileplan& p) {
  const std::int64_t len = o.noisesamples;
  return p.name + "," + csvfield(o.noisefile) + "," +
         std::to_string(bedoffset(o.seed, p.k, len, coding::samplesperfile(o.minutes)) + 1) + "\n";
}

}  // namespace vesk::corpus
