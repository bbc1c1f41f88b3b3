// vesk curve's comparisons of every two receivers: the same as vesk compare
// says of the decode lists the run keeps, pair by pair and channel by
// channel.
#include <gtest/gtest.h>

#include "../runprogram.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "corpus/truth.h"

namespace vesk::testing {
namespace {

const std::string vesk = VESK_PROGRAM;

const std::vector<std::string> sweep = {"--minutes", "1",         "--snr", "-24:-12:4", "--files",
                                        "2",         "--signals", "3",     "--seed",    "6"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CurvePairs, EachIsWhatVeskCompareSaysOfTheKeptLists) {
  workdir w;
  ASSERT_EQ(w.run(vesk, with({"make", "--out", "made"}, sweep)).status, 0);
  const std::vector<corpus::truthrow> truth = corpus::readtruth(w.path("made/truth.csv"));
  ASSERT_EQ(truth.size(), 24u);
  // Two stand-ins that decode signals by rules of their own, and one
  // invents a message.
  std::string a = "file,freq_hz,dt_s,message\n", b = a;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const corpus::truthrow& r = truth[i];
    const std::string row = r.file + "," + std::to_string(r.freq_hz) + "," +
                            std::to_string(r.dt_s) + ",\"" + r.msgsent + "\"\n";
    if (i % 3 != 0 || r.snr_db > -14) a += row;
    if (i % 2 == 0 || r.snr_db > -18) b += row;
  }
  b += truth.front().file + ",1500,1,NOT SENT\n";
  w.write("a.csv", a);
  w.write("b.csv", b);
  const std::vector<std::pair<std::string, std::string>> env = {{"L", w.dir().string()}};
  const std::vector<std::string> receivers = {"--receiver", "check",
                                              "--receiver", "one=cat \"$L/a.csv\" > {out}",
                                              "--receiver", "two=cat \"$L/b.csv\" > {out}"};

  const ran r = w.run(vesk, with(with({"curve", "--json", "--keep", "k"}, sweep), receivers), env);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<nlohmann::json> pairs;
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);) {
    const nlohmann::json o = nlohmann::json::parse(l);
    if (o.contains("comparison")) pairs.push_back(o);
  }
  // check and one, check and two, one and two: A the one given first.
  ASSERT_EQ(pairs.size(), 3u) << r.out;
  const std::vector<std::pair<std::string, std::string>> names = {
      {"check", "one"}, {"check", "two"}, {"one", "two"}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(pairs[k]["channel"], "awgn");
    EXPECT_EQ(pairs[k]["comparison"]["name_a"], names[k].first);
    EXPECT_EQ(pairs[k]["comparison"]["name_b"], names[k].second);
  }
  // The stand-ins' pair, as vesk compare finds it from their kept lists.
  const ran c =
      w.run(vesk, {"compare", "--truth", "k/awgn/truth.csv", "--a", "k/awgn/decodes-one.csv", "--b",
                   "k/awgn/decodes-two.csv", "--names", "one,two", "--json"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(pairs[2]["comparison"], nlohmann::json::parse(c.out));
  EXPECT_EQ(pairs[2]["comparison"]["false_b"], 1);
  EXPECT_GT(pairs[2]["comparison"]["only_b"].get<int>(), 0);

  // For a terminal: each pair under a line naming it, ending with its verdict.
  const ran t = w.run(vesk, with(with({"curve"}, sweep), receivers), env);
  ASSERT_EQ(t.status, 0) << t.err;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string head = "\n" + names[k].second + " (b) against " + names[k].first +
                             " (a) on awgn:\n  snr_db  signals decoded_a";
    const std::size_t at = t.out.find(head);
    ASSERT_NE(at, std::string::npos) << t.out;
    const std::string verdict = pairs[k]["comparison"]["verdict"];
    const std::size_t end = t.out.find("\n\n", at + 1);
    const std::string block = t.out.substr(at, end == std::string::npos ? end : end + 1 - at);
    EXPECT_EQ(block.substr(block.size() - verdict.size() - 1), verdict + "\n") << block;
  }
}

}  // namespace
}  // namespace vesk::testing
