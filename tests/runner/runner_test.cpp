// Running a receiver of one's own: the quoting of its command line, its
// runs' ends, and the reading of its output lines.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "../runprogram.h"
#include "runner/runner.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Values that would run something, or break apart, if they were not quoted.
const std::vector<std::string> awkward = {
    "two words",   "it's",
    "say \"hi\"",  "$HOME",
    "`touch ran`", "$(touch ran)",
    "a\nb",        "'; touch ran; '",
    "\\",          "{out}",
    "*",           "-n",
    "tab\there",   "",
    "'",           "''\\''",
};

TEST(Runner, PlaceholdersPassEveryValueIntactAndRunNothing) {
  workdir w;
  for (const std::string& v : awkward) {
    const std::string got = w.path("got");
    const std::string cmd =
        runner::expand("cd {dir} && printf %s {file} > {out}",
                       {{"{dir}", w.dir().string()}, {"{file}", v}, {"{out}", got}});
    const auto r = runner::runall({cmd}, 1, 0, false, {});
    ASSERT_EQ(r[0].status, 0) << cmd << ": " << r[0].err;
    EXPECT_EQ(readall(got), v) << cmd;
    EXPECT_FALSE(fs::exists(w / "ran")) << cmd;
  }
  // Other braces stand as written; a placeholder not given stays too.
  EXPECT_EQ(runner::expand("awk '{print}' {files} {x} {dir}", {{"{files}", "a b"}}),
            "awk '{print}' 'a b' {x} {dir}");
  EXPECT_EQ(runner::shellquote("it's"), "'it'\\''s'");
}

// Whether process `pid` has ended (a zombie waiting for its new parent
// counts), within 2 s.
bool gone(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    if (close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0) return true;
    usleep(10000);
  }
  return false;
}

TEST(Runner, TellsHowEachRunEnded) {
  workdir w;
  const std::string pidfile = w.path("left");
  // A run leaves a process of its group behind, holding its outputs.
  const std::vector<std::string> cmds = {
      "echo out; echo err >&2; exit 0",
      "for i in $(seq 20); do echo line $i >&2; done; exit 3",
      "kill -SEGV $$",
      "sleep 30 & echo $! > " + runner::shellquote(pidfile) + "; wait",
  };
  struct want {
    int status, signal;
    bool timedout;
  };
  const std::vector<want> wants = {
      {0, 0, false}, {3, 0, false}, {-1, SIGSEGV, false}, {-1, SIGKILL, true}};
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    const auto r = runner::runall({cmds[i]}, 1, i == 3 ? 0.5 : 0, true, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].started);
    EXPECT_EQ(r[0].status, wants[i].status) << cmds[i];
    EXPECT_EQ(r[0].signal, wants[i].signal) << cmds[i];
    EXPECT_EQ(r[0].timedout, wants[i].timedout) << cmds[i];
    EXPECT_EQ(r[0].failed(), i > 0) << cmds[i];
    EXPECT_FALSE(r[0].cancelled) << cmds[i];
    if (i == 0) {
      EXPECT_EQ(r[0].out, "out\n");
      EXPECT_EQ(r[0].err, "err\n");
    }
    if (i == 1) {
      EXPECT_EQ(runner::lastlines(r[0].err, 2), "  line 19\n  line 20\n");
    }
  }
  // The sleep its group held was killed with it.
  const pid_t left = std::stoi(readall(pidfile));
  EXPECT_TRUE(gone(left));

  // Ended normally, what it left behind in its group is killed too.
  const auto r =
      runner::runall({"sleep 30 & echo $! > " + runner::shellquote(pidfile)}, 1, 0, false, {});
  EXPECT_EQ(r[0].status, 0);
  const pid_t daemon = std::stoi(readall(pidfile));
  EXPECT_TRUE(gone(daemon));
  EXPECT_EQ(runner::lastlines("a\x01\n\nb\n", 5), "  a\\x01\n  \n  b\n");
}

// A time limit of more milliseconds than an int holds (--timeout 1e300, or a
// month) is no limit reached; the wait for the run was cast from it as it
// stood, undefined (under the sanitizers, an abort; here, a wake every
// millisecond).
TEST(Runner, ATimeLimitPastAnIntsMillisecondsIsWaitedOut) {
  for (const double limit : {3e6, 1e300}) {
    const auto r = runner::runall({"sleep 0.1"}, 1, limit, false, {});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, 0) << limit;
    EXPECT_FALSE(r[0].timedout) << limit;
  }
}

TEST(Runner, RunsJobsAtOnceAndStopsAtTheFirstFailure) {
  workdir w;
  // Each run waits for all four to have started: only four at once end well.
  std::vector<std::string> cmds;
  for (int i = 0; i < 4; ++i)
    cmds.push_back("cd " + runner::shellquote(w.path("")) + " && touch m" + std::to_string(i) +
                   " && for t in $(seq 200); do [ -e m0 ] && [ -e m1 ] && [ -e m2 ] && "
                   "[ -e m3 ] && exit 0; sleep 0.05; done; exit 1");
  auto r = runner::runall(cmds, 4, 0, false, {});
  for (const runner::ended& e : r)
    EXPECT_EQ(e.status, 0) << e.err;

  // A failure cancels the run under way and starts no more.
  r = runner::runall({"sleep 30", "exit 4", "true"}, 2, 0, false, {});
  EXPECT_TRUE(r[0].cancelled);
  EXPECT_FALSE(r[0].failed());
  EXPECT_TRUE(r[1].failed());
  EXPECT_FALSE(r[2].started);

  // A stop asked for: every run cancelled, none failed.
  int calls = 0;
  r = runner::runall({"sleep 30", "sleep 30"}, 2, 0, false, [&] { return ++calls > 2; });
  EXPECT_TRUE(r[0].cancelled && r[1].cancelled);
  EXPECT_FALSE(r[0].failed() || r[1].failed());
}

TEST(Runner, ThePatternReadsWholeLinesByTheirGroups) {
  const runner::pattern p(R"((?<file>\S+) +(?<freq_hz>\S+) +(?<dt_s>\S+) +(?<message>.*))", true);
  const auto d = p.read("a.wav 1500.5 -0.5  CQ K1ABC FN42 \n\nb/c.wav 1e3 2 RRR\n", "x");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].file, "a.wav");
  EXPECT_EQ(d[0].freq_hz, 1500.5);
  EXPECT_EQ(d[0].dt_s, -0.5);
  EXPECT_EQ(d[0].message, "CQ K1ABC FN42");
  EXPECT_EQ(d[0].line, 1);
  EXPECT_EQ(d[1].file, "b/c.wav");
  EXPECT_EQ(d[1].line, 3);

  // Without a file group, the file given; without a number group, none.
  const runner::pattern q(R"(decoded: (?<message>.+))", false);
  const auto got = q.read("decoded: 73\r\n", "f.wav");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].file, "f.wav");
  EXPECT_EQ(got[0].message, "73");
  EXPECT_FALSE(got[0].freq_hz);

  struct badread {
    std::string text, says;
  };
  for (const badread& b : std::vector<badread>{
           {"decoded: 73\nnoise\n", "line 2 does not match --decodes-pattern: \"noise\""},
           {"xdecoded: 73\n", "line 1 does not match"},  // the whole line, from its start
           {"decoded: 73\x01\n", ""},                    // matches: . takes it
       }) {
    try {
      q.read(b.text, "f.wav");
      EXPECT_TRUE(b.says.empty()) << b.text;
    } catch (const runner::error& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
      EXPECT_FALSE(b.says.empty()) << e.what();
    }
  }
  try {
    p.read("a.wav 15x0 0 73\n", "");
    ADD_FAILURE();
  } catch (const runner::error& e) {
    EXPECT_STREQ(e.what(), "line 1: freq_hz \"15x0\" is not a number");
  }
  // The end too: a pattern that reads a line only in part does not match it.
  const runner::pattern r(R"((?<message>RRR))", false);
  EXPECT_THROW(r.read("RRR and more\n", "f"), runner::error);

  for (const auto& [regex, needfile, says] :
       std::vector<std::tuple<std::string, bool, std::string>>{
           {"(?<message>.*", false, "after 13 characters: missing closing parenthesis"},
           {"(?<file>.*)", false, "has no group named message"},
           {"(?<message>.*)", true, "has no group named file"},
       }) {
    try {
      const runner::pattern bad(regex, needfile);
      ADD_FAILURE() << regex;
    } catch (const runner::error& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

TEST(Runner, TheReceiversFolderHoldsTheSampleFilesOnly) {
  workdir w;
  fs::create_directory(w / "corpus");
  w.write("corpus/a.wav", "AAAA");
  w.write("corpus/b c.wav", "BB");
  w.write("corpus/truth.csv", "secret");
  std::string root;
  {
    const runner::samplefolder f(w.path("corpus"), {"a.wav", "b c.wav"});
    root = fs::path(f.dir()).parent_path().string();
    std::vector<std::string> held;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      EXPECT_FALSE(e.is_symlink()) << e.path();
      held.push_back(fs::relative(e.path(), root).string());
    }
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"files.txt", "out", "samples", "samples/a.wav",
                                              "samples/b c.wav"}));
    EXPECT_EQ(readall(f.sample("b c.wav")), "BB");
    EXPECT_EQ(readall(f.files()), f.sample("a.wav") + "\n" + f.sample("b c.wav") + "\n");
    EXPECT_EQ(fs::path(f.out(3)).parent_path(), fs::path(root) / "out");
    // Away from the corpus: no folder above it holds the truth.
    for (fs::path up = root; up != up.parent_path(); up = up.parent_path())
      EXPECT_FALSE(fs::exists(up / "truth.csv")) << up;
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_THROW(runner::samplefolder(w.path("corpus"), {"none.wav"}), runner::error);
}

}  // namespace
}  // namespace vesk::testing
