// vesk compare run as a user runs it, on decode lists made from a corpus's
// truth by rules whose counts the test works out for itself.
#include <gtest/gtest.h>

#include "../runprogram.h"

#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "corpus/truth.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
const std::string vesk = VESK_PROGRAM;

// 2 P[X <= min(b, c)] for X ~ Binomial(b + c, 1/2), capped at 1, by the
// terms' ratios in long double.
double mcnemarp(std::int64_t b, std::int64_t c) {
  const std::int64_t n = b + c, k = std::min(b, c);
  long double term = std::ldexp(1.0L, static_cast<int>(-n)), sum = 0;
  for (std::int64_t i = 0; i <= k; ++i) {
    sum += term;
    term = term * static_cast<long double>(n - i) / static_cast<long double>(i + 1);
  }
  return static_cast<double>(std::min(1.0L, 2 * sum));
}

class Compare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    w = new workdir;
    const ran m = w->run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "5", "--signals",
                                "4", "--snr", "-20:-18:1", "--seed", "3"});
    ASSERT_EQ(m.status, 0) << m.err;
    truth = new std::vector<corpus::truthrow>(corpus::readtruth(w->path("c/truth.csv")));
  }
  static void TearDownTestSuite() {
    delete truth;
    delete w;
  }

  // A decode list of the signals `decodes` picks (by truth row), each at
  // its own frequency and start, then `extra` rows as they are.
  static void list(const std::string& name, const std::function<bool(std::size_t)>& decodes,
                   const std::string& extra = "") {
    std::string csv = "file,freq_hz,dt_s,message\n";
    for (std::size_t i = 0; i < truth->size(); ++i) {
      const corpus::truthrow& r = (*truth)[i];
      if (decodes(i))
        csv += r.file + "," + std::to_string(r.freq_hz + 1) + "," + std::to_string(r.dt_s) + ",\"" +
               r.msgsent + "\"\n";
    }
    w->write(name, csv + extra);
  }

  static workdir* w;
  static std::vector<corpus::truthrow>* truth;
};

workdir* Compare::w = nullptr;
std::vector<corpus::truthrow>* Compare::truth = nullptr;

// A decodes a third of the signals at -20 dB, two thirds at -19 and all at
// -18; B none, a half and three quarters. A invents one message, B two and
// decodes one signal twice. Every count and
// p-value, per level and overall, is the one worked out here.
TEST_F(Compare, CountsEverySignalOnlyOneDecodedAndTestsThem) {
  ASSERT_EQ(truth->size(), 60u);
  const std::string first = truth->front().file;
  auto a = [](std::size_t i) {
    const double level = (*truth)[i].snr_db;
    return level == -18 || (level == -19 ? i % 3 != 0 : i % 3 == 0);
  };
  auto b = [](std::size_t i) {
    const double level = (*truth)[i].snr_db;
    return level == -18 ? i % 4 != 0 : level == -19 && i % 2 == 0;
  };
  list("a.csv", a, first + ",1500,1,\"NO SUCH MESSAGE\"\n");
  std::size_t twice = 0;  // the signal B decodes twice
  while (!b(twice))
    ++twice;
  const corpus::truthrow& r1 = (*truth)[twice];
  list("b.csv", b,
       first + ",1500,1,\"NOT SENT\"\n" + first + ",1510,1,\"NOR THIS\"\n" + r1.file + "," +
           std::to_string(r1.freq_hz) + "," + std::to_string(r1.dt_s) + ",\"" + r1.msgsent +
           "\"\n");

  std::map<double, std::array<std::int64_t, 5>> want;  // signals, a, b, only a, only b
  std::array<std::int64_t, 5> all{};
  for (std::size_t i = 0; i < truth->size(); ++i) {
    const std::array<std::int64_t, 5> add = {1, a(i), b(i), a(i) && !b(i), b(i) && !a(i)};
    for (std::size_t k = 0; k < 5; ++k) {
      want[(*truth)[i].snr_db][k] += add[k];
      all[k] += add[k];
    }
  }
  const double falselevel = truth->front().snr_db;

  const ran r = w->run(vesk, {"compare", "--truth", "c/truth.csv", "--a", "a.csv", "--b", "b.csv",
                              "--json", "--names", "old,new"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["signals"], 60);
  EXPECT_EQ(j["decoded_a"], all[1]);
  EXPECT_EQ(j["decoded_b"], all[2]);
  EXPECT_EQ(j["only_a"], all[3]);
  EXPECT_EQ(j["only_b"], all[4]);
  EXPECT_NEAR(j["p_value"].get<double>(), mcnemarp(all[3], all[4]), 1e-9);
  EXPECT_EQ(j["false_a"], 1);
  EXPECT_EQ(j["false_b"], 2);
  ASSERT_EQ(j["levels"].size(), 3u);
  for (const auto& l : j["levels"]) {
    const double level = l["snr_db"];
    ASSERT_TRUE(want.count(level)) << level;
    const auto& c = want[level];
    EXPECT_EQ(l["signals"], c[0]) << level;
    EXPECT_EQ(l["decoded_a"], c[1]) << level;
    EXPECT_EQ(l["decoded_b"], c[2]) << level;
    EXPECT_EQ(l["only_a"], c[3]) << level;
    EXPECT_EQ(l["only_b"], c[4]) << level;
    EXPECT_NEAR(l["p_value"].get<double>(), mcnemarp(c[3], c[4]), 1e-9) << level;
    EXPECT_EQ(l["false_a"], level == falselevel ? 1 : 0) << level;
    EXPECT_EQ(l["false_b"], level == falselevel ? 2 : 0) << level;
  }
  // B decodes fewer, B's curve lies higher: its 50 % point is above A's,
  // the interval about it.
  ASSERT_TRUE(j["threshold_diff_db"].is_number()) << r.out;
  const double diff = j["threshold_diff_db"], lo = j["threshold_diff_low_db"],
               hi = j["threshold_diff_high_db"];
  EXPECT_GT(diff, 0);
  EXPECT_LE(lo, diff);
  EXPECT_GE(hi, diff);
  const std::int64_t fewer = all[3] - all[4];
  char p[32];
  std::snprintf(p, sizeof p, "%.2g", j["p_value"].get<double>());
  EXPECT_EQ(
      j["verdict"].get<std::string>().rfind("new decodes " + std::to_string(fewer) +
                                                " fewer of 60 signals (p = " + p + "); 50 % point ",
                                            0),
      0u)
      << j["verdict"];
  EXPECT_NE(j["verdict"].get<std::string>().find(" dB higher ("), std::string::npos);

  // Turned round, A is the better one, by the same numbers.
  const ran back = w->run(vesk, {"compare", "--truth", "c/truth.csv", "--a", "b.csv", "--b",
                                 "a.csv", "--json", "--names", "new,old"});
  ASSERT_EQ(back.status, 0) << back.err;
  char lower[160];
  std::snprintf(lower, sizeof lower, "; 50 %% point %.2f dB lower (%.2f to %.2f)", diff, lo, hi);
  EXPECT_EQ(nlohmann::json::parse(back.out)["verdict"],
            "old decodes " + std::to_string(fewer) + " more of 60 signals (p = " + p + ")" + lower);

  // The table says the same, its last line the verdict.
  const ran t = w->run(vesk, {"compare", "--truth", "c/truth.csv", "--a", "a.csv", "--b", "b.csv",
                              "--names", "old,new"});
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out.substr(t.out.rfind('\n', t.out.size() - 2) + 1),
            j["verdict"].get<std::string>() + "\n");
  EXPECT_NE(t.out.find("\n     all       60 "), std::string::npos) << t.out;

  // The gate: B worse at 0 dB, and by more than its difference; not worse
  // by more than 50 dB, nor when A and B change places, nor at a level of
  // significance below the p-value.
  struct gatecase {
    std::vector<std::string> args;
    int status;
  };
  char below[32];
  std::snprintf(below, sizeof below, "%.17g", j["p_value"].get<double>() / 2);
  char under[32];
  std::snprintf(under, sizeof under, "%.17g", diff / 2);
  const std::vector<gatecase> gates = {
      {{"--a", "a.csv", "--b", "b.csv", "--fail-if-worse", "0"}, 3},
      {{"--a", "a.csv", "--b", "b.csv", "--fail-if-worse", under}, 3},
      {{"--a", "a.csv", "--b", "b.csv", "--fail-if-worse", "50"}, 0},
      {{"--a", "b.csv", "--b", "a.csv", "--fail-if-worse", "0"}, 0},
      {{"--a", "a.csv", "--b", "b.csv", "--fail-if-worse", "0", "--alpha", below}, 0},
      {{"--a", "a.csv", "--b", "a.csv", "--fail-if-worse", "0"}, 0},
  };
  for (const gatecase& g : gates) {
    std::vector<std::string> args = {"compare", "--truth", "c/truth.csv"};
    args.insert(args.end(), g.args.begin(), g.args.end());
    const ran o = w->run(vesk, args);
    EXPECT_EQ(o.status, g.status) << g.args[1] << " " << g.args[3] << " " << g.args[5] << ": "
                                  << o.out << o.err;
    EXPECT_NE(o.out.find('\n'), std::string::npos);  // the table is printed either way
  }
}

TEST_F(Compare, AListAgainstItselfShowsNoDifference) {
  list("same.csv", [](std::size_t i) { return i % 2 == 0; });
  const ran r = w->run(vesk, {"compare", "--truth", "c/truth.csv", "--a", "same.csv", "--b",
                              "same.csv", "--fail-if-worse", "0", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["only_a"], 0);
  EXPECT_EQ(j["only_b"], 0);
  EXPECT_EQ(j["p_value"], 1.0);
  EXPECT_EQ(j["verdict"], "no difference shown (p = 1)");
}

// The blind receiver run twice with the same options (once on one thread,
// once on three: the decodes do not depend on it) is the same receiver.
TEST_F(Compare, TwoRunsOfTheBlindReceiverShowNoDifference) {
  for (const char* threads : {"1", "3"}) {
    const ran d = w->run(vesk, {"decode", "c", "--depth", "1", "--threads", threads, "--csv",
                                std::string("run") + threads + ".csv"});
    ASSERT_EQ(d.status, 0) << d.err;
  }
  const ran r = w->run(vesk, {"compare", "--truth", "c/truth.csv", "--a", "run1.csv", "--b",
                              "run3.csv", "--fail-if-worse", "0", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_GT(j["decoded_a"].get<int>(), 0) << r.out;
  EXPECT_EQ(j["decoded_a"], j["decoded_b"]);
  EXPECT_EQ(j["only_a"], 0);
  EXPECT_EQ(j["only_b"], 0);
  EXPECT_EQ(j["false_a"], j["false_b"]);
  EXPECT_EQ(j["verdict"], "no difference shown (p = 1)");
}

TEST_F(Compare, RefusesBadValuesAndUnreadableLists) {
  list("ok.csv", [](std::size_t) { return true; });
  w->write("bad.csv", "file,message\nx.wav\n");
  struct badcase {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::vector<badcase> bad = {
      {{"--alpha", "0"}, 2, "--alpha 0: must be above 0 and below 1"},
      {{"--alpha", "1"}, 2, "--alpha 1: must be above 0 and below 1"},
      {{"--fail-if-worse", "-1"}, 2, "--fail-if-worse -1: must be 0 or more dB"},
      {{"--names", "one"}, 2, "--names one: must be two names"},
      {{"--names", "a,b,c"}, 2, "--names a,b,c: must be two names"},
      {{"--names", ",b"}, 2, "--names ,b: must be two names"},
      {{"--seed", "-1"}, 2, "--seed -1:"},
      {{"--bin", "0"}, 2, "--bin 0: must be above 0"},
      {{"--b", "bad.csv"}, 1, "bad.csv: line 2:"},
      {{"--b", "none.csv"}, 1, "none.csv: cannot open"},
  };
  for (const badcase& c : bad) {
    std::vector<std::string> args = {"compare", "--truth", "c/truth.csv", "--a", "ok.csv"};
    if (c.args[0] != "--b") args.insert(args.end(), {"--b", "ok.csv"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ran o = w->run(vesk, args);
    EXPECT_EQ(o.status, c.status) << c.says << ": " << o.err;
    EXPECT_NE(o.err.find("vesk compare: " + c.says), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
}

}  // namespace
}  // namespace vesk::testing
