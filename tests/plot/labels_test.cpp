// A waterfall's labels: each readable, none over another.
#include <gtest/gtest.h>

#include <cmath>

#include "plot/gnuplot.h"

namespace vesk::plot {
namespace {

using namespace waterfallgraph;

// A graph of 0 to 60 s and 1200 to 1600 Hz.
constexpr double x0 = 0, x1 = 60, y0 = 1200, y1 = 1600;
constexpr double yscale = graphheight / (y1 - y0), xscale = graphwidth / (x1 - x0);

mark at(double start, double freq, const std::string& label = "CQ K1ABC FN42") {
  return {start, freq, start + 50, freq, 14, label};
}

TEST(PlaceLabels, LabelsApartStayBesideTheirSignals) {
  const std::vector<mark> marks = {at(1, 1300), at(1, 1400), at(2.5, 1500), at(30, 1300)};
  const labelling l = placelabels(marks, x0, x1, y0, y1);
  ASSERT_EQ(l.placed.size(), marks.size());
  EXPECT_EQ(l.omitted, 0u);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(l.placed[i].x, marks[i].start_s);
    EXPECT_EQ(l.placed[i].y, marks[i].freq_hz + 7);
    EXPECT_EQ(l.placed[i].text, "CQ K1ABC FN42");
  }
}

// Two signals a few Hz apart at one start: the second label a line off.
TEST(PlaceLabels, AClashMovesTheLaterLabelALine) {
  const labelling l = placelabels(std::vector<mark>{at(1, 1400), at(1, 1403)}, x0, x1, y0, y1);
  ASSERT_EQ(l.placed.size(), 2u);
  EXPECT_EQ(l.placed[0].y, 1407);
  EXPECT_NEAR(l.placed[1].y, 1410 + lineheight / yscale, 1e-9);
  // Far enough apart in time, the same frequency does not clash.
  const double apart = (13 * charwidth + gap + 1) / xscale;
  const labelling m =
      placelabels(std::vector<mark>{at(20, 1400), at(20 + apart, 1400)}, x0, x1, y0, y1);
  EXPECT_EQ(m.placed[1].y, 1407);
}

// Five signals at one place: their labels take the line of the signal, then
// the lines above and below it in turn, one and then two lines off.
TEST(PlaceLabels, FiveAtOnePlaceTakeTheLinesAboveAndBelowInTurn) {
  const std::vector<mark> marks(5, at(10, 1400));
  const labelling l = placelabels(marks, x0, x1, y0, y1);
  ASSERT_EQ(l.placed.size(), 5u);
  EXPECT_EQ(l.omitted, 0u);
  const int lines[] = {0, 1, -1, 2, -2};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_NEAR(l.placed[i].y, 1407 + lines[i] * lineheight / yscale, 1e-9) << i;
  // A sixth has no line left.
  std::vector<mark> six = marks;
  six.push_back(at(10, 1400));
  EXPECT_EQ(placelabels(six, x0, x1, y0, y1).omitted, 1u);
}

// Forty signals 2 Hz apart at nearly one start: the labels placed cover no
// other, each lies within two lines of its signal, and the rest are
// counted.
TEST(PlaceLabels, CrowdedLabelsNeverOverlap) {
  std::vector<mark> marks;
  for (int k = 0; k < 40; ++k)
    marks.push_back(at(1 + 0.1 * (k % 3), 1300 + 2 * k, std::string(10 + k % 7, 'W')));
  const labelling l = placelabels(marks, x0, x1, y0, y1);
  EXPECT_EQ(l.placed.size() + l.omitted, marks.size());
  EXPECT_GT(l.omitted, 0u);
  EXPECT_GE(l.placed.size(), 9u);  // the 12-pixel lines of 80 Hz
  struct box {
    double l, r, b, t;
  };
  std::vector<box> boxes;
  for (const placedlabel& p : l.placed) {
    const double right = (p.x - x0) * xscale - gap;
    const double mid = (p.y - y0) * yscale;
    boxes.push_back({right - static_cast<double>(p.text.size()) * charwidth, right,
                     mid - lineheight / 2, mid + lineheight / 2});
    bool near = false;
    for (const mark& m : marks)
      near = near ||
             (m.start_s == p.x && std::abs(m.freq_hz + 7 - p.y) * yscale <= 2 * lineheight + 1e-9);
    EXPECT_TRUE(near) << p.x << " " << p.y;
  }
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const box &a = boxes[i], &b = boxes[j];
      EXPECT_FALSE(a.l < b.r && b.l < a.r && a.b < b.t && b.b < a.t) << i << " over " << j;
    }
}

TEST(PlaceLabels, ALongLabelIsCutAndOneLine) {
  const labelling l =
      placelabels(std::vector<mark>{at(1, 1300, std::string(30, 'A') + "\n")}, x0, x1, y0, y1);
  ASSERT_EQ(l.placed.size(), 1u);
  EXPECT_EQ(l.placed[0].text, std::string(12, 'A') + "\u2026" + std::string(7, 'A') + "\\x0A");
}

}  // namespace
}  // namespace vesk::plot
