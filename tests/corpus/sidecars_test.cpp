// impulses.csv's and interferers.csv's rows: the crashes and stations of the
// file's own draws, each column in its order with the decimals it is given
// (positions from 1, times in seconds from the file's start), and the band
// interferers are put in: --freq's with the signal's width above its top.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

// Splits text into lines and lines at commas, with no regard for quotes, which suits these files
// as their fields hold none. An empty field at the very end of a line would be lost.
std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::vector<std::string> f;
    std::istringstream ls(l);
    for (std::string c; std::getline(ls, c, ',');)
      f.push_back(c);
    v.push_back(f);
  }
  return v;
}

// The tests below repeat the seed 5 and the 1-minute period as plain numbers when they draw the
// expected rows, so change them there too.
options conditions() {
  options o;
  o.randommessages = true;
  o.minutes = 1;
  o.files = 3;
  o.seed = 5;
  o.impulses = {3, 12};
  o.interference.carriers = 2;
  o.interference.keyed = 1;
  o.interference.bursts = 3;
  return o;
}

// Draws the crashes again from the same settings, seed and file number and compares row by row.
// File 2 of 1-minute periods is 000000_0001.wav.
TEST(Sidecars, ImpulseRowsAreTheFilesCrashesFromOne) {
  const options o = conditions();
  ASSERT_FALSE(check(o));
  const fileplan p = planner(o).plan(2);
  EXPECT_EQ(impulsesheader(o), "file,first_sample,last_sample,peak,peak_db\n");
  const std::string text = impulserows(o, p);
  const auto crashes = channel::impulses(o.impulses, coding::samplesperfile(1), 5, 2);
  const auto r = rows(text);
  ASSERT_EQ(r.size(), crashes.size());
  // Makes sure the loop below has plenty of rows to check and can't pass on an empty draw.
  ASSERT_GT(r.size(), 100u);
  const std::regex line("000000_0001\\.wav,[0-9]+,[0-9]+,-?[0-9]+\\.[0-9]{4},[0-9]+\\.[0-9]{2}");
  std::istringstream in(text);
  std::string l;
  for (std::size_t i = 0; i < r.size() && std::getline(in, l); ++i) {
    ASSERT_TRUE(std::regex_match(l, line)) << l;
    const channel::impulse& c = crashes[i];
    // The draw counts samples from 0 and the file from 1. Both ends belong to the crash, so both
    // move by one.
    EXPECT_EQ(std::stoll(r[i][1]), c.first + 1) << l;
    EXPECT_EQ(std::stoll(r[i][2]), c.last + 1) << l;
    // Rounding to 4 decimals moves a value by at most half of the last one, 0.00005; the factor
    // leaves room for floating-point error in the comparison.
    EXPECT_NEAR(std::stod(r[i][3]), c.peak, 0.5e-4 * (1 + 1e-9)) << l;
    // The peak may be negative, so its size is taken first: -4 gives 12.04 dB.
    EXPECT_NEAR(std::stod(r[i][4]), 20 * std::log10(std::fabs(c.peak)), 0.5e-2 * (1 + 1e-9)) << l;
    EXPECT_GE(std::stod(r[i][4]), 12 - 0.005) << l;  // the level the peaks start from
  }
}

TEST(Sidecars, InterfererRowsAreTheFilesStationsInOrder) {
  const options o = conditions();
  const fileplan p = planner(o).plan(3);
  EXPECT_EQ(interferersheader(),
            "file,kind,freq_hz,width_hz,drift_hz_per_min,start_s,end_s,level_db\n");
  const std::string text = interfererrows(o, p);
  const auto band = interferenceband(o);
  const auto all =
      channel::interferers(o.interference, coding::samplesperfile(1), band[0], band[1], 5, 3);
  const auto r = rows(text);
  // 2 carriers, 1 keyed station and 3 bursts.
  ASSERT_EQ(r.size(), 6u);
  ASSERT_EQ(all.size(), 6u);
  const std::regex line(
      "000000_0002\\.wav,(carrier|keyed|fsk|psk),[0-9]+\\.[0-9]{2},[0-9]+\\.[0-9]{2},-?[0-9]\\.[0-"
      "9]{3},[0-9]+\\.[0-9]{5},[0-9]+\\.[0-9]{5},-?[0-9]+\\.[0-9]{2}");
  std::istringstream in(text);
  std::string l;
  for (std::size_t i = 0; i < r.size() && std::getline(in, l); ++i) {
    ASSERT_TRUE(std::regex_match(l, line)) << l;
    const channel::interferer& f = all[i];
    // Carriers come first, then the keyed station, then the bursts, whose kind is taken from the
    // draw.
    EXPECT_EQ(r[i][1], i < 2 ? "carrier" : i < 3 ? "keyed" : std::string(interferename(f.kind)));
    // last is the station's final sample, so its end is one sample later: samples 0 to 11999 at
    // 12000 Hz run from 0.00000 to 1.00000 s.
    for (const auto& [col, want, decimals] :
         {std::tuple{2, f.freq_hz, 2}, std::tuple{3, f.width_hz, 2},
          std::tuple{4, f.drift_hz_per_min, 3},
          std::tuple{5, static_cast<double>(f.first) / 12000, 5},
          std::tuple{6, static_cast<double>(f.last + 1) / 12000, 5}, std::tuple{7, f.level_db, 2}})
      EXPECT_NEAR(std::stod(r[i][static_cast<std::size_t>(col)]), want,
                  0.5 * std::pow(10.0, -decimals) * (1 + 1e-9))
          << l << " column " << col;
  }
}

TEST(Sidecars, InterferersSitInTheSignalsBandWithItsWidth) {
  options o;
  // 2-minute periods: 9 tone spacings of 12000 / 15360 Hz.
  EXPECT_EQ(interferenceband(o), (std::array<double, 2>{1200, 1607.03125}));
  // A 1-minute symbol has 6912 samples, so the width is 9 x 12000 / 6912 = 15.625 Hz. That and the
  // 7.03125 Hz above are exact in binary, which lets the bands be compared for equality.
  o.minutes = 1;
  o.freqlo = 500;
  o.freqhi = 2500;
  EXPECT_EQ(interferenceband(o), (std::array<double, 2>{500, 2515.625}));
}

}  // namespace
}  // namespace vesk::corpus
