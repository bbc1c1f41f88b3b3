// What a report shows of a receiver's misses and false decodes: the
// strongest misses first, as many as it shows, and the false decodes cut
// where it says.
#include <gtest/gtest.h>

#include "../runprogram.h"

#include <regex>

#include "corpus/truth.h"

namespace vesk::testing {
namespace {

const std::string vesk = VESK_PROGRAM;

TEST(HtmlReport, ShowsTheStrongestMissesFirstAndSaysWhereItCuts) {
  workdir w;
  ASSERT_EQ(w.run(vesk, {"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals", "1",
                         "--snr", "-20:-13:1", "--seed", "2", "--threads", "2"})
                .status,
            0);
  const std::vector<corpus::truthrow> truth = corpus::readtruth(w.path("c/truth.csv"));
  ASSERT_EQ(truth.size(), 16u);
  // Nothing decoded, and twenty messages invented in the first file.
  std::string list = "file,freq_hz,dt_s,message\n";
  for (int k = 0; k < 20; ++k)
    list += truth.front().file + "," + std::to_string(1300 + 10 * k) + ",1,NOT SENT " +
            std::to_string(k) + "\n";
  w.write("d.csv", list);
  const ran r =
      w.run(vesk, {"score", "--truth", "c/truth.csv", "--decodes", "d.csv", "--html", "r.html"});
  if (r.status != 0 && r.err.find("gnuplot") != std::string::npos)
    GTEST_SKIP() << "no curve drawn: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = readall(w / "r.html");

  EXPECT_NE(html.find("<p>6 of the 16 missed signals, the strongest first.</p>"),
            std::string::npos);
  // The misses shown, in order: the two of each of the three strongest levels.
  std::vector<std::string> levels;
  const std::regex miss("<p>missed: [^<]*</p>\n<p>[^<]* at (-?[0-9.]+) dB");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), miss); it != std::sregex_iterator();
       ++it)
    levels.push_back((*it)[1]);
  EXPECT_EQ(levels,
            (std::vector<std::string>{"-13.0", "-13.0", "-14.0", "-14.0", "-15.0", "-15.0"}));

  EXPECT_NE(html.find("<p>The first 16 of 20 false decodes.</p>"), std::string::npos);
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(html.find("<p>NOT SENT " + std::to_string(k) + "</p>") != std::string::npos, k < 16)
        << k;
  // Each with its file and the level of the file's signal.
  EXPECT_NE(html.find("<p>false decode: " + truth.front().file + "</p>"), std::string::npos);
  EXPECT_NE(html.find("in a file of signals at -20.0 dB, 1300.0 Hz, start 1.00 s, line 2 of the "
                      "decodes"),
            std::string::npos);
}

}  // namespace
}  // namespace vesk::testing
