// --input-channel on decode, check and waterfall: a stereo file whose left
// and right channels hold different signals gives the left's by default and
// with 1, the right's with 2, and both with mix.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "audio/audio.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// A 16-bit stereo WAV of 12000 Hz, left and right as given.
void writestereo(const fs::path& p, const std::vector<float>& left,
                 const std::vector<float>& right) {
  auto u32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [](std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
  };
  const auto n = static_cast<std::uint32_t>(left.size());
  std::string h = "RIFF";
  u32(h, 36 + 4 * n);
  h += "WAVEfmt ";
  u32(h, 16);
  u16(h, 1);
  u16(h, 2);
  u32(h, 12000);
  u32(h, 48000);
  u16(h, 4);
  u16(h, 16);
  h += "data";
  u32(h, 4 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    u16(h, static_cast<std::uint16_t>(static_cast<std::int16_t>(left[i])));
    u16(h, static_cast<std::uint16_t>(static_cast<std::int16_t>(right[i])));
  }
  std::ofstream(p, std::ios::binary) << h;
}

std::string messageof(const scratch& s, const std::string& dir) {
  const std::string t = readall(s.dir() / dir / "truth.csv");
  const auto line = t.substr(t.find('\n') + 1);
  // file,freq,dt,message,...: the message is the fourth field.
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i)
    at = line.find(',', at) + 1;
  return line.substr(at, line.find(',', at) - at);
}

TEST(InputChannel, ChoosesTheLeftTheRightOrTheirMean) {
  scratch s;
  for (const char* seed : {"1", "2"})
    ASSERT_EQ(s.run({"make", "--minutes", "1", "--snr", "-12", "--seed", seed, "--random-messages",
                     "--out", std::string("c") + seed})
                  .status,
              0);
  const std::string m1 = messageof(s, "c1"), m2 = messageof(s, "c2");
  ASSERT_NE(m1, m2);
  const std::string name = "000000_0000.wav";
  const auto left = audio::readfile((s.dir() / "c1" / name).string()).samples;
  const auto right = audio::readfile((s.dir() / "c2" / name).string()).samples;
  writestereo(s.dir() / "st.wav", left, right);

  struct row {
    std::vector<std::string> more;
    bool has1, has2;
  };
  for (const row& r :
       {row{{}, true, false}, row{{"--input-channel", "1"}, true, false},
        row{{"--input-channel", "2"}, false, true}, row{{"--input-channel", "mix"}, true, true}}) {
    std::vector<std::string> a = {"decode", "--threads", "1", "st.wav"};
    a.insert(a.end(), r.more.begin(), r.more.end());
    const outcome d = s.run(a);
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out.find(m1) != std::string::npos, r.has1) << d.out;
    EXPECT_EQ(d.out.find(m2) != std::string::npos, r.has2) << d.out;
  }
  const outcome bad = s.run({"decode", "st.wav", "--input-channel", "3"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--input-channel"), std::string::npos) << bad.err;

  // check: the corpus c2 with its file swapped for the stereo one, c2's
  // signal on the right.
  fs::copy_file(s.dir() / "st.wav", s.dir() / "c2" / name, fs::copy_options::overwrite_existing);
  auto checked = [&](const char* ch) {
    const outcome c = s.run({"check", "c2", "--input-channel", ch, "--csv", "k.csv"});
    EXPECT_EQ(c.status, 0) << c.err;
    const std::string k = readall(s.dir() / "k.csv");
    return k.substr(k.find('\n') + 1);
  };
  EXPECT_NE(checked("2").find(",ok,"), std::string::npos) << checked("2");
  EXPECT_EQ(checked("1").find(",ok,"), std::string::npos) << checked("1");

  // waterfall: the two channels draw two pictures.
  ASSERT_EQ(s.run({"waterfall", "st.wav", "--png", "l.png"}).status, 0);
  ASSERT_EQ(s.run({"waterfall", "st.wav", "--png", "r.png", "--input-channel", "2"}).status, 0);
  EXPECT_NE(readall(s.dir() / "l.png"), readall(s.dir() / "r.png"));
}

}  // namespace
}  // namespace vesk::testing
