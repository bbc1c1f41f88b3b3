// vesk merge through the program: the shards of a corpus put together are the
// corpus made whole, byte for byte; parts that do not make one corpus are
// refused with their reason and nothing is written; a failure while writing
// leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "../casename.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Two corpora: A with random messages, levels, starts and drifts through a
// fading channel; B with messages that the truth must quote (a comma, a
// double quote, a leading blank), a level sweep and vesksim's file layout.
const std::map<std::string, std::vector<std::string>> corpora = {
    {"A",
     {"--minutes", "1", "--files", "7", "--signals", "2:4", "--snr-random", "-25:-5", "--channel",
      "moderate", "--drift", "-1:1", "--dt", "0:2", "--seed", "42"}},
    {"B",
     {"--minutes", "1", "--files", "2", "--signals", "2", "--snr", "-30:-26:2", "--message",
      "TNX, \"73\" DE K1ABC", "--message", " CQ K1ABC FN42", "--message", "RRR", "--format",
      "raw44", "--seed", "7"}},
};

// Takes `a` by value, so the list passed in stays as it was. What is in `more` goes to the end,
// and an option given again there comes after the corpus's own: corpus A with "--seed 43" added
// holds both seeds, and the AnotherSeed case shows the last one, 43, taking effect.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// Each suite built on this fixture (Merge, MergeSplit, MergeRefuses) gets its own scratch folder,
// made before its first test and deleted after its last. Corpora are costly to make, so the tests
// of a suite share them there. A test that needs a damaged part must edit a copy or a folder no
// other test uses, and each merge needs an output name of its own, as an output that holds files
// is refused.
class Merge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_ = new scratch; }
  static void TearDownTestSuite() {
    // Cleared after the delete because the pointer is one static for the three suites, which run
    // one after another and set it afresh.
    delete s_;
    s_ = nullptr;
  }

  // The folder of corpus `c` made with `more` options (once), by name.
  static std::string made(const std::string& name, const std::string& c,
                          const std::vector<std::string>& more = {}) {
    // The folder's name is the whole key of this cache: a second call with the same name but
    // another corpus or other options would get the first folder back, so a new set of options
    // needs a new name.
    if (!fs::exists(*s_ / name)) {
      const outcome o = s_->run(with(with(with({"make"}, corpora.at(c)), more), {"--out", name}));
      // An EXPECT, as a gtest ASSERT can't be used in a function that returns a value. After a
      // failed make the caller still gets the name and goes on to fail by itself.
      EXPECT_EQ(o.status, 0) << name << ": " << o.err;
    }
    return name;
  }
  // Shard K/N of corpus `c`.
  static std::string shard(const std::string& c, int k, int n) {
    // The name carries corpus, K and N, so no two shards share a folder: shard("A", 2, 3) is made
    // in "A2of3" with "--shard 2/3".
    return made(c + std::to_string(k) + "of" + std::to_string(n), c,
                {"--shard", std::to_string(k) + "/" + std::to_string(n)});
  }

  // Owned by the suite set-up and tear-down above; null outside of them, so `made` and `shard` can
  // be called from a running test but not while the parameter tables are being built.
  static scratch* s_;
};
scratch* Merge::s_ = nullptr;

struct split {
  // Ends up in the gtest name and in the output folder, so it must be unique in the table and made
  // of letters and digits.
  const char* name;
  // A key of `corpora`; `made` looks it up with at(), which throws on an unknown one.
  const char* corpus;
  std::vector<std::pair<int, int>> shards;  // in the order given to merge
};
using vesk::testing::PrintTo;

class MergeSplit : public Merge, public ::testing::WithParamInterface<split> {};

TEST_P(MergeSplit, GivesTheCorpusMadeWholeByteForByte) {
  const split& c = GetParam();
  // The output is named after the case, since the cases share one scratch folder and merge wants
  // an output that is absent or empty.
  std::vector<std::string> args = {"merge", std::string("out-") + c.name};
  for (const auto& [k, n] : c.shards)
    args.push_back(shard(c.corpus, k, n));
  const outcome o = s_->run(args);
  ASSERT_EQ(o.status, 0) << o.err;
  // A merge that succeeds says nothing on either stream.
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  // The reference is the same corpus made in one go without --shard, as "wholeA" or "wholeB". It
  // is made on first use and shared by the later cases of that corpus.
  const auto whole = s_->contents(made(std::string("whole") + c.corpus, c.corpus));
  const auto merged = s_->contents(args[1]);
  // Equal counts together with the lookup of each whole file below prove that the two folders hold
  // the same set of names. Without this line an extra file in the merged folder would go unseen.
  EXPECT_EQ(merged.size(), whole.size());
  for (const auto& [name, bytes] : whole) {
    ASSERT_TRUE(merged.count(name)) << name;
    // Compared inside EXPECT_TRUE and not with EXPECT_EQ, which would print both files' bytes on a
    // difference.
    EXPECT_TRUE(merged.at(name) == bytes) << name << " differs";
  }
}

// Shard K/N holds the files whose number, counted from 0, leaves K-1 when divided by N. Corpus A
// has files 0 to 6: shard 1/3 holds 0, 3 and 6, shard 3/3 holds 2 and 5, shard 2/6 holds 1 and
// shard 5/6 holds 4. So the mixed counts of the third case still give each file once, the last two
// standing in for shard 2/3 with its files 1 and 4.
INSTANTIATE_TEST_SUITE_P(Splits, MergeSplit,
                         ::testing::ValuesIn(std::vector<split>{
                             {"ThreeShards", "A", {{1, 3}, {2, 3}, {3, 3}}},
                             {"GivenInAnyOrder", "A", {{3, 3}, {1, 3}, {2, 3}}},
                             {"ShardsOfDifferentCounts", "A", {{1, 3}, {3, 3}, {2, 6}, {5, 6}}},
                             {"QuotedMessagesSweepRaw44", "B", {{2, 2}, {1, 2}}},
                             {"OnePartTheWhole", "B", {{1, 1}}},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The sample files are hard links by default (the parts stay as they were)
// and copies of their own with --copy; an empty folder may be the output.
TEST_F(Merge, LinksByDefaultCopiesWithCopy) {
  // File 000000_0001.wav, examined below, is the second file of the corpus and so lies in shard
  // 2/2, which is parts[1].
  const std::vector<std::string> parts = {shard("A", 1, 2), shard("A", 2, 2)};
  // Made beforehand so that this run also covers an output folder that exists and is empty;
  // "copied" is left for merge to create.
  fs::create_directory(*s_ / "linked");
  ASSERT_EQ(s_->run(with({"merge", "linked"}, parts)).status, 0);
  ASSERT_EQ(s_->run(with({"merge", "copied", "--copy"}, parts)).status, 0);
  // The word struct is needed here, as the function stat hides the type of the same name.
  struct stat part {
  }, linked{}, copied{};
  ASSERT_EQ(::stat((*s_ / parts[1] / "000000_0001.wav").c_str(), &part), 0);
  ASSERT_EQ(::stat((*s_ / "linked" / "000000_0001.wav").c_str(), &linked), 0);
  ASSERT_EQ(::stat((*s_ / "copied" / "000000_0001.wav").c_str(), &copied), 0);
  // The same inode number means one file under two names. The numbers can be compared because part
  // and outputs lie in the same scratch folder. It also means that writing into a linked output
  // would change the shared shard.
  EXPECT_EQ(linked.st_ino, part.st_ino);
  EXPECT_NE(copied.st_ino, part.st_ino);
  // A link count of 1 shows that the copy shares its bytes with no other name at all, not just
  // with none in this part.
  EXPECT_EQ(copied.st_nlink, 1u);
  // Linking and copying may differ in how the files are stored but not in what they hold, and both
  // must equal the corpus made whole.
  EXPECT_TRUE(s_->contents("copied") == s_->contents("linked"));
  EXPECT_TRUE(s_->contents("copied") == s_->contents(made("wholeA", "A")));
}

// A part on another file system than the output (a tmpfs) is copied, as no
// hard link can join them.
TEST_F(Merge, APartOnAnotherFileSystemIsCopied) {
  struct stat here {
  }, shm{};
  // The device numbers are compared last, when both stat calls have succeeded. If /dev/shm is
  // absent or on the scratch folder's own file system, a hard link would work and the test would
  // show nothing, so it is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(s_->dir().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no tmpfs on another file system than " << s_->dir();
  // mkdtemp replaces the six X in place, so from the next line on `t` is the name of the folder it
  // made. That is why it gets the string's own buffer.
  std::string t = "/dev/shm/vesk-merge-XXXXXX";
  ASSERT_NE(mkdtemp(t.data()), nullptr);
  // The name must not exist yet: fs::copy then creates the folder and puts the part's files right
  // into it.
  const fs::path other = fs::path(t) / "part2";
  fs::copy(*s_ / shard("A", 2, 2), other);
  // The first part lies beside the output and the second on the other file system, so one run has
  // to deal with both kinds.
  const outcome o = s_->run({"merge", "across", shard("A", 1, 2), other.string()});
  const auto merged = s_->contents("across");
  // The folder outside the scratch is removed before the first check, because a failing ASSERT
  // leaves the test at once and would leave it behind. The error code keeps a failed removal from
  // throwing.
  std::error_code ec;
  fs::remove_all(t, ec);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(merged == s_->contents(made("wholeA", "A")));
}

// A part's truth is read, not copied: one written with the other line end
// (LF for CRLF, or CRLF for LF) is merged into the truth vesk make writes.
TEST_F(Merge, TheTruthIsWrittenAsVeskMakeWritesIt) {
  // The shard is copied first because its truth is rewritten below, while the shard itself serves
  // other tests too.
  const fs::path p2 = *s_ / "otherends";
  fs::copy(*s_ / shard("A", 2, 2), p2);
  std::string t = readall(p2 / "truth.csv"), u;
  const bool crlf = t.find("\r\n") != std::string::npos;
  // Turns the line ends round in one pass: carriage returns are dropped, and one is put before
  // each line feed if the file had none. "a\r\nb\r\n" becomes "a\nb\n", and "a\nb\n" becomes
  // "a\r\nb\r\n".
  for (char ch : t) {
    if (ch == '\r') continue;
    if (ch == '\n' && !crlf) u += '\r';
    u += ch;
  }
  // If nothing had been changed, the merge below would pass without having met the other line end.
  ASSERT_NE(u, t);
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before merge reads it. Binary mode keeps the line ends as they were built.
  std::ofstream(p2 / "truth.csv", std::ios::binary | std::ios::trunc) << u;
  ASSERT_EQ(s_->run({"merge", "ends", shard("A", 1, 2), "otherends"}).status, 0);
  EXPECT_EQ(readall(*s_ / "ends" / "truth.csv"), readall(*s_ / made("wholeA", "A") / "truth.csv"));
}

// ---- Refusals -------------------------------------------------------------------

// A truth's lines and their line ends, edited and written back.
using lines = std::vector<std::string>;
// Splits the truth into lines without their ends, lets `edit` change, swap, add or remove them,
// and joins them again with the same end. Lines the edit leaves alone therefore come back byte for
// byte, and a refusal can only be due to the edit. The text must finish with a line end.
void edittruth(const fs::path& part, const std::function<void(lines&)>& edit) {
  const std::string t = readall(part / "truth.csv");
  const std::string end = t.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  lines l;
  for (std::size_t from = 0; from < t.size();) {
    const std::size_t at = t.find(end, from);
    l.push_back(t.substr(from, at - from));
    from = at + end.size();
  }
  // In the edit l[0] is the header, so l[1] is what merge's messages call row 1.
  edit(l);
  std::string u;
  for (const std::string& s : l)
    u += s + end;
  std::ofstream(part / "truth.csv", std::ios::binary | std::ios::trunc) << u;
}

// Field `c` (from 0) of truth line `i` (0 the header) set to `v`; the rows of
// corpus A hold no quoted field.
void setfield(lines& l, std::size_t i, std::size_t c, const std::string& v) {
  // Steps over `c` commas to the start of the field, then replaces up to the next comma: in
  // "a,b,c" with c = 1, `from` is 2 and one character is replaced. In the last field no comma is
  // found, and the count is cut at the end of the line.
  std::size_t from = 0;
  for (std::size_t f = 0; f < c; ++f)
    from = l[i].find(',', from) + 1;
  l[i].replace(from, l[i].find(',', from) - from, v);
}

// Replaces the first place where `from` stands in the record. The text must match exactly, blank
// after the colon included; the new text may have another length.
void editjson(const fs::path& part, const std::string& from, const std::string& to) {
  std::string j = readall(part / "corpus.json");
  const std::size_t at = j.find(from);
  // A gtest ASSERT leaves this function and not the test that called it: the record then stays
  // unedited and the case runs on, already marked as failed.
  ASSERT_NE(at, std::string::npos) << from;
  j.replace(at, from.size(), to);
  std::ofstream(part / "corpus.json", std::ios::binary | std::ios::trunc) << j;
}

// One way to be refused. The parts are copied into the case's folder, `edit` spoils something
// there, and merge must end with `status` and a message holding `says`.
struct refusal {
  const char* name;
  // The parts given, by their folders in the case's own folder: shards K/N
  // of corpus A as "pK" (K of 3) or "mK" (K of 6), a copy of p1 as "q1",
  // shard 2 of 3 with seed 43 as "seed2", or another name.
  std::vector<std::string> parts;
  // May be empty, for cases where the choice of parts is itself the fault.
  std::function<void(const fs::path&)> edit;  // the case's folder, before the run
  // In the table 2 goes with an argument that can't be used as a PART or OUT folder, and 1 with
  // parts whose content is refused.
  int status;
  // A piece of the error text, not the whole: it can stop where the text depends on the build or
  // on random draws, as "was made by vesk " does before the version.
  const char* says;
};

// The shards are made once in the suite's scratch folder; each case spoils copies of them in a
// second scratch of its own.
class MergeRefuses : public Merge, public ::testing::WithParamInterface<refusal> {};

TEST_P(MergeRefuses, WithItsReasonAndNothingWritten) {
  const refusal& c = GetParam();
  scratch s;
  // Turns short names into shards, "p2" into shard 2/3 and "m2" into shard 2/6, and copies them
  // under the short name, so messages can be matched with the names in the table. Other names,
  // such as "empty" or "./p1", get no copy: the edit makes them, they are meant to be absent, or
  // they lead to a folder already copied.
  for (const std::string& p : c.parts) {
    std::string from;
    if (p.size() == 2 && p[0] == 'p') from = shard("A", p[1] - '0', 3);
    if (p.size() == 2 && p[0] == 'm') from = shard("A", p[1] - '0', 6);
    if (p == "q1") from = shard("A", 1, 3);
    // The extra options follow those of corpus A and override its seed, giving a part that is
    // sound in itself but belongs to another corpus.
    if (p == "seed2") from = made("seed43of2of3", "A", {"--seed", "43", "--shard", "2/3"});
    if (p == "poor2") from = made("poor2of3", "A", {"--channel", "poor", "--shard", "2/3"});
    // The check for an existing folder matters when a part is listed twice, as "p2" is in
    // SameFolderTwice: the second time there is nothing left to copy.
    if (!from.empty() && !fs::exists(s / p)) fs::copy(*s_ / from, s / p);
  }
  // Runs before the snapshot, so `before` holds the parts as merge finds them and a later
  // difference is merge's doing.
  if (c.edit) c.edit(s.dir());
  std::map<std::string, std::map<std::string, std::string>> before;
  for (const std::string& p : c.parts)
    before[p] = s.contents(p);
  // Noted after the edit, since the Out cases create "out" there, one as a folder and one as a
  // file.
  const bool outthere = fs::exists(s / "out");

  const outcome o = s.run(with({"merge", "out"}, c.parts));
  EXPECT_EQ(o.status, c.status) << o.err;
  // rfind from position 0 can only match at the very start, so this asks that the error begin with
  // the program's prefix.
  EXPECT_EQ(o.err.rfind("vesk merge: ", 0), 0u) << o.err;
  EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  // A refused run neither creates the output nor removes one that was there.
  EXPECT_EQ(fs::exists(s / "out"), outthere);
  if (outthere && fs::is_directory(s / "out")) {
    // The one file allowed is the "mine.txt" that OutHoldsFiles puts there. The folder check above
    // keeps OutAFile, where "out" is a file, away from this.
    EXPECT_LE(s.contents("out").size(), 1u);
  }
  for (const std::string& p : c.parts)
    EXPECT_TRUE(s.contents(p) == before[p]) << p << " changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeRefuses,
                         ::testing::
                             ValuesIn(std::
                                          vector<refusal>{
                                              {"AnotherSeed",
                                               {"p1", "seed2", "p3"},
                                               {},
                                               1,
                                               "seed2/corpus.json: options.seed is 43, where "
                                               "p1/corpus.json has 42: not shards of one "
                                               "corpus"},
                                              {"AnotherChannel",
                                               {"p1", "poor2", "p3"},
                                               {},
                                               1,
                                               "poor2/corpus.json: options.channel is \"poor\", "
                                               "where p1/corpus.json has \"moderate\""},
                                              {"AnotherVersion",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // The version depends on the build, so the whole
                                                 // entry up to the next comma is cut out of the
                                                 // record and replaced, without the test having to
                                                 // know it.
                                                 std::string j = readall(d / "p3" / "corpus.json");
                                                 const std::size_t at = j.find("\"version\": ");
                                                 editjson(d / "p3",
                                                          j.substr(at, j.find(',', at) - at),
                                                          "\"version\": \"0.0.9\"");
                                               },
                                               1,
                                               "p3/corpus.json: made by vesk 0.0.9, where "
                                               "p1/corpus.json was made by vesk "},
                                              {"MissingShard",
                                               {"p1", "p3"},
                                               {},
                                               1,
                                               "no part holds file 000000_0001.wav (file 2 of 7): "
                                               "shard 2/3 is missing"},
                                              {"MissingFileOfMixedShards",
                                               {"p1", "m2", "p3"},
                                               {},
                                               1,
                                               "no part holds file 000000_0004.wav (file 5 of 7)"},
                                              {"ShardGivenTwice",
                                               {"p1", "p2", "p3", "q1"},
                                               {},
                                               1,
                                               "q1: shard 1/3 is given twice (p1 holds it too)"},
                                              {"FileInTwoParts",
                                               {"p1", "m2", "p2", "p3"},
                                               {},
                                               1,
                                               "file 000000_0001.wav is in two parts: m2 (shard "
                                               "2/6) and p2 (shard 2/3)"},
                                              {"SameFolderTwice",
                                               {"p1", "p2", "p3", "p2"},
                                               {},
                                               2,
                                               "PART p2: is given twice"},
                                              {"SameFolderByAnotherName",
                                               {"p1", "p2", "p3", "./p1"},
                                               {},
                                               2,
                                               "PART ./p1: is the same folder as p1"},
                                              {"Interrupted",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // Shard 2/3 of the seven files holds two,
                                                 // 000000_0001 and 000000_0004; a record that counts
                                                 // one looks like that of a make that was stopped.
                                                 editjson(d / "p2", "\"files_here\": 2",
                                                          "\"files_here\": 1");
                                               },
                                               1,
                                               "p2/corpus.json: counts 1 of the 2 files of shard "
                                               "2/3: the part is not complete"},
                                              {"SignalsCounted",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // The number of signals is drawn at random, so the
                                                 // entry is found by its key. 99 can't be right by
                                                 // chance: two files of 2 to 4 signals have 8 at
                                                 // most.
                                                 std::string j = readall(d / "p2" / "corpus.json");
                                                 const std::size_t at =
                                                     j.find("\"signals_here\": ");
                                                 editjson(d / "p2",
                                                          j.substr(at, j.find(',', at) - at),
                                                          "\"signals_here\": 99");
                                               },
                                               1,
                                               "p2/corpus.json: counts 99 signals, where shard 2/3 "
                                               "of its options has "},
                                              {"LevelEdited",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 edittruth(d / "p2", [](lines& l) {
                                                   setfield(l, 2, 7, "-10");
                                                 });
                                               },
                                               1,
                                               "p2/truth.csv: row 2 (file 000000_0001.wav signal "
                                               "2): snr_db is \"-10\", where its "
                                               "corpus.json plans \"-"},
                                              {"FrequencyEdited",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 edittruth(d / "p2", [](lines& l) {
                                                   // Field 5 is freq_hz, here in row 1. The text
                                                   // expected leaves out the planned frequency, which
                                                   // is drawn from the seed.
                                                   setfield(l, 1, 5, "1400");
                                                 });
                                               },
                                               1,
                                               "p2/truth.csv: row 1 (file 000000_0001.wav signal "
                                               "1): freq_hz is \"1400\""},
                                              {"FileRenamed",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 edittruth(d / "p2", [](lines& l) {
                                                   // The new name is a real file of the corpus, but one
                                                   // that belongs to shard 3/3, so the row has to be
                                                   // held against the plan of its own part.
                                                   setfield(l, 1, 0, "000000_0002.wav");
                                                 });
                                               },
                                               1,
                                               "p2/truth.csv: row 1 is file 000000_0002.wav signal "
                                               "1, where its corpus.json plans file "
                                               "000000_0001.wav signal 1"},
                                              {"RowsSwapped",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // Files of corpus A have at least two signals, so
                                                 // rows 1 and 2 are both of file 000000_0001.wav and
                                                 // just the signal numbers come out of order.
                                                 edittruth(d / "p2",
                                                           [](lines& l) { std::swap(l[1], l[2]); });
                                               },
                                               1,
                                               "p2/truth.csv: row 1 is file 000000_0001.wav signal "
                                               "2, where its corpus.json plans file "
                                               "000000_0001.wav signal 1"},
                                              {"RowRemoved",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 edittruth(d / "p2",
                                                           [](lines& l) { l.pop_back(); });
                                               },
                                               1,
                                               "p2/truth.csv: ends after row "},
                                              {"RowAdded",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // The added row is well formed, being a copy of the
                                                 // last, so it can be told by the number of rows
                                                 // alone.
                                                 edittruth(d / "p2",
                                                           [](lines& l) { l.push_back(l.back()); });
                                               },
                                               1,
                                               "rows its corpus.json plans"},
                                              {"NotATruth",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 std::ofstream(d / "p2" / "truth.csv") << "a,b\n";
                                               },
                                               1,
                                               "p2/truth.csv: line 1: column 1 is \"a\", not "
                                               "\"file\": not a truth file"},
                                              {"SampleFileMissing",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // The truth and the record still list this file; its
                                                 // absence shows only when merge looks for the file
                                                 // itself.
                                                 fs::remove(d / "p2" / "000000_0004.wav");
                                               },
                                               1,
                                               "p2/000000_0004.wav: No such file or directory"},
                                              {"SampleFileShort",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 // The name is still there, so this case needs the
                                                 // size to be looked at as well.
                                                 fs::resize_file(d / "p2" / "000000_0004.wav",
                                                                 1000);
                                               },
                                               1,
                                               "p2/000000_0004.wav: 1000 bytes, where a sample "
                                               "file of 1-minute periods has 1296044"},
                                              {"NotAPart",
                                               {"p1", "empty"},
                                               [](const fs::path& d) {
                                                 // "empty" is not one of the short names above, so
                                                 // this edit is what creates it; "nothere" in
                                                 // PartMissing is left without a folder.
                                                 fs::create_directory(d / "empty");
                                               },
                                               1,
                                               "empty: holds no corpus.json: not a folder vesk "
                                               "make wrote"},
                                              {"RecordUnreadable",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 editjson(d / "p2", "\"seed\": 42",
                                                          "\"seed\": \"x\"");
                                               },
                                               1,
                                               "p2/corpus.json: options.seed \"x\": must be a "
                                               "whole number"},
                                              {"PartMissing",
                                               {"p1", "nothere"},
                                               {},
                                               2,
                                               "PART nothere: cannot open: "},
                                              {"PartAFile",
                                               {"p1", "afile"},
                                               [](const fs::path&
                                                      d) { std::ofstream(d / "afile") << "x"; },
                                               2,
                                               "PART afile: is not a folder"},
                                              {"OutHoldsFiles",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 fs::create_directory(d / "out");
                                                 // This file must outlive the refusal: it is the one
                                                 // entry the test lets "out" hold.
                                                 std::ofstream(d / "out" / "mine.txt") << "mine";
                                               },
                                               2,
                                               "OUT out: already holds files"},
                                              {"OutAFile",
                                               {"p1", "p2", "p3"},
                                               [](const fs::path& d) {
                                                 std::ofstream(d / "out") << "mine";
                                               },
                                               2,
                                               "OUT out: exists and is not a folder"},
                                          }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The errors name the sample files by the names they have: .flac in a FLAC
// corpus, .wav in a raw44 one (as vesksim names its files); an empty FLAC
// file (of no fixed size) is told as empty.
TEST_F(Merge, ErrorsNameTheCorpussOwnFiles) {
  for (const auto& [format, name] :
       {std::pair<std::string, std::string>{"flac", "000000_0001.flac"},
        {"raw44", "000000_0001.wav"}}) {
    // Three files in three shards make one file a part, so leaving out shard 2/3 leaves out just
    // file 2, 000000_0001.
    const std::vector<std::string> c = {"make",     "--minutes", "1",      "--files", "3",
                                        "--format", format,      "--seed", "3"};
    // The folders are named by format and shard, "flac2" or "raw442", and made directly and not
    // through `made`, so no other test relies on them. That allows the edit further down.
    for (const char* k : {"1", "2", "3"})
      ASSERT_EQ(s_->run(with(c, {"--shard", std::string(k) + "/3", "--out", format + k})).status,
                0);
    const outcome missing = s_->run({"merge", format + "-out", format + "1", format + "3"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(
        missing.err.find("no part holds file " + name + " (file 2 of 3): shard 2/3 is missing"),
        std::string::npos)
        << missing.err;
    // The refused run must leave "flac-out" absent; the same name is given to merge again below.
    EXPECT_FALSE(fs::exists(*s_ / (format + "-out")));
  }
  // The part is otherwise complete, and with the three shards given again the emptied file is what
  // is left to refuse.
  fs::resize_file(*s_ / "flac2" / "000000_0001.flac", 0);
  const outcome empty = s_->run({"merge", "flac-out", "flac1", "flac2", "flac3"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("flac2/000000_0001.flac: empty, where a FLAC file of a 1-minute period"),
            std::string::npos)
      << empty.err;
}

// A failure while writing (here a file-size limit below the truth's size)
// ends with status 1 naming the file, and removes everything the run put in
// the output: the folder too when it made it, none of it when it was there.
TEST_F(Merge, AFailureWhileWritingLeavesNothing) {
  // The parts are named through the suite's scratch folder, since the command below changes to
  // another one first.
  const std::string p1 = (*s_ / shard("A", 1, 2)).string(), p2 = (*s_ / shard("A", 2, 2)).string();
  for (const bool there : {false, true}) {
    scratch s;
    if (there) fs::create_directory(s / "out");
    // The limit is set in the shell that std::system starts, so it ends with that shell and
    // doesn't touch the test program. exec puts vesk in the shell's place, so the status is vesk's
    // own. The error text goes to "err" beside "out", where it can't be taken for something left
    // in the output.
    const std::string cmd = "cd " + s.dir().string() + " && ulimit -f 4 && exec " + veskbin() +
                            " merge out " + p1 + " " + p2 + " 2>err";
    const int st = std::system(cmd.c_str());
    // Writing past a file-size limit raises SIGXFSZ, which by default kills the process. This asks
    // that the run end by exiting, so that it can report the error and clean up.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(readall(s / "err"), "vesk merge: out/truth.csv: cannot write: File too large\n");
    // The folder exists afterwards exactly if it did before: a folder the run made is gone, one
    // made beforehand is kept and, as checked next, empty.
    EXPECT_EQ(fs::exists(s / "out"), there);
    if (there) {
      EXPECT_TRUE(s.contents("out").empty());
    }
  }
}

// An ending signal while the files are being copied: the run ends by that
// signal and removes everything it put in the output, and the output too.
TEST_F(Merge, AnEndingSignalLeavesNothing) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "signals are held back under ThreadSanitizer";
#endif
  // Made long on purpose: 200 files, 100 to a shard, with --copy below so that bytes have to be
  // written and not just links made. This gives the signal time to arrive midway. The options
  // override corpus B's own, and with no signals the files stay plain.
  const std::vector<std::string> parts = {
      made("long1", "B", {"--files", "200", "--signals", "0", "--snr", "-20", "--shard", "1/2"}),
      made("long2", "B", {"--files", "200", "--signals", "0", "--snr", "-20", "--shard", "2/2"})};
  // The function passed in gets the process id of the merge while it runs, and the signal is sent
  // from there.
  const outcome o = s_->run(with({"merge", "--copy", "stopped"}, parts), [&](pid_t pid) {
    // The fifth file being there shows that the copying has begun and there is something to clean
    // up. The form with an error code doesn't throw if the folder changes under it.
    auto some = [&] {
      std::error_code ec;
      return fs::exists(*s_ / "stopped" / "000000_0004.wav", ec);
    };
    if (waitfor(pid, some)) kill(pid, SIGTERM);
  });
  // The merge can finish between the sighting of the file and the signal. That says nothing about
  // the cleaning up, so it is a skip and not a failure.
  if (o.status == 0) GTEST_SKIP() << "the merge ended before the signal reached it";
  // A run ended by a signal is reported as 128 plus its number, as shells do; for SIGTERM, 15,
  // that is 143.
  EXPECT_EQ(o.status, 128 + SIGTERM) << o.err;
  EXPECT_FALSE(fs::exists(*s_ / "stopped"));
}

// No output, no parts, and an option merge doesn't have. They end with status 2, like the
// arguments refused in the table above.
TEST_F(Merge, BadCommandLines) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"merge"}, {"merge", "out"}, {"merge", "out", "p", "--move"}}) {
    const outcome o = s_->run(args);
    EXPECT_EQ(o.status, 2) << args.size() << ": " << o.err;
    // Looks in the scratch folder shared by the suite, so no other test of Merge may leave an
    // "out" there.
    EXPECT_FALSE(fs::exists(*s_ / "out"));
  }
}

}  // namespace
}  // namespace vesk::testing
