// A noise bed: scaled to unit mean power at 12000 Hz whatever the
// recording's rate and level; looped, when shorter than a file, with a
// cross-fade that joins the loop without a step and keeps the power; offsets
// drawn per file within the bed.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <set>

#include "../runprogram.h"
#include "corpus/corpus.h"
#include "outfile/outfile.h"

namespace vesk::corpus {
namespace {

// Two seconds alternating 3000 and -4000 counts: mean power 12.5e6, so the
// bed is 3000 / sqrt(12.5e6) and -4000 / sqrt(12.5e6) to single precision.
TEST(NoiseBed, IsScaledToUnitPowerPerSample) {
  testing::workdir w;
  const std::string path = (w.dir() / "bed.wav").string();
  std::vector<std::int16_t> x(24000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<std::int16_t>(i % 2 == 0 ? 3000 : -4000);
  audio::writefile(path, x, audio::format::wav);
  const auto bed = readnoisebed(path);
  ASSERT_EQ(bed->size(), x.size());
  const double g = 1 / std::sqrt(12.5e6);
  for (std::size_t i = 0; i < bed->size(); ++i)
    ASSERT_EQ((*bed)[i], static_cast<float>((i % 2 == 0 ? 3000 : -4000) * g)) << i;

  // At 48000 Hz, a tone of 1000 Hz: its power at 12000 Hz is 1 too.
  audio::layout l;
  l.rate = 48000;
  std::vector<float> v(96000);
  for (std::size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<float>(
        5000 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 48000.0));
  const std::string fast = (w.dir() / "fast.wav").string();
  {
    outfile::pending f(fast);
    audio::writevalues(f, v, l);
    f.commit();
  }
  const auto b48 = readnoisebed(fast);
  ASSERT_EQ(b48->size(), 24000u);
  double p = 0;
  for (std::size_t i = 2000; i < 22000; ++i)
    p += static_cast<double>((*b48)[i]) * (*b48)[i];
  EXPECT_NEAR(p / 20000, 1.0, 1e-3);
}

// FNV-1a of 64 bits over the samples' bytes, lowest first: the floats
// whose bytes are "abcd" and "efgh" digest as the text "abcdefgh" does
// (0x25da8c1836a8d66d, computed apart); nothing digests as the offset basis.
TEST(NoiseBed, DigestIsFnv1aOverTheSamplesBytes) {
  const std::vector<float> abcdefgh = {std::bit_cast<float>(std::uint32_t{0x64636261}),
                                       std::bit_cast<float>(std::uint32_t{0x68676665})};
  EXPECT_EQ(beddigest(abcdefgh), 0x25da8c1836a8d66du);
  EXPECT_EQ(beddigest({}), 0xcbf29ce484222325u);
  // Any one sample changed, or two swapped, changes it.
  const std::vector<float> bed = {0.5f, -1.25f, 3.0f};
  for (const auto& other :
       {std::vector<float>{0.5f, -1.25f, 3.0000002f}, std::vector<float>{-1.25f, 0.5f, 3.0f},
        std::vector<float>{0.5f, -1.25f}})
    EXPECT_NE(beddigest(other), beddigest(bed));
}

TEST(NoiseBed, ASilentOrShortRecordingIsRefused) {
  testing::workdir w;
  const std::string silent = (w.dir() / "silent.wav").string();
  audio::writefile(silent, std::vector<std::int16_t>(24000, 0), audio::format::wav);
  EXPECT_THROW(readnoisebed(silent), audio::error);
  const std::string shortone = (w.dir() / "short.wav").string();
  audio::writefile(shortone, std::vector<std::int16_t>(11999, 100), audio::format::wav);
  EXPECT_THROW(readnoisebed(shortone), audio::error);
  // A second is long enough.
  audio::writefile(shortone, std::vector<std::int16_t>(12000, 100), audio::format::wav);
  EXPECT_EQ(readnoisebed(shortone)->size(), 12000u);
}

// A slow sine as the bed: the loop's join has no step larger than the sine's
// own, and a bed of independent values keeps its power through the fades.
TEST(NoiseBed, ALoopJoinsSmoothlyAndKeepsThePower) {
  const std::int64_t len = 12345, fade = bedfade(len);
  EXPECT_EQ(fade, 600);
  EXPECT_EQ(bedfade(2000), 500);
  std::vector<float> bed(static_cast<std::size_t>(len));
  for (std::size_t i = 0; i < bed.size(); ++i)
    bed[i] = static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i) / 1000));
  std::vector<float> dat(40000);
  fillbed(dat, bed, 100);
  const double step = 2 * std::numbers::pi / 1000;
  for (std::size_t i = 1; i < dat.size(); ++i)
    ASSERT_LE(std::abs(dat[i] - dat[i - 1]), 1.5 * step) << i;
  // Where no fade is, the bed as it is.
  EXPECT_EQ(dat[0], bed[100]);
  // Once round the loop (len - fade samples), past the fade.
  EXPECT_EQ(dat[static_cast<std::size_t>(len - 100)], bed[static_cast<std::size_t>(fade)]);

  std::vector<float> noise(static_cast<std::size_t>(len));
  channel::fillnoise(noise, 7, 1);
  std::vector<float> out(static_cast<std::size_t>(200 * len));
  fillbed(out, noise, 0);
  // The fades only: 200 of them, 600 samples each.
  double p = 0;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (static_cast<std::int64_t>(i) % (len - fade) < fade) {
      p += static_cast<double>(out[i]) * out[i];
      ++n;
    }
  // Mean of n squares of unit normals: standard deviation sqrt(2 / n); but
  // each fade repeats the same 600 pairs, so n / 200 independent values.
  EXPECT_NEAR(p / static_cast<double>(n), 1.0, 4 * std::sqrt(2.0 / 600));
}

TEST(NoiseBed, OffsetsHoldTheFileAndDifferPerFile) {
  const std::int64_t n = coding::samplesperfile(1);
  std::set<std::int64_t> seen;
  for (std::int64_t k = 1; k <= 50; ++k) {
    const std::int64_t a = bedoffset(9, k, 3 * n, n);
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 2 * n);
    EXPECT_EQ(a, bedoffset(9, k, 3 * n, n));
    seen.insert(a);
    const std::int64_t b = bedoffset(9, k, 1000, n);  // shorter: within the loop
    EXPECT_LT(b, 1000 - bedfade(1000));
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(bedoffset(5, 1, n, n), 0);  // a bed of one file's length
}

}  // namespace
}  // namespace vesk::corpus
