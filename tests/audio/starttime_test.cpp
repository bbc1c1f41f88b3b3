// A recording's start on the clock read from its file name: the names that
// give one and the names that look like one but give none.
#include <gtest/gtest.h>

#include "audio/audio.h"

namespace vesk::audio {
namespace {

TEST(NameTime, TheFirstDateAndTimeInTheName) {
  constexpr int none = -1;
  const auto at = [](int h, int m, int s) { return 3600 * h + 60 * m + s; };
  const std::pair<const char*, int> cases[] = {
      {"20261225_073117.wav", at(7, 31, 17)},
      {"261225_073117.wav", at(7, 31, 17)},
      {"261225_0731.flac", at(7, 31, 0)},
      {"20261225_0731.wav", at(7, 31, 0)},
      {"SDR_20261225T073117Z_14074000Hz.ogg", at(7, 31, 17)},
      {"gqrx_20261225_235959_14074000.wav", at(23, 59, 59)},
      {"x261225_0000y.WAV", 0},
      {"20240229_0731.wav", at(7, 31, 0)},  // a leap year
      {"261225_2561_261225_0731.wav", at(7, 31, 0)},
      // vesk's own names: day 0, no month.
      {"000000_0000.wav", none},
      {"000000_0731.wav", none},
      {"000001_0731.wav", none},
      // Impossible times and dates.
      {"261225_2561.wav", none},
      {"20261225_240000.wav", none},
      {"20261225_235960.wav", none},
      {"20260229_0731.wav", none},
      {"261232_0731.wav", none},
      {"261301_0731.wav", none},
      {"261200_0731.wav", none},
      // Runs of other lengths, other separators, no time at all.
      {"1261225_0731.wav", none},
      {"261225_07311.wav", none},
      {"261225_073.wav", none},
      {"261225-0731.wav", none},
      {"261225__0731.wav", none},
      {"2612250731.wav", none},
      {"rec.wav", none},
      {"", none},
  };
  for (const auto& [name, want] : cases)
    EXPECT_EQ(nametime(name), want == none ? std::nullopt : std::optional<int>(want)) << name;
}

TEST(NameTime, TimesOfDay) {
  EXPECT_EQ(timeofday(0, 0, 0), 0);
  EXPECT_EQ(timeofday(23, 59, 59), 86399);
  EXPECT_EQ(timeofday(7, 31, 17), 27077);
  for (const auto& [h, m, s] : {std::tuple{24, 0, 0},
                                {0, 60, 0},
                                {0, 0, 60},
                                {-1, 0, 0},
                                {0, -1, 0},
                                {0, 0, -1},
                                {25, 61, 0}})
    EXPECT_EQ(timeofday(h, m, s), std::nullopt) << h << ":" << m << ":" << s;
}

}  // namespace
}  // namespace vesk::audio
