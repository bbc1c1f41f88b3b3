// A file's SigMF record: the data type, rate, channels and header of its
// layout, and each signal's annotation: its place in the file's own samples,
// its band from tone 0 to tone 8 over its drift (through the clock), its
// message and level; and the layouts SigMF has no data type for refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "corpus/corpus.h"

namespace vesk::corpus {
namespace {

using json = nlohmann::json;

struct layoutcase {
  audio::format fmt;
  int rate;
  audio::depth bits;
  int channels;
  const char* datatype;
  int header;  // bytes before the samples
};

TEST(Sigmf, GivesEachLayoutsDataTypeAndHeader) {
  for (const layoutcase& c : std::vector<layoutcase>{
           {audio::format::wav, 12000, audio::depth::pcm16, 1, "ri16_le", 44},
           {audio::format::raw44, 12000, audio::depth::pcm16, 1, "ri16_le", 44},
           {audio::format::wav, 48000, audio::depth::pcm16, 2, "ri16_le", 44},
           {audio::format::wav, 44100, audio::depth::pcm32, 2, "ri32_le", 44},
           // The fact chunk (12 bytes) and the PAD chunk (16 and 8 a channel).
           {audio::format::wav, 8000, audio::depth::float32, 1, "rf32_le", 80},
           {audio::format::wav, 96000, audio::depth::float32, 2, "rf32_le", 88},
       }) {
    options o;
    o.minutes = 1;
    o.sigmf = true;
    o.format = c.fmt;
    o.rate = c.rate;
    o.bits = c.bits;
    o.channels = c.channels;
    SCOPED_TRACE(std::string(c.datatype) + " " + std::to_string(c.rate));
    EXPECT_EQ(sigmffault(o), "");
    fileplan p;
    p.k = 4;
    p.name = "000000_0003.wav";
    const json m = json::parse(sigmfmeta(o, p, {}));
    EXPECT_EQ(m["global"]["core:datatype"], c.datatype);
    EXPECT_EQ(m["global"]["core:sample_rate"], c.rate);
    EXPECT_EQ(m["global"]["core:num_channels"], c.channels);
    EXPECT_EQ(m["global"]["core:version"], "1.0.0");
    EXPECT_EQ(m["global"]["core:dataset"], "000000_0003.wav");
    ASSERT_EQ(m["captures"].size(), 1u);
    EXPECT_EQ(m["captures"][0]["core:sample_start"], 0);
    EXPECT_EQ(m["captures"][0]["core:header_bytes"], c.header);
    EXPECT_TRUE(m["annotations"].empty());
  }
  options o;
  o.sigmf = true;
  o.bits = audio::depth::pcm24;
  EXPECT_NE(sigmffault(o), "");
  o.bits = audio::depth::pcm16;
  o.format = audio::format::flac;
  EXPECT_NE(sigmffault(o), "");
}

// In 1-minute periods a symbol lasts 0.576 s and the tones are 12000 / 6912
// Hz apart: a signal of -3 Hz a minute from 1400 Hz ends 85 x 0.576 s =
// 48.96 s later at 1400 - 3 x 48.96 / 60 Hz. Through a clock of 1000 ppm
// the spacing is 1.001 times and the transmission 1 / 1.001 times as long
// (the drift given is the receiver's).
TEST(Sigmf, AnnotatesEachSignalWithItsSamplesAndBand) {
  options o;
  o.minutes = 1;
  o.rate = 48000;
  o.sigmf = true;
  truthrow a;
  a.air = true;
  a.first_sample = 12001;
  a.last_sample = 599760;
  a.file_first_sample = 48001;
  a.file_last_sample = 2399037;
  a.freq_hz = 1400;
  a.drift_hz_per_min = -3;
  a.msgsent = "CQ K1ABC FN42";
  a.snr_db = -20.5;
  a.snr2500_db = -19.7;
  a.channel = "moderate";
  truthrow b = a;  // through a clock, rising
  b.clock_ppm = 1000;
  b.drift_hz_per_min = 2;
  b.msgsent = "K1ABC W9XYZ EN37";
  truthrow gone = a;  // cut off: nothing of it in the file
  gone.file_first_sample = 10;
  gone.file_last_sample = 9;
  truthrow plain = a;  // vesksim's layout: the synthesis's samples
  plain.air = false;
  fileplan p;
  p.k = 1;
  p.name = "000000_0000.wav";
  const std::vector<truthrow> rows = {a, b, gone, plain};
  const json m = json::parse(sigmfmeta(o, p, rows));
  const json& n = m["annotations"];
  ASSERT_EQ(n.size(), 3u);
  const double spacing = 12000.0 / 6912;
  EXPECT_EQ(n[0]["core:sample_start"], 48000);
  EXPECT_EQ(n[0]["core:sample_count"], 2351037);
  EXPECT_NEAR(n[0]["core:freq_lower_edge"].get<double>(), 1400 - 3 * 48.96 / 60, 1e-9);
  EXPECT_NEAR(n[0]["core:freq_upper_edge"].get<double>(), 1400 + 8 * spacing, 1e-9);
  EXPECT_EQ(n[0]["core:label"], "CQ K1ABC FN42");
  EXPECT_EQ(n[0]["core:comment"], "snr_db -20.5 (-19.7 in 2500 Hz), channel moderate");
  EXPECT_EQ(n[1]["core:label"], "K1ABC W9XYZ EN37");
  EXPECT_NEAR(n[1]["core:freq_lower_edge"].get<double>(), 1400, 1e-9);
  EXPECT_NEAR(n[1]["core:freq_upper_edge"].get<double>(),
              1400 + 2 * 48.96 / 1.001 / 60 + 8 * spacing * 1.001, 1e-9);
  EXPECT_EQ(n[2]["core:sample_start"], 12000);
  EXPECT_EQ(n[2]["core:sample_count"], 587760);
}

}  // namespace
}  // namespace vesk::corpus
