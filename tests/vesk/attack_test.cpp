// vesk as an attacker tries it: two outputs of one command that are one
// file, and outputs that cannot be written, found before the work; text
// from outside that would drive the terminal; outputs over a corpus's own
// files; a run that fails leaving its outputs as they were; a corpus too
// large to be made.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/printable.h"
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

// What vesk prints of a name, a line or a file from outside reaches the
// terminal with its control characters and malformed UTF-8 written \xHH:
// no escape sequence (a window title, a cleared screen, a colour), no
// carriage return over the line, nothing but the line breaks of the lines
// themselves. Through an error of vesk's own, of the command line's parser,
// a warning line and a receiver's output line.
TEST_F(Attack, TextFromOutsideReachesTheTerminalWrittenOut) {
  const std::string title = "\x1b]0;owned\x07", clear = "\x1b[2J\x1b[31m";
  // A decode list with one decode of the corpus and one of a file not in it.
  s->write("evil.csv", "file,message\n000000_0000.wav,CQ\n" + clear + "x\rok.wav,CQ\n");
  s->write("rx.sh", "printf 'decoded \\033[2J\\r\\302\\233 here\\n'\n");
  struct hostile {
    std::vector<std::string> args;
    std::string shown;  // in the error output, as the terminal gets it
  };
  const hostile cases[] = {
      {{"score", "--truth", title + ".csv", "--decodes", "d.csv"},
       "\\x1B]0;owned\\x07.csv: cannot open"},
      {{"score", "--truth", "c/truth.csv", "--decodes", "d.csv", "--csv", "out/\xff\xfe.csv"},
       "out/\\xFF\\xFE.csv"},
      {{"score", "--truth", "c/truth.csv", "--decodes", "d.csv", clear}, "\\x1B[2J\\x1B[31m"},
      {{"score", "--truth", "c/truth.csv", "--decodes", "evil.csv"},
       "(the first: \\x1B[2J\\x1B[31mx\\x0Dok.wav, line 3 of evil.csv)"},
      {{"decode", "c", "--csv", title + "/x.csv"}, "\\x1B]0;owned\\x07/x.csv"},
      {{"make", "--out",
        "m\xc2\x9b"
        "2J",
        "--files", "1", "--minutes", "1", "--signals", "0"},
       "in m\\xC2\\x9B2J,"},
      {{"curve", "--minutes", "1", "--files", "1", "--signals", "1", "--receiver",
        "rx=sh rx.sh {file}", "--decodes-pattern", "(?<file>x)(?<message>y)"},
       "\"decoded \\x1B[2J\\x0D\\xC2\\x9B here\""},
  };
  for (const hostile& h : cases) {
    const outcome o = s->run(h.args);
    EXPECT_NE(o.err.find(h.shown), std::string::npos) << printable(o.err, "\n");
    EXPECT_EQ(o.err, printable(o.err, "\n")) << printable(o.err, "\n");
  }
}

// A job's failed.txt, written by whatever ran the job, reaches the
// terminal of vesk curve --collect written out, its first line only.
TEST_F(Attack, AFailedJobsLineIsWrittenOut) {
  ASSERT_EQ(
      s->run({"curve", "--minutes", "1", "--files", "1", "--signals", "1", "--plan", "p"}).status,
      0);
  s->write("p/jobs/1/failed.txt", "\x1b]0;owned\x07\x1b[2Jgone\rover\nsecond \x1b[31m\n");
  const outcome o = s->run({"curve", "--collect", "p"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find(" failed: \\x1B]0;owned\\x07\\x1B[2Jgone\\x0Dover\n"), std::string::npos)
      << printable(o.err, "\n");
  EXPECT_EQ(o.err.find("second"), std::string::npos) << printable(o.err, "\n");
  EXPECT_EQ(o.err, printable(o.err, "\n")) << printable(o.err, "\n");
}

// An output over one of the files of the corpus read is refused (status 2,
// naming both), whichever command writes it: its truth, its record, a
// sidecar, a sample file's SigMF record. A new file in the corpus's folder
// is not one of them.
TEST_F(Attack, AnOutputOverACorpussOwnFileIsRefused) {
  ASSERT_EQ(s->run({"make", "--out", "k", "--minutes", "1", "--files", "1", "--signals", "1",
                    "--impulses", "0.5:25", "--sigmf"})
                .status,
            0);
  ASSERT_EQ(s->run({"check", "k", "--csv", "kd.csv"}).status, 0);
  const std::map<std::string, std::string> before = s->contents("k");
  for (const char* own :
       {"truth.csv", "corpus.json", "impulses.csv", "000000_0000.wav.sigmf-meta"}) {
    const std::string out = std::string("k/") + own;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "k", "--csv", out},
          std::vector<std::string>{"decode", "k", "--csv", out},
          std::vector<std::string>{"score", "--truth", "k/truth.csv", "--decodes", "kd.csv",
                                   "--signals", out}}) {
      const outcome o = s->run(args);
      EXPECT_EQ(o.status, 2) << args[0] << " " << out << ": " << o.err;
      EXPECT_NE(o.err.find(out + ": is the same file as the input " + out), std::string::npos)
          << o.err;
    }
  }
  EXPECT_EQ(s->contents("k"), before);
  EXPECT_EQ(s->run({"decode", "k", "--csv", "k/decodes.csv"}).status, 0);
}

// A run that fails when its picture has nothing to plot (no point with
// signals) writes none of its outputs: the old ones stay as they were and
// no new one appears, nor a temporary file.
TEST_F(Attack, ARunThatCannotDrawWritesNothing) {
  ASSERT_EQ(
      s->run({"make", "--out", "none", "--minutes", "1", "--files", "1", "--signals", "0"}).status,
      0);
  s->write("nodecodes.csv", "file,message\n");
  s->write("old.csv", "old\n");
  const std::vector<std::string> score = {
      "score",   "--truth",   "none/truth.csv", "--decodes",     "nodecodes.csv", "--csv",
      "old.csv", "--signals", "s.csv",          "--decodes-out", "o.csv"};
  struct run {
    std::vector<std::string> args;
    std::string said;
  };
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const run runs[] = {
      {with(score, {"--png", "p.png"}), "nothing to plot in p.png: no point has signals"},
      {with(score, {"--html", "r.html"}), "nothing to plot in the curves: no point has signals"},
      {with(score, {"--png", "p.png", "--html", "r.html"}), "nothing to plot in p.png"},
      {{"curve", "--minutes", "1", "--files", "1", "--signals", "0", "--csv", "old.csv", "--png",
        "p.png", "--html", "r.html"},
       "nothing to plot in p.png: no point has signals"},
  };
  for (const run& r : runs) {
    const outcome o = s->run(r.args);
    EXPECT_EQ(o.status, 1) << r.args[0] << ": " << o.err;
    EXPECT_NE(o.err.find(r.said), std::string::npos) << o.err;
    EXPECT_EQ(readall(*s / "old.csv"), "old\n");
    for (const char* made : {"s.csv", "o.csv", "p.png", "r.html"})
      EXPECT_FALSE(fs::exists(*s / made)) << made << " by " << r.args[0];
    for (const fs::directory_entry& e : fs::directory_iterator(s->dir()))
      EXPECT_NE(e.path().filename().string().rfind(".old.csv.", 0), 0u) << e.path();
  }
}

// A corpus far larger than any file system (or its list of files than the
// memory) is refused at once, naming --files, before anything is made or
// the files are listed; --out that is not a folder first.
TEST_F(Attack, ACorpusTooLargeToMakeIsRefusedAtOnce) {
  s->write("afile", "mine\n");
  const std::string most = "1440000000";  // a 1-minute corpus's most
  const std::pair<std::string, std::string> cases[] = {
      {"afile", "vesk make: --out afile: is not a folder (a file of that name is there)\n"},
      {"big/corpus", "vesk make: --files " + most + ": " + most +
                         " files of 1296044 bytes need 1866303 GB, more than the "},
  };
  // Should the refusal ever be lost, the run would begin the corpus: it is
  // stopped after 10 s rather than left to fill the disk.
  const auto watchdog = [](pid_t pid) {
    for (int i = 0; i < 1000 && !ended(pid); ++i)
      usleep(10000);
    if (!ended(pid)) kill(pid, SIGKILL);
  };
  for (const auto& [out, said] : cases) {
    const outcome o = s->run({"make", "--out", out, "--minutes", "1", "--files", most}, watchdog);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err.rfind(said, 0), 0u) << o.err;
  }
  EXPECT_FALSE(fs::exists(*s / "big"));
  EXPECT_EQ(readall(*s / "afile"), "mine\n");
}

// vesk merge never makes the whole corpus inside one of its shards (by any
// spelling of the path), which would leave the shard holding a folder it
// did not write.
TEST_F(Attack, AMergeIntoAShardIsRefused) {
  for (const char* shard : {"1/2", "2/2"})
    ASSERT_EQ(s->run({"make", "--out", std::string("s") + shard[0], "--minutes", "1", "--files",
                      "2", "--signals", "0", "--shard", shard})
                  .status,
              0);
  const std::map<std::string, std::string> before = s->contents("s1");
  for (const char* out : {"s1/whole", "s2/../s1/a/b"}) {
    const outcome o = s->run({"merge", out, "s1", "s2"});
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err.rfind(std::string("vesk merge: OUT ") + out + ": is inside PART s1", 0), 0u)
        << o.err;
  }
  EXPECT_EQ(s->contents("s1"), before);
  EXPECT_FALSE(fs::exists(*s / "s1/whole"));
  EXPECT_EQ(s->run({"merge", "whole", "s1", "s2"}).status, 0);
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
