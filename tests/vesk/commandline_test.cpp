// The command line's edges as a user meets them: help and version, the
// progress line, the folders decode reads, errors in one sentence, outputs
// tried before the work, and commands run short of memory or of threads.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <sstream>

#include "runvesk.h"
#include "score/score.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

std::vector<score::decode> decodesof(const std::string& csv) {
  std::istringstream in(csv);
  return score::readdecodes(in, "decodes");
}

TEST(CommandLine, HelpAndVersion) {
  scratch s;
  const outcome all = s.run({"--help"});
  ASSERT_EQ(all.status, 0) << all.err;
  const outcome help = s.run({"help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, all.out);
  EXPECT_NE(help.out.find("Usage: vesk"), std::string::npos) << help.out;
  for (const char* command : {"make", "check", "score", "waterfall", "curve", "decode"}) {
    SCOPED_TRACE(command);
    const outcome one = s.run({"help", command});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, s.run({command, "--help"}).out);
    EXPECT_NE(one.out.find(std::string("vesk ") + command), std::string::npos) << one.out;
  }
  const outcome bad = s.run({"help", "nope"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("vesk help: COMMAND nope: not a command of vesk"), std::string::npos)
      << bad.err;
  const outcome version = s.run({"--version"});
  ASSERT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vesk ", 0), 0u) << version.out;
  const outcome v = s.run({"-V"});
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(v.out, version.out);
}

// On a terminal every command's progress line begins with its name.
TEST(CommandLine, TheProgressLineNamesItsCommand) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1", "--files", "3"}).status, 0);
  const std::vector<std::vector<std::string>> runs = {
      {"make", "--out", "d", "--minutes", "1", "--files", "3", "--threads", "1"},
      {"check", "c", "--threads", "1"},
      {"decode", "c", "--threads", "1", "--depth", "1"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    terminal tty;
    ASSERT_TRUE(tty.ok());
    const outcome o = runin(s.dir(), veskbin(), args, [&] { tty.attach(); });
    ASSERT_EQ(o.status, 0);
    const std::string shown = tty.shown();
    EXPECT_NE(shown.find("\r\033[Kvesk " + args[0] + ": 1 of 3 files, "), std::string::npos)
        << shown;
  }
}

// decode finds the .wav files of a folder in either case, leaves hidden ones
// out, and names the files by their paths as given when more than one
// folder is given.
TEST(CommandLine, DecodeFolders) {
  scratch s;
  ASSERT_EQ(
      s.run({"make", "--out", "a", "--minutes", "1", "--files", "2", "--snr", "-10", "--seed", "4"})
          .status,
      0);
  fs::copy(s / "a", s / "b");
  fs::rename(s / "a/000000_0001.wav", s / "a/000000_0001.WAV");
  fs::copy_file(s / "a/000000_0000.wav", s / "a/.hidden.wav");

  const outcome one = s.run({"decode", "a", "--threads", "2"});
  ASSERT_EQ(one.status, 0) << one.err;
  std::vector<std::string> files;
  for (const score::decode& d : decodesof(one.out))
    files.push_back(d.file);
  EXPECT_EQ(files, (std::vector<std::string>{"000000_0000.wav", "000000_0001.WAV"}));

  const outcome two = s.run({"decode", "a/", "b", "--threads", "2"});
  ASSERT_EQ(two.status, 0) << two.err;
  files.clear();
  for (const score::decode& d : decodesof(two.out))
    files.push_back(d.file);
  EXPECT_EQ(files, (std::vector<std::string>{"a/000000_0000.wav", "a/000000_0001.WAV",
                                             "b/000000_0000.wav", "b/000000_0001.wav"}));
}

TEST(CommandLine, TheWaterfallsBandInOneSentence) {
  scratch s;
  const outcome o =
      s.run({"waterfall", "x.wav", "--png", "x.png", "--from", "1600", "--to", "1200"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("vesk waterfall: --from 1600 with --to 1200: --from must be below --to\n"),
            std::string::npos)
      << o.err;
}

// curve tries its outputs before the sweep: a path it cannot write fails at
// once, before any corpus is made.
TEST(CommandLine, CurveTriesItsOutputsFirst) {
  scratch s;
  for (const char* option : {"--png", "--csv"}) {
    SCOPED_TRACE(option);
    const outcome o = s.run({"curve", "--minutes", "1", "--snr", "-20:-19:1", "--files", "1",
                             "--keep", "k", option, "missing/out"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(std::string("vesk curve: ") + option + ": missing/out: cannot create"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists(s / "k/awgn")) << "the sweep ran first";
  }
  const outcome folder = s.run({"curve", "--snr", "-20", "--csv", "."});
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("--csv .: is a folder"), std::string::npos) << folder.err;
}

// The files of a folder whose names are temporary files' (.NAME.XXXXXX).
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> t;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.path().filename().string().starts_with(".")) t.push_back(e.path().string());
  return t;
}

// Short of memory (a limit on the address space): the threads that fit are
// started and the work goes on, or the command fails with status 1 and
// "out of memory", never by a signal, and leaves no temporary file and no
// corpus of vesk curve's. Before,
// check aborted (status 134) and make reported "std::bad_alloc".
TEST(CommandLine, ShortOfMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit on the address space";
#endif
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1", "--files", "4", "--signals", "2",
                   "--snr", "-15"})
                .status,
            0);
  const std::vector<std::vector<std::string>> runs = {
      {"make", "--out", "m", "--minutes", "1", "--files", "4", "--threads", "16"},
      {"check", "c", "--threads", "16"},
      {"curve", "--minutes", "1", "--snr", "-20", "--files", "2", "--threads", "16"},
  };
  for (const rlim_t mb : {40, 60, 100}) {
    for (const auto& args : runs) {
      SCOPED_TRACE(args[0] + " under " + std::to_string(mb) + " MB");
      fs::remove_all(s / "m");
      const std::string tmp = (s / "tmp").string();
      fs::create_directory(tmp);
      const outcome o = runin(s.dir(), veskbin(), args, [mb, &tmp] {
        setenv("TMPDIR", tmp.c_str(), 1);  // where vesk curve makes its corpora
        const rlimit r{mb << 20, mb << 20};
        setrlimit(RLIMIT_AS, &r);
      });
      EXPECT_TRUE(fs::is_empty(tmp)) << "a corpus is left behind";
      EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << ": " << o.err;
      if (o.status == 1) {
        EXPECT_NE(o.err.find("vesk " + args[0] + ": out of memory\n"), std::string::npos) << o.err;
      }
      EXPECT_EQ(temporaries(s.dir()), std::vector<std::string>{});
    }
  }
}

// Threads that cannot be started (a limit on processes) leave the work to
// this one: the corpus is made, and the same as with every thread.
TEST(CommandLine, ThreadsThatCannotStart) {
  if (geteuid() == 0) GTEST_SKIP() << "a limit on processes does not bind root";
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "all", "--minutes", "1", "--files", "4"}).status, 0);
  const outcome o =
      runin(s.dir(), veskbin(),
            {"make", "--out", "one", "--minutes", "1", "--files", "4", "--threads", "8"}, [] {
              const rlimit r{1, 1};
              setrlimit(RLIMIT_NPROC, &r);
            });
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(s.contents("one").at("truth.csv"), s.contents("all").at("truth.csv"));
  EXPECT_EQ(s.contents("one").at("000000_0003.wav"), s.contents("all").at("000000_0003.wav"));
}

}  // namespace
}  // namespace vesk::testing
