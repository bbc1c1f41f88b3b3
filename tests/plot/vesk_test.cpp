// vesk's pictures as a user makes them: text never run, a cut picture a
// failure, an ending signal leaving nothing and no gnuplot behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

#include "../casename.h"
#include "corpus/truth.h"
#include "plot/gnuplot.h"
#include "plottest.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
const std::string vesk = VESK_PROGRAM;

// Each of these would make a file named inj... were it run by gnuplot or a
// shell.
const std::string hostile =
    "a `touch inj1` $(touch inj2) system(\"touch inj3\") 'q' \"dq\" back\\slash\\\n"
    "line two @GPVAL_PWD `touch inj4`'";
const std::string hostilename = "x`touch inj5`$(touch inj6)'q\"";

class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    w = new workdir;
    // A corpus of one file and the ideal receiver's table of it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"make", "--out", "c", "--minutes", "1", "--files", "1",
                                   "--signals", "2", "--snr", "-10", "--seed", "4"},
          {"check", "c", "--csv", "check.csv"}}) {
      const ran r = w->run(vesk, args);
      ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
  }
  static void TearDownTestSuite() { delete w; }
  static workdir* w;

  // No file made by a command hidden in the text.
  static void noinjection() {
    for (const std::string& n : w->names())
      EXPECT_NE(n.rfind("inj", 0), 0u) << n;
  }
};
workdir* Pictures::w = nullptr;

struct textcase {
  const char* name;
  std::vector<std::string> args;
  std::string png;
  std::pair<int, int> size;
};
using vesk::testing::PrintTo;

// Every place a user's text goes into a picture: a title, a sample file's
// name in the default title, a decode list's name in the default title and
// the legend, the messages of a truth as labels.
TEST_F(Pictures, TextFromTheUserIsShownNeverRun) {
  SKIP_WITHOUT_GNUPLOT();
  fs::copy_file(*w / "c/000000_0000.wav", *w / (hostilename + ".wav"),
                fs::copy_options::overwrite_existing);
  const std::string list = "l`touch inj7`'$(touch inj8)\".csv";
  w->write(list, "file,message\n");
  // Messages as a hand-made truth may hold them.
  const std::vector<corpus::truthrow> rows = corpus::readtruth(w->path("c/truth.csv"));
  std::string hostiletruth = readall(*w / "c/truth.csv");
  for (const corpus::truthrow& r : rows) {
    // Its message and msgsent columns.
    std::string field = ",";
    field += corpus::csvfield(r.msgsent);
    field += ',';
    const std::string by = corpus::csvfield(r.signal == 1 ? "`touch inj9`'\"\\" : "$(touch inj10)");
    for (std::size_t at; (at = hostiletruth.find(field)) != std::string::npos;)
      hostiletruth.replace(at + 1, field.size() - 2, by);
  }
  w->write("hostile.csv", hostiletruth);
  fs::create_directory(*w / "tmp");
  const textcase cases[] = {
      {"title",
       {"waterfall", "c/000000_0000.wav", "--png", "p1.png", "--title", hostile},
       "p1.png",
       {900, 700}},
      {"file name", {"waterfall", hostilename + ".wav", "--png", "p2.png"}, "p2.png", {900, 700}},
      {"messages",
       {"waterfall", "c/000000_0000.wav", "--truth", "hostile.csv", "--png", "p3.png"},
       "p3.png",
       {900, 700}},
      {"decode list",
       {"score", "--truth", "c/truth.csv", "--decodes", list, "--png", "p4.png"},
       "p4.png",
       {900, 600}},
      {"score title",
       {"score", "--truth", "c/truth.csv", "--decodes", list, "--png", "p5.png", "--reference",
        "check.csv", "--title", hostile},
       "p5.png",
       {900, 600}},
      {"curve title",
       {"curve", "--minutes", "1", "--files", "1", "--snr", "-10", "--threads", "2", "--png",
        "p6.png", "--title", hostile},
       "p6.png",
       {900, 600}},
  };
  for (const textcase& c : cases) {
    SCOPED_TRACE(c.name);
    const ran r = w->run(vesk, c.args, {{"TMPDIR", w->path("tmp")}});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string png = readall(*w / c.png);
    EXPECT_TRUE(plot::completepng(png));
    EXPECT_EQ(pngsize(png), c.size);
    noinjection();
  }
  EXPECT_TRUE(fs::is_empty(*w / "tmp"));
}

// A file-size limit stands in for a full disk: the picture fails with
// status 1, and nothing is left where it would go.
TEST_F(Pictures, ACutPictureIsAFailureAndLeavesNothing) {
  SKIP_WITHOUT_GNUPLOT();
  w->write("none.csv", "file,message\n");
  fs::create_directory(*w / "full");
  const std::vector<std::string> commands[] = {
      {"score", "--truth", "c/truth.csv", "--decodes", "none.csv", "--png", "full/s.png"},
      {"waterfall", "c/000000_0000.wav", "--png", "full/w.png"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const ran r = runin(w->dir(), vesk, args, [] {
      const rlimit lim{20000, 20000};
      setrlimit(RLIMIT_FSIZE, &lim);
    });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (args[0] == "score") {
      EXPECT_EQ(r.err.rfind("vesk score: cannot write full/s.png: gnuplot's picture is "
                            "incomplete (20000 bytes and no end; is the disk full?)",
                            0),
                0u)
          << r.err;
    } else {
      // The spectrum, gnuplot's input, is over the limit already.
      EXPECT_EQ(r.err.rfind("vesk waterfall: cannot make full/w.png: gnuplot's input cannot be "
                            "held in memory (File too large)",
                            0),
                0u)
          << r.err;
    }
    EXPECT_TRUE(fs::is_empty(*w / "full"));
  }
}

// An ending signal while gnuplot runs (a stand-in that sends it): vesk
// ends by it, gnuplot ended and waited for, and nothing is left; vesk
// curve too, which stops in good order.
TEST_F(Pictures, AnEndingSignalWhileGnuplotRunsLeavesNothing) {
  fakegnuplot(*w / "fake",
              "echo $$ > " + w->path("gnuplot.pid") + "\nkill -TERM $PPID\nexec /bin/sleep 30");
  w->write("none.csv", "file,message\n");
  fs::create_directory(*w / "sig");
  fs::create_directory(*w / "sigtmp");
  const std::vector<std::string> commands[] = {
      {"score", "--truth", "c/truth.csv", "--decodes", "none.csv", "--png", "sig/s.png"},
      {"waterfall", "c/000000_0000.wav", "--png", "sig/w.png"},
      {"curve", "--minutes", "1", "--files", "1", "--threads", "2", "--png", "sig/c.png"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    fs::remove(*w / "gnuplot.pid");
    const ran r = w->run(vesk, args, {{"PATH", w->path("fake")}, {"TMPDIR", w->path("sigtmp")}});
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    const pid_t gnuplot = std::atoi(readall(*w / "gnuplot.pid").c_str());
    ASSERT_GT(gnuplot, 0);
    EXPECT_TRUE(gone(gnuplot)) << "gnuplot still runs";
    EXPECT_TRUE(fs::is_empty(*w / "sig"));
    EXPECT_TRUE(fs::is_empty(*w / "sigtmp"));
  }
}

// A picture needs no temporary folder: a TMPDIR that is not one is no
// matter.
TEST_F(Pictures, APictureNeedsNoTemporaryFolder) {
  SKIP_WITHOUT_GNUPLOT();
  w->write("none.csv", "file,message\n");
  w->write("notafolder", "");
  const ran r =
      w->run(vesk, {"score", "--truth", "c/truth.csv", "--decodes", "none.csv", "--png", "t.png"},
             {{"TMPDIR", w->path("notafolder")}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(plot::completepng(readall(*w / "t.png")));
  // vesk curve's corpora need one: said in a sentence.
  const ran c = w->run(vesk, {"curve", "--minutes", "1", "--files", "1", "--png", "c.png"},
                       {{"TMPDIR", w->path("notafolder")}});
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "vesk curve: TMPDIR \"" + w->path("notafolder") +
                       "\" is not a folder, so the corpora have no place (set it to one, or give "
                       "--keep DIR)\n");
  EXPECT_FALSE(fs::exists(*w / "c.png"));
}

}  // namespace
}  // namespace vesk::testing
