// The progress line's figures, read off a terminal: the time left is what
// the rate shown gives for the units not yet done. The line reads its own
// clock, so the test lets real time pass (a second) and checks the figures
// against each other rather than against a time it cannot know exactly.
#include "vesk/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include <fcntl.h>

#include "../runprogram.h"

namespace vesk::cli {
namespace {

struct shownline {
  long long done = 0, total = 0;
  double rate = 0;
  long long left = -1;  // -1: no time left shown
};

// The lines drawn so far, each "\r\033[Kvesk x: D of T files, R files/s[, L s left]".
std::vector<shownline> linesof(const std::string& shown) {
  static const std::regex line(
      "\r\033\\[Kvesk x: ([0-9]+) of ([0-9]+) files, ([0-9]+\\.[0-9]) files/s(, ([0-9]+) s left)?");
  std::vector<shownline> v;
  for (auto it = std::sregex_iterator(shown.begin(), shown.end(), line);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    shownline l;
    l.done = std::stoll(m[1]);
    l.total = std::stoll(m[2]);
    l.rate = std::stod(m[3]);
    if (m[5].matched) l.left = std::stoll(m[5]);
    v.push_back(l);
  }
  return v;
}

class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tty_.ok());
    fd_ = open(tty_.device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd_, 0);
    f_ = fdopen(fd_, "w");
    ASSERT_NE(f_, nullptr);
  }
  void TearDown() override {
    if (f_ != nullptr) std::fclose(f_);
  }
  testing::terminal tty_;
  int fd_ = -1;
  std::FILE* f_ = nullptr;
};

// A tenth done after a second: nine tenths left at the rate shown, about 9 s
// (10 s if the whole were counted as left, 1 s if the part done were).
TEST_F(ProgressLine, TimeLeftIsTheUnitsLeftOverTheRate) {
  {
    progress p(5000, "files", "vesk x", f_);
    p.update(0);  // no rate yet: no time left
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    p.update(500);
    // Within a quarter of a second of the last line: not drawn.
    p.update(600);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.update(5000);  // all done: no time left
  }
  const std::string shown = tty_.shown();
  const std::vector<shownline> v = linesof(shown);
  ASSERT_EQ(v.size(), 3u) << shown;
  EXPECT_EQ(v[0].done, 0);
  EXPECT_EQ(v[0].rate, 0.0);
  EXPECT_EQ(v[0].left, -1) << shown;
  EXPECT_EQ(v[1].done, 500);
  EXPECT_EQ(v[1].total, 5000);
  // 500 in 1.1 s or more: at most 454.5 a second.
  EXPECT_GT(v[1].rate, 10.0);
  EXPECT_LE(v[1].rate, 454.6);
  // The time left, rounded to a second, from the rate before it was rounded
  // to a tenth.
  const double left = 4500 / v[1].rate;
  EXPECT_NEAR(static_cast<double>(v[1].left), left, 0.5 + left * 0.05 / v[1].rate) << shown;
  EXPECT_EQ(v[2].done, 5000);
  EXPECT_EQ(v[2].left, -1) << shown;
  // Erased at the end.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;
}

// Not a terminal: nothing is written.
TEST(Progress, NothingWhenNotATerminal) {
  testing::workdir d;
  std::FILE* f = std::fopen((d / "err").c_str(), "w");
  ASSERT_NE(f, nullptr);
  {
    progress p(10, "files", "vesk x", f);
    p.update(3);
    p.update(10);
  }
  std::fclose(f);
  EXPECT_EQ(testing::readall(d / "err"), "");
}

}  // namespace
}  // namespace vesk::cli
