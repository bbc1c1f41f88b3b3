// gnuplot run on a job: a whole picture renamed into place, or a clear
// failure and nothing left; never waited for without end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "../casename.h"
#include "outfile/outfile.h"
#include "plot/gnuplot.h"
#include "plot/plot.h"
#include "plottest.h"
#include "signals/signals.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

spectrum::spectrogram somespectrum() {
  spectrum::spectrogram s = spectrogramof(6912, 1728, 691, 40, 100, 0);
  for (std::size_t i = 0; i < s.power.size(); ++i)
    s.power[i] = static_cast<float>(1 + i % 7);
  return s;
}

// PATH set to one folder for the object's lifetime.
class onlypath {
 public:
  explicit onlypath(const std::string& dir) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", dir.c_str(), 1);
  }
  ~onlypath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

std::string errortext(const std::function<void()>& f) {
  try {
    f();
  } catch (const plot::error& e) {
    return e.what();
  }
  return "";
}

TEST(RunGnuplot, APictureFromAFixedInputIsWholeAndOfItsSize) {
  SKIP_WITHOUT_GNUPLOT();
  workdir w;
  plot::ratecurves(w.path("curves.png"), "Two channels\nsecond line", twocurves("x"));
  const std::vector<plot::mark> marks = {{2, 1210, 48, 1212, 14, "CQ K1ABC FN42"}};
  plot::waterfall(w.path("waterfall.png"), "a waterfall", somespectrum(), 1, -5, 15, marks);
  EXPECT_EQ(w.names(), (std::vector<std::string>{"curves.png", "waterfall.png"}));
  const std::string curves = readall(w / "curves.png"), waterfall = readall(w / "waterfall.png");
  EXPECT_TRUE(plot::completepng(curves));
  EXPECT_EQ(pngsize(curves), (std::pair<int, int>{900, 600}));
  EXPECT_TRUE(plot::completepng(waterfall));
  EXPECT_EQ(pngsize(waterfall), (std::pair<int, int>{900, 700}));
}

TEST(RunGnuplot, AFailureNamesThePictureAndGnuplotsLineAndLeavesNothing) {
  SKIP_WITHOUT_GNUPLOT();
  workdir w;
  const std::string e = errortext([&] {
    plot::rungnuplot({"set terminal pngcairo\nplot nosuchfunction(x)\n", {}}, w.path("p.png"));
  });
  EXPECT_EQ(e.rfind("gnuplot failed making " + w.path("p.png") + ": ", 0), 0u) << e;
  EXPECT_NE(e.find("undefined function"), std::string::npos) << e;
  // Status 0 and no picture, or not a PNG.
  EXPECT_NE(errortext([&] {
              plot::rungnuplot({"print 1\n", {}}, w.path("p.png"));
            }).find("incomplete"),
            std::string::npos);
  EXPECT_NE(errortext([&] {
              plot::rungnuplot({"set terminal svg\nplot x\n", {}}, w.path("p.png"));
            }).find("incomplete"),
            std::string::npos);
  EXPECT_TRUE(w.names().empty());
}

// The drawings for a page: gnuplot's svg terminal in the place of the
// picture's own, of its size and font unless given others, and the drawing
// returned whole.
TEST(RunGnuplot, ADrawingIsSvgOfThePicturesSizeAndWhole) {
  const plot::job png = {
      "set terminal pngcairo size 900,600 font 'DejaVu Sans,12' enhanced\nplot x\n", {"data"}};
  const struct {
    int width, height, points;
    std::string terminal;
  } cases[] = {
      {0, 0, 0, "set terminal svg size 900,600 font 'DejaVu Sans,12' enhanced\n"},
      {600, 460, 0, "set terminal svg size 600,460 font 'DejaVu Sans,12' enhanced\n"},
      {0, 0, 20, "set terminal svg size 900,600 font 'DejaVu Sans,20' enhanced\n"},
  };
  for (const auto& c : cases) {
    const plot::job j = plot::svgjob(png, c.width, c.height, c.points);
    EXPECT_EQ(j.script, c.terminal + "plot x\n");
    EXPECT_EQ(j.data, png.data);
  }
  EXPECT_THROW(plot::svgjob({"plot x\n", {}}), plot::error);

  SKIP_WITHOUT_GNUPLOT();
  const std::string svg = plot::ratecurvessvg("Two channels <&>", twocurves("x & y"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 900 600\""), std::string::npos);
  EXPECT_NE(svg.find("Two channels &lt;&amp;>"), std::string::npos);
  EXPECT_NE(svg.find("<path"), std::string::npos);
  EXPECT_EQ(svg.substr(svg.find_last_not_of(" \n") - 5, 6), "</svg>");
  const std::vector<plot::mark> marks = {{2, 1210, 48, 1212, 14, "CQ K1ABC FN42"}};
  const std::string fall = plot::waterfallsvg("a waterfall", somespectrum(), 1, -5, 15, marks);
  EXPECT_NE(fall.find("viewBox=\"0 0 600 460\""), std::string::npos);
  EXPECT_NE(fall.find("xlink:href='data:image/png;base64,"), std::string::npos);
  EXPECT_NE(fall.find("CQ K1ABC FN42"), std::string::npos);
  // A drawing gnuplot leaves unfinished is an error.
  const std::string e = errortext([] { plot::rungnuplotsvg({"print 1\n", {}}, "the drawing"); });
  EXPECT_EQ(e.rfind("gnuplot's drawing of the drawing is incomplete (0 bytes", 0), 0u) << e;
}

// A file-size limit stands in for a full disk: gnuplot's writes fail, it
// exits 0, and the cut picture is refused.
TEST(RunGnuplot, ACutPictureFailsAndLeavesNothing) {
  SKIP_WITHOUT_GNUPLOT();
  workdir w;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{12000, 12000};
    setrlimit(RLIMIT_FSIZE, &lim);
    const std::string e =
        errortext([&] { plot::ratecurves(w.path("cut.png"), "t", twocurves("x")); });
    [[maybe_unused]] const ssize_t n = write(p[1], e.data(), e.size());
    _exit(e.empty() ? 0 : 1);
  }
  close(p[1]);
  std::string e;
  char buf[512];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
    e.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << e;
  EXPECT_EQ(e.rfind("cannot write " + w.path("cut.png") +
                        ": gnuplot's picture is incomplete (12000 bytes",
                    0),
            0u)
      << e;
  EXPECT_TRUE(w.names().empty());
}

// A gnuplot that never ends is ended, with what it started, when its time
// is up.
TEST(RunGnuplot, AHungGnuplotIsEndedWhenItsTimeIsUp) {
  workdir w;
  fakegnuplot(w / "bin", "/bin/sleep 30 & echo $$ $! > " + w.path("pids") + "\nwait");
  fs::create_directory(w / "out");
  const auto start = std::chrono::steady_clock::now();
  std::string e;
  {
    const onlypath p(w.path("bin"));
    e = errortext([&] { plot::rungnuplot({"", {}}, w.path("out/p.png"), 1); });
  }
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(e, "gnuplot took more than 1 s over " + w.path("out/p.png") + " and was ended");
  EXPECT_GE(took, 1.0);
  EXPECT_LT(took, 10.0);
  std::istringstream pids(readall(w / "pids"));
  pid_t shell = 0, sleeper = 0;
  ASSERT_TRUE(pids >> shell >> sleeper);
  EXPECT_TRUE(goesaway(shell));
  EXPECT_TRUE(goesaway(sleeper)) << "gnuplot's own child still runs";
  EXPECT_TRUE(fs::is_empty(w / "out"));
}

// Runs `body` in a child process given outfile's signal policy (`stop`:
// installstop, else installcleanup); its wait status.
int inchild(bool stop, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (stop)
      signals::installstop();
    else
      signals::installcleanup();
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct signalcase {
  const char* name;
  bool stop;
};
using vesk::testing::PrintTo;
class EndingSignal : public ::testing::TestWithParam<signalcase> {};

// An ending signal while gnuplot runs: gnuplot is ended and waited for, and
// nothing is left; with installstop the picture throws stopped, else the
// program ends by the signal.
TEST_P(EndingSignal, EndsGnuplotAndLeavesNothing) {
  workdir w;
  fakegnuplot(w / "bin", "echo $$ > " + w.path("pid") + "\nkill -TERM $PPID\nexec /bin/sleep 30");
  fs::create_directory(w / "out");
  const std::string bin = w.path("bin"), png = w.path("out/p.png");
  const int status = inchild(GetParam().stop, [&] {
    setenv("PATH", bin.c_str(), 1);
    try {
      plot::rungnuplot({"", {}}, png, 20);
    } catch (const plot::stopped& s) {
      return s.signal == SIGTERM ? 42 : 43;
    } catch (...) {
      return 44;
    }
    return 45;
  });
  if (GetParam().stop)
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
  else
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const pid_t gnuplot = std::atoi(readall(w / "pid").c_str());
  ASSERT_GT(gnuplot, 0);
  EXPECT_TRUE(gone(gnuplot)) << "gnuplot was not waited for";
  EXPECT_TRUE(fs::is_empty(w / "out"));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndingSignal,
                         ::testing::Values(signalcase{"Stop", true}, signalcase{"Cleanup", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing
