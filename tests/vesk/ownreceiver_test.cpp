// vesk curve with a receiver of the user's own: a stand-in whose decodes
// are known, stand-ins that fail in every way, placeholders that would run
// something if they were not quoted, and the folder the receiver is given.
#include <gtest/gtest.h>

#include "../runprogram.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "corpus/truth.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;
// The program under test, whose path comes in as the build's macro VESK_PROGRAM.
const std::string vesk = VESK_PROGRAM;

// The groups are named after the fields of a decode list. The first three stop at a blank, while
// message takes the rest of the line, blanks included.
const std::string linepattern = R"((?<file>\S+) (?<freq_hz>\S+) (?<dt_s>\S+) ~ (?<message>.*))";

// The sweep every test makes; `vesk make` with the same options makes the
// same corpus.
const std::vector<std::string> sweep = {"--minutes", "1",         "--snr", "-12:-11:1", "--files",
                                        "2",         "--signals", "3",     "--seed",    "6"};

// Takes `a` by value, so the shared sweep is copied and each run extends its own list. Nested
// calls put the options in the order they are written.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The stand-in's answers for each file, in its own line format and as a
// decode list: of the signals (by truth row i) it drops those with i % 5 ==
// 0, decodes those with i % 5 == 1 50 Hz off, those with i % 5 == 2 twice,
// the others once; and it invents one message in every file.
struct expected {
  // A signal decoded at the wrong frequency counts in both missed and falses; a second decode of
  // the same signal counts in duplicates and leaves decoded at one.
  std::int64_t signals = 0, decoded = 0, missed = 0, falses = 0, duplicates = 0;
};
// Makes the corpus once to learn its truth, then writes answers/FILE in the pattern's format and
// answers/csv/FILE as list rows without a header. The counts returned are right for a later `vesk
// curve` because that run, given the same sweep, makes the same signals under the same file names.
expected answers(const workdir& w) {
  const ran m = w.run(vesk, with({"make", "--out", "made"}, sweep));
  EXPECT_EQ(m.status, 0) << m.err;
  const std::vector<corpus::truthrow> truth = corpus::readtruth(w.path("made/truth.csv"));
  fs::create_directories(w / "answers/csv");
  std::map<std::string, std::string> lines, csv;
  expected e;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const corpus::truthrow& r = truth[i];
    ++e.signals;
    // Adds one decode to both forms, so they cannot drift apart. The message goes into the CSV row
    // unquoted, which relies on it holding no comma or quote.
    auto add = [&](double freq) {
      lines[r.file] += r.file + " " + std::to_string(freq) + " " + std::to_string(r.dt_s) + " ~ " +
                       r.msgsent + "\n";
      csv[r.file] += r.file + "," + std::to_string(freq) + "," + std::to_string(r.dt_s) + "," +
                     r.msgsent + "\n";
    };
    // The offsets sit on either side of the scorer's frequency tolerance: 50 Hz off must not
    // match, so the signal is missed and the decode false, while 1 Hz off still matches and makes
    // the second decode a duplicate.
    switch (i % 5) {
      case 0:
        ++e.missed;
        break;
      case 1:
        add(r.freq_hz + 50);
        ++e.missed;
        ++e.falses;
        break;
      case 2:
        add(r.freq_hz);
        add(r.freq_hz + 1);
        ++e.decoded;
        ++e.duplicates;
        break;
      default:
        add(r.freq_hz);
        ++e.decoded;
    }
  }
  // A file has an entry here once add has run for it. One whose signals were all dropped would get
  // no answer file and no invented message, and the cat of it would fail.
  for (auto& [file, l] : lines) {
    l += file + " 1500 0 ~ NOT SENT\n";
    csv[file] += file + ",1500,0,NOT SENT\n";
    ++e.falses;
    w.write("answers/" + file, l);
    w.write("answers/csv/" + file, csv[file]);
  }
  return e;
}

// Runs the same answers through each way a command can hand back decodes; since the answers do not
// change, the summary must not either.
TEST(OwnReceiver, EveryCountOfAStandInIsExactByEitherWayOut) {
  workdir w;
  fs::create_directory(w / "tmp");
  const expected e = answers(w);
  // Two SNRs (-12 and -11) of 2 files with 3 signals each make 12. Rows 0, 5 and 10 are dropped,
  // 1, 6 and 11 are off, 2 and 7 come twice and 3, 4, 8 and 9 once: 6 decoded, 6 missed, 2
  // duplicates, and 3 false decodes besides the invented ones.
  ASSERT_EQ(e.signals, 12);
  // The receiver's shell expands $A, so the commands below can name the answers without holding
  // their path.
  const std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", w.path("tmp")},
                                                                {"A", w.path("answers")}};
  struct way {
    std::string name;
    std::vector<std::string> args;
  };
  // The second way cuts the file name off each line, so a decode can be tied to its file just by
  // which {file} the run was for. The ways into {out} write the header themselves, as the stored
  // rows have none; {files} is read as a list of paths, one to a line.
  const std::vector<way> ways = {
      {"each file, by pattern, three at once",
       {"--receiver", R"X(mine=cat "$A/$(basename {file})")X", "--decodes-pattern", linepattern,
        "--jobs", "3"}},
      {"each file, by pattern, no file group",
       {"--receiver", R"X(mine=cut -d' ' -f2- "$A/$(basename {file})")X", "--decodes-pattern",
        R"((?<freq_hz>\S+) (?<dt_s>\S+) ~ (?<message>.*))"}},
      {"the corpus, into {out}",
       {"--receiver",
        R"X(mine={ echo file,freq_hz,dt_s,message; while IFS= read -r f; do cat "$A/csv/${f##*/}"; done < {files}; } > {out})X"}},
      {"each file, into {out}",
       {"--receiver",
        R"X(mine={ echo file,freq_hz,dt_s,message; cat "$A/csv/$(basename {file})"; } > {out})X"}},
  };
  for (const way& wy : ways) {
    const ran r = w.run(vesk, with(with({"curve", "--json"}, sweep), wy.args), env);
    ASSERT_EQ(r.status, 0) << wy.name << ": " << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["receiver"], "mine") << wy.name;
    const nlohmann::json& s = j["summary"];
    EXPECT_EQ(s["signals"], e.signals) << wy.name;
    EXPECT_EQ(s["decoded"], e.decoded) << wy.name;
    EXPECT_EQ(s["missed"], e.missed) << wy.name;
    EXPECT_EQ(s["false"], e.falses) << wy.name;
    EXPECT_EQ(s["duplicates"], e.duplicates) << wy.name;
    EXPECT_TRUE(fs::is_empty(w / "tmp")) << wy.name;
  }

  // Beside vesk's own receiver, in the tables with its time, and its
  // decodes kept beside the kept corpus.
  const ran r = w.run(vesk,
                      with(with({"curve", "--receiver", "check", "--keep", "k"}, sweep),
                           {"--receiver", "mine=cat \"$A\"/*.wav", "--decodes-pattern", linepattern,
                            "--png", "c.png", "--csv", "c.csv"}),
                      env);
  ASSERT_EQ(r.status, 0) << r.err;
  // The heading shows the command as it was given, with $A not expanded. It holds no placeholder
  // for a file, so it runs once for the whole corpus, and its glob passes over the csv folder.
  EXPECT_NE(r.out.find("mine (cat \"$A\"/*.wav):\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mine took "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" s for 1 run over 4 files\n"), std::string::npos) << r.out;
  EXPECT_NE(readall(w / "c.csv").find("\nawgn,all,12," + std::to_string(e.decoded) + ","),
            std::string::npos);
  EXPECT_TRUE(fs::exists(w / "c.png"));
  // Scoring the kept list against the kept truth by a separate command must find the same false
  // decodes, which shows that the list was kept whole.
  const ran s = w.run(vesk, {"score", "--truth", "k/awgn/truth.csv", "--decodes",
                             "k/awgn/decodes-mine.csv", "--json"});
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(nlohmann::json::parse(s.out)["false"], e.falses);
}

// A receiver that fails: reported with the file and the end of its
// standard error, status 1, no curve or table, nothing left behind.
TEST(OwnReceiver, AFailedRunIsReportedAndNeverCountsAsMisses) {
  workdir w;
  fs::create_directory(w / "tmp");
  const std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", w.path("tmp")}};
  // Each string in says must occur somewhere in standard error; a message is split where part of
  // it may vary, such as the signal's description.
  struct failcase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> says;
  };
  // Opens a shell case that acts on the second file alone. The command that uses it must close it
  // with `;; esac`.
  const std::string onsecond = R"(case {file} in *_0001.wav) )";
  // The commands without {file} or {dir} run once on the corpus, so their reports name the corpus;
  // those with onsecond must name the one file that failed. Exiting 0 without writing {out} is a
  // failure too, not an empty list of decodes.
  const std::vector<failcase> cases = {
      {"exits 3",
       {"--receiver", "rx=echo first >&2; echo 'cannot open the sound card' >&2; exit 3",
        "--decodes-pattern", linepattern},
       {"vesk curve: receiver rx exited with status 3 on the corpus (4 files), and no curve is "
        "drawn; its standard error ended:\n  first\n  cannot open the sound card\n"}},
      {"crashes on one file",
       {"--receiver", "rx=" + onsecond + "echo dying >&2; kill -SEGV $$;; esac",
        "--decodes-pattern", linepattern, "--jobs", "1"},
       {"receiver rx was ended by signal 11 (", ") on 000000_0001.wav", "  dying\n"}},
      {"hangs",
       {"--receiver", "rx=sleep 30", "--decodes-pattern", linepattern, "--timeout", "0.5"},
       {"receiver rx ran longer than --timeout 0.5 s and was killed on the corpus (4 files)",
        "its standard error was empty"}},
      {"prints garbage",
       {"--receiver", "rx=echo '000000_0000.wav 1500 0 ~ CQ'; echo garbage", "--decodes-pattern",
        linepattern},
       {"receiver rx on the corpus (4 files): its standard output's line 2 does not match "
        "--decodes-pattern: \"garbage\""}},
      {"writes nothing",
       {"--receiver", "rx=" + onsecond + "exit 0;; esac; echo file,message > {out}"},
       {"receiver rx on 000000_0001.wav wrote no decode list to {out}"}},
      {"writes a bad list", {"--receiver", "rx=echo nonsense > {out}"}, {"line 1: the header"}},
  };
  // The check receiver runs beside the failing one, so this also shows that the results of a
  // receiver that worked are held back.
  for (const failcase& c : cases) {
    const ran r = w.run(vesk,
                        with(with({"curve", "--receiver", "check"}, sweep),
                             with(c.args, {"--png", "c.png", "--csv", "c.csv"})),
                        env);
    EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
    for (const std::string& s : c.says)
      EXPECT_NE(r.err.find(s), std::string::npos) << c.name << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.name << ": " << r.out;
    EXPECT_FALSE(fs::exists(w / "c.png")) << c.name;
    EXPECT_FALSE(fs::exists(w / "c.csv")) << c.name;
    EXPECT_TRUE(fs::is_empty(w / "tmp")) << c.name;
  }
}

// The folders' names hold blanks, quotes, $, backquotes and a newline: the
// receiver is given them intact and nothing in them runs. What it is given
// holds the sample files and nothing more.
TEST(OwnReceiver, PlaceholdersPassAwkwardPathsIntactAndTheTruthStaysAway) {
  workdir w;
  // Each part would show if a shell read it: $HOME would expand, either touch would leave a file
  // named ran, and the quotes and the newline would split or end the word.
  const std::string awkward = "t $HOME `touch ran` $(touch ran) 'q' \"d\"\nx";
  fs::create_directory(w / awkward);
  const std::string tmp = w.path(awkward);
  const std::string rec = w.path("rec");
  fs::create_directory(rec);
  // The command moves to rec first, so its relative outputs land there. It ends by writing a
  // header with no rows, a valid list of no decodes, so that the run succeeds.
  const std::string cmd = "rx=cd " + std::string("'") + rec +
                          "' && printf '%s\\n' {dir} > dir && printf '%s' {files} > files && "
                          "ls -A {dir} > held && ls -A {dir}/.. > above && cat {files} > listed "
                          "&& echo file,message > {out}";
  const ran r =
      w.run(vesk, with(with({"curve", "--receiver", cmd}, sweep), {"--json"}), {{"TMPDIR", tmp}});
  ASSERT_EQ(r.status, 0) << r.err;
  // A touch that ran would leave its file in the folder current at the time: the test's own before
  // the cd, rec after it.
  EXPECT_FALSE(fs::exists(w / "ran"));
  EXPECT_FALSE(fs::exists(fs::path(rec) / "ran"));
  const std::string dir = readall(fs::path(rec) / "dir");
  // rfind from position 0 tests for a prefix: the receiver's folder is made under TMPDIR, with the
  // awkward name unchanged.
  EXPECT_EQ(dir.rfind(tmp + "/vesk-receiver-", 0), 0u) << dir;
  // "/samples\n" is 9 characters, the newline being the one printf added. Cutting 9 below gives
  // the parent folder, and cutting 1 gives the samples folder itself.
  EXPECT_EQ(dir.substr(dir.size() - 9), "/samples\n") << dir;
  EXPECT_EQ(readall(fs::path(rec) / "held"),
            "000000_0000.wav\n000000_0001.wav\n000000_0002.wav\n000000_0003.wav\n");
  // The parent holds no truth.csv that the receiver could read. The entry out is there already,
  // since this listing is taken before the command writes its list.
  EXPECT_EQ(readall(fs::path(rec) / "above"), "files.txt\nout\nsamples\n");
  const std::string files = readall(fs::path(rec) / "files");
  EXPECT_EQ(files, dir.substr(0, dir.size() - 9) + "/files.txt");
  EXPECT_EQ(
      readall(fs::path(rec) / "listed").find(dir.substr(0, dir.size() - 1) + "/000000_0000.wav\n"),
      0u);
  EXPECT_TRUE(fs::is_empty(tmp));
}

// An ending signal while the receiver runs: its process group is killed,
// the run ends by the signal, and its folder and the corpus are removed.
TEST(OwnReceiver, AnEndingSignalKillsTheReceiverAndLeavesNothingBehind) {
  workdir w;
  fs::create_directory(w / "tmp");
  const std::string tmp = w.path("tmp"), pidfile = w.path("pid");
  // The shell creates the file before echo writes to it, so existing is not enough: the process id
  // must be in it.
  auto running = [&] { return fs::exists(pidfile) && fs::file_size(pidfile) > 0; };
  bool sent = false;
  // The receiver's shell starts sleep as a child of its own and waits for it. Killing the shell
  // alone would leave the sleep running, so its process id is the one recorded.
  const ran r = runin(
      w.dir(), vesk,
      with(with({"curve", "--receiver", "rx=sleep 30 & echo $! > '" + pidfile + "'; wait"}, sweep),
           {"--decodes-pattern", linepattern, "--png", "c.png"}),
      [&] { setenv("TMPDIR", tmp.c_str(), 1); },
      [&](pid_t pid) {
        // Waits up to 3000 times 10 ms, 30 s, for the receiver to start. The signal is sent even
        // if it never does, so that the run ends, and the assertion on sent then fails the test.
        for (int i = 0; i < 3000 && !running(); ++i)
          usleep(10000);
        sent = running();
        kill(pid, SIGINT);
      });
  ASSERT_TRUE(sent);
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_FALSE(fs::exists(w / "c.png"));
  // stoi drops the newline after the process id.
  const std::string sleeper = "/proc/" + std::to_string(std::stoi(readall(pidfile))) + "/stat";
  std::string stat;
  // The sleep is not this test's child, so it cannot be waited for here. For up to 2 s its stat is
  // polled until it is gone (empty) or shows state Z after the name in parentheses: a killed
  // process that its parent has not yet reaped.
  for (int i = 0; i < 200; ++i) {
    stat = readall(sleeper);
    if (stat.empty() || stat.find(") Z ") != std::string::npos) break;
    usleep(10000);
  }
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
}

TEST(OwnReceiver, BadOptionsAreRefusedBeforeAnythingIsMade) {
  workdir w;
  fs::create_directory(w / "tmp");
  struct badcase {
    std::vector<std::string> args;
    std::string says;
  };
  // A command without {out} needs --decodes-pattern, and with {files} the pattern needs a file
  // group, as one run then answers for many files. The unclosed pattern `(?<message>.*` is 13
  // characters long, so the error is placed at its end.
  const std::vector<badcase> bad = {
      {{"--receiver", "=cat {file}"}, "--receiver \"=cat {file}\": NAME=COMMAND needs a name"},
      {{"--receiver", "my rx=cat {out}"}, "needs a name of letters"},
      {{"--receiver", "decode=cat {out}"}, "check and decode name vesk's own receivers"},
      {{"--receiver", "rx= "}, "the command after the '=' is empty"},
      {{"--receiver", "rx=cat {file}"}, "the command holds no {out}"},
      {{"--receiver", "rx=true > {out}", "--receiver", "rx=false > {out}"},
       "names a receiver given before"},
      {{"--receiver", "rx=cat {files}", "--decodes-pattern", "(?<message>.*)"},
       "--decodes-pattern (?<message>.*): has no group named file"},
      {{"--receiver", "rx=cat {file}", "--decodes-pattern", "(?<message>.*"},
       "--decodes-pattern (?<message>.*: after 13 characters: missing closing parenthesis"},
      {{"--receiver", "rx=cat {out}", "--timeout", "-1"}, "--timeout -1: must be 0"},
      {{"--receiver", "rx=cat {out}", "--jobs", "0"}, "--jobs 0: must be 1 to 1024"},
      {{"--receiver", "check,blind"}, "--receiver blind: must be check or decode"},
  };
  for (const badcase& c : bad) {
    // The sweep itself is valid, so the refusal can come from the case's own options alone. Status
    // 2 marks a refused command line, where a receiver that fails gives 1.
    const ran r = w.run(vesk, with(with({"curve"}, sweep), c.args), {{"TMPDIR", w.path("tmp")}});
    EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(w / "tmp")) << c.says;
  }
}

}  // namespace
}  // namespace vesk::testing
