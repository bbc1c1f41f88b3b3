// What reaches gnuplot for a given input: the script and its data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "../casename.h"
#include "plot/gnuplot.h"
#include "plot/plot.h"
#include "plottest.h"

namespace vesk::testing {
namespace {

using plot::job;

// The script with every quoted text (single-quoted parts joined by "\047"
// and "\n") emptied: what gnuplot reads as commands.
std::string commands(const std::string& script) {
  static const std::regex text(R"re(('[^']*'|"\\047"|"\\n")(\.('[^']*'|"\\047"|"\\n"))*)re");
  return std::regex_replace(script, text, "''");
}

const std::vector<std::string> hostile = {"a `touch backquote` b",
                                          "$(touch dollar)",
                                          "system(\"touch sys\")",
                                          "it's \"both\"",
                                          "back\\slash\\",
                                          "two\nlines",
                                          "@M macro",
                                          "# ; set output 'x'",
                                          std::string("nul\0", 4)};

// No text a user gives reaches gnuplot other than in single quotes: the
// commands are the same whatever the texts.
TEST(Jobs, UserTextReachesGnuplotOnlyInSingleQuotes) {
  const std::string plain = commands(plot::ratecurvesjob("p.png", "x", twocurves("x")).script);
  const spectrum::spectrogram s = spectrogramof(1000, 250, 100, 3, 4, 1);
  auto marks = [](const std::string& label) {
    return std::vector<plot::mark>{{0.05, 1210, 0.09, 1210, 24, label}};  // within the time
  };
  const std::string plainwf =
      commands(plot::waterfalljob("w.png", "x", s, 1, -5, 15, marks("x")).script);
  for (const std::string& t : hostile) {
    SCOPED_TRACE(t);
    const job r = plot::ratecurvesjob("p.png", t, twocurves(t));
    EXPECT_EQ(commands(r.script), plain);
    EXPECT_NE(r.script.find("set title " + plot::quoted(t) + " noenhanced\n"), std::string::npos);
    EXPECT_NE(r.script.find(" title " + plot::quoted(plot::oneline(t)) + " noenhanced"),
              std::string::npos);
    const job w = plot::waterfalljob("w.png", t, s, 1, -5, 15, marks(t));
    EXPECT_EQ(commands(w.script), plainwf);
    EXPECT_NE(w.script.find("set title " + plot::quoted(t) + " noenhanced\n"), std::string::npos);
    EXPECT_NE(w.script.find("array texts[1] = [" + plot::quoted(plot::oneline(t)) + "]\n"),
              std::string::npos);
    // The data files hold numbers only.
    for (std::size_t i = 0; i < r.data.size(); ++i)
      EXPECT_EQ(r.data[i].find_first_not_of("0123456789.-+e \n"), std::string::npos) << i;
  }
  // Nor any path: the files are gnuplot's descriptors, the picture its output.
  EXPECT_EQ(plain.find("set output"), std::string::npos);
  EXPECT_EQ(plain.find("p.png"), std::string::npos);
}

using vesk::testing::PrintTo;

struct legendcase {
  const char* name;
  std::vector<std::string> labels;  // "" for a curve without signals
  int rows;                         // of the legend
};

class Legend : public ::testing::TestWithParam<legendcase> {};

// The legend has a row for every two curves drawn, or for every curve when
// two columns of its entries would not fit the width, and the graph leaves
// room for them below.
TEST_P(Legend, HasARowForEachCurveOrPairOfCurves) {
  const legendcase& c = GetParam();
  std::vector<plot::series> cs;
  for (const std::string& l : c.labels) {
    plot::series s;
    s.label = l;
    if (!l.empty()) s.points = {{-12, 6, 3}};
    cs.push_back(s);
  }
  const job j = plot::ratecurvesjob("p.png", "t", cs);
  EXPECT_NE(j.script.find("box maxrows " + std::to_string(c.rows) + "\nset bmargin " +
                          std::to_string(5 + c.rows) + "\n"),
            std::string::npos)
      << j.script;
}

const std::string l37(37, 'a'), l38(38, 'b');
INSTANTIATE_TEST_SUITE_P(
    Cases, Legend,
    ::testing::Values(legendcase{"One", {"awgn"}, 1}, legendcase{"Two", {"awgn", "good"}, 1},
                      legendcase{"Three", {"awgn", "good", "poor"}, 2},
                      legendcase{"FiveWithAnEmptyOne", {"a", "", "b", "c", "d", "e"}, 3},
                      legendcase{"TwoColumnsJustFit", {l37, "x"}, 1},
                      legendcase{"TwoColumnsTooWide", {l38, "x"}, 2},
                      legendcase{
                          "ScoreWithItsReference",
                          {"receiver (decodes.csv)", "ideal receiver at known timing (vesk check)"},
                          2}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(Jobs, RateCurvesDrawEachCurveWithSignalsOverItsLevels) {
  std::vector<plot::series> cs = twocurves("x");
  cs[0].points.push_back({-17, 0, 0});  // no signals: not drawn
  cs.push_back({std::string(120, 'L'), {}});
  const job j = plot::ratecurvesjob("p.png", "t", cs);
  // The SNR axis spans the points, half a bin beyond.
  EXPECT_NE(j.script.find("set xrange [-20.5:-18.5]\n"), std::string::npos) << j.script;
  ASSERT_EQ(j.data.size(), 2u);
  EXPECT_EQ(j.data[0].rfind("-20 0.5 0.2", 0), 0u) << j.data[0];
  EXPECT_NE(j.data[0].find("\n-19 0.8 "), std::string::npos) << j.data[0];
  EXPECT_EQ(std::count(j.data[0].begin(), j.data[0].end(), '\n'), 2);
  EXPECT_EQ(j.data[1].rfind("-20 0.9 ", 0), 0u) << j.data[1];
  EXPECT_NE(j.script.find(plot::datafile(0) + " using 1:2:3:4"), std::string::npos);
  EXPECT_NE(j.script.find(plot::datafile(1) + " using 1:2:3:4"), std::string::npos);
  // One level alone: a dB either side.
  cs = twocurves("x");
  cs[0].points.resize(1);
  EXPECT_NE(plot::ratecurvesjob("p.png", "t", cs).script.find("set xrange [-21.5:-18.5]\n"),
            std::string::npos);
  // A legend entry too long for the width is cut in the middle.
  cs[1].label = std::string(50, 'a') + std::string(50, 'b');
  EXPECT_NE(plot::ratecurvesjob("p.png", "t", cs)
                .script.find(" title '" + std::string(40, 'a') + "\u2026" + std::string(39, 'b') +
                             "' noenhanced"),
            std::string::npos);
  // Nothing to draw.
  for (plot::series& s : cs)
    s.points.clear();
  EXPECT_THROW(plot::ratecurvesjob("p.png", "t", cs), plot::error);
}

TEST(Jobs, WaterfallImageIsThePowerInDecibelsAboveTheNoise) {
  spectrum::spectrogram s;
  s.window = 1000;  // 12 Hz bins
  s.hop = 250;
  s.lobin = 100;  // from 1200 Hz
  s.nbins = 3;
  s.ncolumns = 4;
  s.power.assign(12, 20.0f);    // 10 dB above a noise of 2
  s.power[1 * 3 + 2] = 200.0f;  // spectrum 1, bin 2: 20 dB
  s.power[3 * 3 + 0] = 0.2f;    // spectrum 3, bin 0: -10 dB
  const std::vector<plot::mark> marks = {{0.04, 1210, 0.09, 1212, 24, "CQ K1ABC FN42"},
                                         {0.1, 1500, 0.15, 1500, 24, "it's"}};
  const job j = plot::waterfalljob("w.png", "t", s, 2, -3, 12, marks);
  ASSERT_EQ(j.data.size(), 3u);
  // A row per bin from the lowest, time along each row, as 32-bit floats.
  ASSERT_EQ(j.data[0].size(), 12 * sizeof(float));
  std::vector<float> db(12);
  std::memcpy(db.data(), j.data[0].data(), j.data[0].size());
  for (int b = 0; b < 3; ++b)
    for (int c = 0; c < 4; ++c) {
      const float want = b == 2 && c == 1 ? 20.0f : b == 0 && c == 3 ? -10.0f : 10.0f;
      EXPECT_NEAR(db[static_cast<std::size_t>(b * 4 + c)], want, 1e-5) << b << " " << c;
    }
  EXPECT_NE(j.script.find("binary array=(4,3) format='%float' dx=0.0208333333 dy=12 "
                          "origin=(0.0416666667,1200) with image"),
            std::string::npos)
      << j.script;
  EXPECT_NE(j.script.find("set cbrange [-3:12]\n"), std::string::npos) << j.script;
  // Room left of the earliest start for the labels: a fifth of the span.
  EXPECT_NE(j.script.find("set xrange [0.0275:0.114583]\n"), std::string::npos) << j.script;
  // Each signal's bracket at its start and at its end, drift and all.
  EXPECT_EQ(j.data[1].rfind("0.040000 1210.000000\n0.040000 1234.000000\n\n0.090000 "
                            "1212.000000\n0.090000 1236.000000\n\n",
                            0),
            0u)
      << j.data[1];
  EXPECT_EQ(j.data[2], "0.040000 1222.000000\n0.100000 1512.000000\n");
  EXPECT_NE(j.script.find("array texts[2] = ['CQ K1ABC FN42', 'it'.\"\\047\".'s']\n"),
            std::string::npos);
  EXPECT_EQ(j.script.find("labels left out"), std::string::npos);
  // A mark from far outside the period (a truth of another file) is left
  // out: the same picture, the room for labels unchanged. A frequency of any
  // size is written whole.
  std::vector<plot::mark> far = marks;
  far.push_back({-1e300, 1210, -1e300, 1210, 24, "early"});
  far.push_back({1e300, 1210, 1e300, 1210, 24, "late"});
  EXPECT_EQ(plot::waterfalljob("w.png", "t", s, 2, -3, 12, far).script, j.script);
  const job huge = plot::waterfalljob("w.png", "t", s, 2, -3, 12,
                                      std::vector<plot::mark>{{0.04, 1210, 0.09, 1e300, 24, "x"}});
  EXPECT_EQ(std::count(huge.data[1].begin(), huge.data[1].end(), '\n'), 6) << huge.data[1];
  const std::size_t end = huge.data[1].find("\n\n") + 2;  // the bracket at its end
  EXPECT_EQ(huge.data[1].substr(end, 9), "0.090000 ");
  EXPECT_EQ(std::stod(huge.data[1].substr(end + 9)), 1e300);
  s.ncolumns = 0;
  EXPECT_THROW(plot::waterfalljob("w.png", "t", s, 2, -3, 12, marks), plot::error);
  // No more rows or columns than gnuplot's picture can draw.
  EXPECT_NO_THROW(
      plot::waterfalljob("w.png", "t", spectrogramof(1000, 250, 0, 32767, 1, 1), 1, -3, 12, marks));
  EXPECT_NO_THROW(
      plot::waterfalljob("w.png", "t", spectrogramof(1000, 250, 0, 1, 32767, 1), 1, -3, 12, marks));
  try {
    plot::waterfalljob("w.png", "t", spectrogramof(1000, 250, 0, 32768, 1, 1), 1, -3, 12, marks);
    ADD_FAILURE() << "drawn";
  } catch (const plot::error& e) {
    EXPECT_STREQ(e.what(),
                 "cannot draw w.png: its spectrum has 32768 bins by 1 spectra, more than the 32767 "
                 "a picture can have either way (a narrower band has fewer bins)");
  }
  EXPECT_THROW(
      plot::waterfalljob("w.png", "t", spectrogramof(1000, 250, 0, 1, 32768, 1), 1, -3, 12, marks),
      plot::error);
}

}  // namespace
}  // namespace vesk::testing
