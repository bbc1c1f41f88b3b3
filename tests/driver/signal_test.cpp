// What a receiver sees: the signals in the files the program writes, measured
// from the samples alone.
#include <gtest/gtest.h>

#include "../casename.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "coding/coding.h"
#include "progrun.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

std::string examplelist() {
  return sourcedir() + "/examples/msgs.txt";
}

// Power of the samples x[from .. from+n) at frequency f (Hz).
double power(const std::vector<std::int16_t>& x, std::size_t from, std::size_t n, double f) {
  // The step in radians per sample at 12000 samples per second: at 1500 Hz it is pi/4, eight
  // samples to a cycle.
  const double w = 2 * std::numbers::pi * f / 12000.0;
  std::complex<double> acc = 0;
  for (std::size_t i = 0; i < n; ++i)
    acc += static_cast<double>(x[from + i]) * std::polar(1.0, -w * static_cast<double>(i));
  // The squared magnitude drops the phase, so it does not matter where in its cycle a tone starts.
  // The sum is not divided by n, so only powers over equally long windows compare.
  return std::norm(acc);
}

// Powers of the nine tones of every symbol of a signal at f.
std::vector<std::array<double, 9>> tonepowers(const std::vector<std::int16_t>& x, double f,
                                              int nsps) {
  std::vector<std::array<double, 9>> p(coding::nframe);
  // Neighbouring tones differ by one cycle per symbol (12000 / 15360 = 0.78125 Hz), so over a
  // whole symbol a tone adds almost nothing to the power measured at the other eight.
  const double spacing = 12000.0 / nsps;
  for (int j = 0; j < coding::nframe; ++j)
    for (int m = 0; m < 9; ++m)
      p[j][m] = power(x, 12000 + std::size_t(j) * nsps, nsps, f + m * spacing);
  return p;
}

struct tonecase {
  const char* name;
  const char* minutes;
  int nsps;
  const char* fspan;
  const char* nsigs;
  // Where the lowest tone of each signal is expected, in Hz.
  std::vector<double> freqs;
};

class Tones : public ::testing::TestWithParam<tonecase> {};

TEST_P(Tones, RecoveredFromTheFileEqualTheGeneratedTones) {
  const tonecase& c = GetParam();
  const msgtext msg("CQ K1ABC FN42");
  msgtext msgsent;
  coding::tones expected{};
  int text = 0;
  // Computed in this process, apart from the program run below; only the tones are used here.
  coding::genvesk(msg, 0, msgsent, expected, text);

  scratch s;
  const outcome o =
      s.run({msg.str(), c.fspan, c.nsigs, c.minutes, "10", "1"}, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::int16_t> x = samples(readall(s / "000000_0000.wav"));
  // The message comes from the command line, so every signal of the file carries the same tones
  // and one expected sequence serves all frequencies.
  for (double f : c.freqs) {
    const auto p = tonepowers(x, f, c.nsps);
    coding::tones got{};
    for (int j = 0; j < coding::nframe; ++j)
      got[j] = static_cast<int>(std::max_element(p[j].begin(), p[j].end()) - p[j].begin());
    EXPECT_EQ(got, expected) << "signal at " << f << " Hz";
  }
}

// Signals spread evenly over the span around 1400 Hz: span 1000 with two signals gives 1400 - 500
// and 1400 + 500. The symbol length has to match the minutes, 6912 for one and 15360 for two.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tones,
    ::testing::Values(
        tonecase{"OneMinuteAt1400", "1", 6912, "200", "1", {1400.0}},
        tonecase{"OneMinuteAt900And1900", "1", 6912, "1000", "2", {900.0, 1900.0}},
        tonecase{"TwoMinutesAt1300And1500", "2", 15360, "200", "2", {1300.0, 1500.0}},
        tonecase{"TwoMinutesAt1389Point5And1410Point5", "2", 15360, "21", "2", {1389.5, 1410.5}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A receiver's demodulator: at the start and frequency of the listing, the
// energy of the nine tones of each symbol gives soft decisions for the three
// bits of each data symbol; with the Gray code and the interleaver undone,
// decode9 must return the message.
TEST(Receiver, DecodesANoisyFileTheProgramWrote) {
  scratch s;
  const outcome o =
      s.run({"K1ABC W9XYZ EN37", "200", "1", "2", "-15", "1"}, {{"VESKSIM_MSGS", examplelist()}});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 3u);
  // Two lines come before the first signal's; its frequency stands in the ten columns from 7 on,
  // and stod skips the leading blanks.
  const double f = std::stod(l[2].substr(7, 10));
  const std::vector<std::int16_t> x = samples(readall(s / "000000_0000.wav"));
  const auto p = tonepowers(x, f, 15360);

  std::array<std::uint8_t, 3 * coding::ndata> soft{};
  int n = 0;
  for (int j = 0; j < coding::nframe; ++j) {
    // Sync symbols carry no message bits, so n counts data symbols alone and runs behind j.
    if (coding::isync[j]) continue;
    for (int b = 0; b < 3; ++b) {
      double p0 = 0, p1 = 0;
      for (int v = 0; v < 8; ++v) {
        // Data symbols use tones 1 to 8, hence the + 1 after the Gray code.
        const double pv = p[j][coding::igray(v, 1) + 1];
        // Bit 0 is the most significant: v = 5 (101) counts towards p1 for b = 0 and 2, and
        // towards p0 for b = 1. Each side keeps its strongest tone.
        double& side = ((v >> (2 - b)) & 1) ? p1 : p0;
        side = std::max(side, pv);
      }
      const double r = (p1 - p0) / (p1 + p0);  // -1 .. 1
      // 128 means undecided and the range is 28 to 228: p1 = 3 and p0 = 1 give r = 0.5 and the
      // value 178.
      soft[3 * n + b] = static_cast<std::uint8_t>(std::lround(128 + 100 * r));
    }
    ++n;
  }
  std::array<std::uint8_t, coding::nsym2> deinterleaved{};
  coding::interleave9(std::span<const std::uint8_t, coding::nsym2>(soft.data(), coding::nsym2), -1,
                      deinterleaved);
  int ncycbit = 0;
  msgtext decoded;
  coding::decode9(deinterleaved, 1000, ncycbit, decoded);
  EXPECT_EQ(decoded, msgtext("K1ABC W9XYZ EN37"));
}

// An empty message argument makes the program read the list. Three signals take three of the five
// lines, the same ones in both files; lower case comes out as capitals, and the third line is cut
// to 13 characters of free text.
TEST(MessageList, EveryFileCarriesTheFirstLinesOfTheList) {
  scratch s;
  s.write("msgs.txt", "CQ K1ABC FN42\nk1abc w9xyz en37\nTNX BOB 73 GL AND MORE\nW9XYZ\nK1ABC\n");
  const outcome o =
      s.run({"", "200", "3", "1", "-10", "2"}, {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), 8u) << o.out;
  const char* sent[] = {"CQ K1ABC FN42         ", "K1ABC W9XYZ EN37      ",
                        "TNX BOB 73 GL         "};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i) {
      const std::string& line = l[2 + 3 * k + i];
      EXPECT_EQ(line.substr(0, 7), (k == 0 ? "  1   " : "  2   ") + std::to_string(i + 1));
      // Compared to the end of the line, so the padding to 22 characters is checked too.
      EXPECT_EQ(line.substr(26), sent[i]) << line;
    }
}

TEST(SelfCheck, ReportsOnlyMessagesThatDoNotComeBackAsTyped) {
  struct row {
    std::string msg;
    bool reported;
  };
  for (const row& r :
       {row{"CQ K1ABC FN42", false}, row{"cq k1abc fn42", true}, row{"CQ  K1ABC FN42", true},
        row{"TNX BOB 73 GL", false}, row{"TNX BOB 73 GL AND MORE", true},
        row{"W9XYZ PJ4/K1ABC -11", true}, row{"sin1000", true}}) {
    scratch s;
    const outcome o =
        s.run({r.msg, "200", "2", "1", "-10", "2"}, {{"VESKSIM_MSGS", examplelist()}});
    ASSERT_EQ(o.status, 0) << r.msg << o.err;
    const std::vector<std::string> l = lines(o.out);
    // Two signal lines per file, plus a single error line if the message is reported, however many
    // signals carry it.
    const std::size_t per = r.reported ? 3 : 2;
    ASSERT_EQ(l.size(), 2 + 2 * per) << r.msg << "\n" << o.out;
    for (int k = 0; k < 2; ++k) {
      if (!r.reported) continue;
      const std::string& e = l[2 + per * k + 2];
      // 60 is the 15 characters of the label, 22 of the typed message, one separator and 22 of the
      // decoded text, which therefore starts at column 38.
      EXPECT_EQ(e.size(), 60u) << e;
      EXPECT_EQ(e.substr(0, 15), " Decode error: ");
      EXPECT_EQ(e.substr(15, 22), msgtext(r.msg).str());
      EXPECT_EQ(e.substr(38), l[2 + per * k].substr(26)) << "the decoded text is what was sent";
    }
  }
}

// The same lower-case text is reported when given on the command line; from the list, only the two
// leading lines and one signal line may appear.
TEST(SelfCheck, DoesNotRunForTheMessageList) {
  scratch s;
  s.write("msgs.txt", "cq k1abc fn42\n");
  const outcome o =
      s.run({"", "200", "1", "1", "-10", "1"}, {{"VESKSIM_MSGS", (s / "msgs.txt").string()}});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(lines(o.out).size(), 3u) << o.out;
}

}  // namespace
}  // namespace vesk::testing
