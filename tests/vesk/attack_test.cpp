// vesk as an attacker tries it: two outputs of one command that are one
// file, and outputs that cannot be written, found before the work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// A corpus of two files and its check CSV, made once for these tests.
class Attack : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool made = [] {
      return corpus.run({"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals", "1",
                         "--snr", "-12", "--seed", "3"})
                     .status == 0 &&
             corpus.run({"check", "c", "--csv", "d.csv"}).status == 0;
    }();
    ASSERT_TRUE(made);
  }
  static inline const scratch corpus;
  const scratch* s = &corpus;
};

// --csv and --png naming one file (by one name, another spelling or a link,
// made or not) are refused with status 2, naming both, and nothing is
// written; vesk curve refuses them, and an output that is its --keep folder,
// before making a corpus.
TEST_F(Attack, TwoOutputsOfOneFileAreRefused) {
  fs::create_symlink("new.png", *s / "tonew");
  const std::vector<std::string> scored = {"score", "--truth", "c/truth.csv", "--decodes", "d.csv"};
  struct pair {
    const char *csv, *png;
  };
  for (const pair& p : {pair{"out.x", "out.x"}, pair{"tonew", "new.png"},
                        pair{"new.png", "./c/../new.png"}, pair{"d2.csv", "d2.csv"}}) {
    if (std::string(p.csv) == "d2.csv") fs::copy_file(*s / "d.csv", *s / "d2.csv");
    std::vector<std::string> args = scored;
    args.insert(args.end(), {"--csv", p.csv, "--png", p.png});
    const outcome o = s->run(args);
    EXPECT_EQ(o.status, 2) << p.csv << " " << p.png << ": " << o.err;
    EXPECT_NE(o.err.find(std::string("--png ") + p.png + ": is the same file as --csv " + p.csv),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(*s / "out.x"));
    EXPECT_FALSE(fs::exists(*s / "new.png"));
  }
  EXPECT_EQ(readall(*s / "d2.csv"), readall(*s / "d.csv"));
  const outcome c = s->run({"curve", "--minutes", "1", "--files", "1", "--signals", "1", "--keep",
                            "k", "--csv", "out.x", "--png", "out.x"});
  EXPECT_EQ(c.status, 2) << c.err;
  EXPECT_NE(c.err.find("--png out.x: is the same file as --csv out.x"), std::string::npos) << c.err;
  EXPECT_FALSE(fs::exists(*s / "k"));
  EXPECT_FALSE(fs::exists(*s / "out.x"));
  const outcome k = s->run({"curve", "--minutes", "1", "--files", "1", "--signals", "1", "--keep",
                            "out.y", "--csv", "./out.y"});
  EXPECT_EQ(k.status, 2) << k.err;
  EXPECT_NE(k.err.find("--csv ./out.y: is the --keep folder"), std::string::npos) << k.err;
  EXPECT_FALSE(fs::exists(*s / "out.y"));
}

// An output vesk curve cannot write is found before any corpus is made
// (not after the whole run), named with why; so is vesk score's, before it
// writes its other output.
TEST_F(Attack, AnUnwritableOutputIsFoundBeforeTheWork) {
  fs::create_directory(*s / "afolder");
  for (const char* option : {"--png", "--csv"})
    for (const char* bad : {"none/x", "afolder"}) {
      const outcome c = s->run({"curve", "--minutes", "1", "--files", "1", "--signals", "1",
                                "--keep", "k", option, bad});
      // A folder is a bad value; a path that cannot be made, a failure.
      const bool folder = std::string(bad) == "afolder";
      EXPECT_EQ(c.status, folder ? 2 : 1) << option << " " << bad;
      const std::string said = std::string("vesk curve: ") + option +
                               (folder ? " afolder: is a folder" : ": none/x: cannot ");
      EXPECT_EQ(c.err.rfind(said, 0), 0u) << c.err;
      EXPECT_FALSE(fs::exists(*s / "k")) << option << " " << bad;
    }
  const outcome o = s->run({"score", "--truth", "c/truth.csv", "--decodes", "d.csv", "--csv",
                            "t.csv", "--png", "none/x"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(fs::exists(*s / "t.csv"));
}

// A channel given twice is refused at once, as --channel, not by the second
// corpus's vesk make as an --out that holds files.
TEST_F(Attack, ACurveOfAChannelGivenTwiceIsRefusedFirst) {
  const outcome c =
      s->run({"curve", "--minutes", "1", "--files", "1", "--signals", "1", "--keep", "twice",
              "--channel", "good", "--channel", "awgn", "--channel", "good"});
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(c.err.rfind("vesk curve: --channel good: is given twice", 0), 0u) << c.err;
  EXPECT_EQ(c.out, "");
  EXPECT_FALSE(fs::exists(*s / "twice"));
}

// An ending signal while vesk waits for a FIFO's reader ends it by that
// signal (status 128 + 15), as any other stop, not with an error.
TEST_F(Attack, ASignalWhileWaitingForAFifosReaderEndsTheRun) {
  const fs::path fifo = *s / "nobody.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto stop = [](pid_t pid) {
    usleep(300000);
    kill(pid, SIGTERM);
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"decode", "c", "--csv", "nobody.fifo"},
        std::vector<std::string>{"check", "c", "--csv", "nobody.fifo"}}) {
    const outcome o = s->run(args, stop);
    EXPECT_EQ(o.status, 128 + SIGTERM) << args[0] << ": " << o.err;
    EXPECT_EQ(o.err.find("cannot write"), std::string::npos) << o.err;
  }
  fs::remove(fifo);
}

// A band refused names the option at fault and its value, in one plain
// sentence.
TEST_F(Attack, AWaterfallsBandRefusedNamesTheOption) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--from", "1600", "--to", "1200"}, "--from 1600 with --to 1200: --from must be below --to"},
      {{"--from", "1200", "--to", "1200"}, "--from 1200 with --to 1200: --from must be below --to"},
      {{"--from", "-5"}, "--from -5: must be 0 Hz or more and below 6000 Hz"},
      {{"--to", "6001"}, "--to 6001: must be above 0 Hz and at most 6000 Hz"},
  };
  for (const auto& [band, said] : cases) {
    std::vector<std::string> args = {"waterfall", "c/000000_0000.wav", "--png", "w.png"};
    args.insert(args.end(), band.begin(), band.end());
    const outcome o = s->run(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "vesk waterfall: " + said);
  }
  EXPECT_FALSE(fs::exists(*s / "w.png"));
}

}  // namespace
// A folder given where vesk score reads a file is named as a folder (it
// read as an empty file: "empty, no header line").
TEST_F(Attack, AFolderGivenForAFileScoredIsNamedSo) {
  s->write("none.csv", "file,freq_hz,dt_s,message\n");
  const std::vector<std::vector<std::string>> given = {
      {"--truth", "c", "--decodes", "d.csv"},
      {"--listing", "c", "--decodes", "d.csv"},
      {"--truth", "c/truth.csv", "--decodes", "none.csv", "--reference", "c", "--png", "x.png"}};
  for (const std::vector<std::string>& args : given) {
    std::vector<std::string> scored = {"score"};
    scored.insert(scored.end(), args.begin(), args.end());
    const outcome o = s->run(scored);
    EXPECT_EQ(o.status, 1) << args[0] << ": " << o.err;
    EXPECT_NE(o.err.find("c: is a folder"), std::string::npos) << args[0] << ": " << o.err;
  }
  EXPECT_FALSE(fs::exists(*s / "x.png"));
}

}  // namespace vesk::testing
