// Every file vesk writes, from small seeded corpora, compared byte for byte
// with the golden files in golden/ beside this file (among them a corpus of
// another layout with every condition of the rest of the air, its sample
// files by digest): a changed column, order, precision, rounding or figure
// in any command shows, and the failure names
// the format and its first differing line. Beside them, the golden files are
// held to what vesk.1 says of them (the headers, the decimals it states), and
// the figures a reader acts on (what a channel or a receiver costs, the
// 2500 Hz threshold, a point at exactly 50 %) are checked against the tables
// they come from.
//
// After a deliberate change to an output, and only then, the golden files are
// written anew into the source tree by
//   VESK_GOLDEN_WRITE=1 build/test/vesk_tests --gtest_filter='Golden.EveryOutputIsItsGoldenFile'
// and the difference is read (git diff tests/vesk/golden) before committing.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "../driver/sha256.h"
#include "runvesk.h"

namespace vesk::testing {
namespace {

const std::filesystem::path goldendir =
    std::filesystem::path(VESKSIM_SOURCE_DIR) / "tests/vesk/golden";

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);)
    v.push_back(l);
  return v;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> v;
  std::string f;
  std::istringstream in(line);
  while (std::getline(in, f, ','))
    v.push_back(f);
  if (!line.empty() && line.back() == ',') v.push_back("");
  return v;
}

// The sweep of the curve: two channels, both receivers, one thread.
const std::vector<std::string> sweep = {"--minutes", "1",         "--files",    "1",
                                        "--signals", "4",         "--seed",     "7",
                                        "--snr",     "-31:-25:2", "--channel",  "awgn",
                                        "--channel", "moderate",  "--receiver", "check,decode",
                                        "--threads", "1"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Golden : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = std::make_unique<scratch>(); }
  void TearDown() override { dir_.reset(); }

  outcome run(const std::vector<std::string>& args) {
    const outcome r = dir_->run(args);
    if (r.status != 0) failed_ += "vesk exited " + std::to_string(r.status) + ": " + r.err;
    return r;
  }

  // Every output of every command, named as its golden file.
  void produce() {
    const scratch& d = *dir_;
    run({"make", "--out", "c", "--minutes", "1", "--files", "2", "--signals", "3", "--seed", "7",
         "--snr", "-12", "--channel", "moderate"});
    out_["truth.csv"] = readall(d / "c/truth.csv");
    out_["corpus.json"] = readall(d / "c/corpus.json");
    out_["decode.csv"] = run({"decode", "--threads", "1", "c"}).out;
    std::ofstream(d / "decode.csv") << out_["decode.csv"];
    out_["check.txt"] = run({"check", "c", "--threads", "1", "--csv", "check.csv"}).out;
    out_["check.csv"] = readall(d / "check.csv");
    out_["score.txt"] =
        run({"score", "--truth", "c/truth.csv", "--decodes", "decode.csv", "--csv", "score.csv"})
            .out;
    out_["score.csv"] = readall(d / "score.csv");
    out_["score.json"] =
        run({"score", "--truth", "c/truth.csv", "--decodes", "decode.csv", "--json"}).out;
    out_["curve.txt"] = run(plus({"curve", "--keep", "k", "--csv", "curve.csv"}, sweep)).out;
    out_["curve.csv"] = readall(d / "curve.csv");
    out_["curve.json"] = run(plus({"curve", "--json"}, sweep)).out;
    out_["sweep-truth.csv"] = readall(d / "k/awgn/truth.csv");
    out_["sweep-decode.csv"] = readall(d / "k/awgn/decodes.csv");
    // The ideal receiver's decodes as a decode list, against the blind one's.
    run({"check", "k/awgn", "--threads", "1", "--csv", "ideal-check.csv"});
    std::string ideal = "file,message\n";
    for (const std::string& l : lines(readall(d / "ideal-check.csv"))) {
      const std::vector<std::string> f = fields(l);
      if (f.size() > 4 && f[4] == "ok") ideal += f[0] + "," + f[3] + "\n";
    }
    std::ofstream(d / "ideal.csv") << ideal;
    out_["compare.json"] = run({"compare", "--truth", "k/awgn/truth.csv", "--a", "ideal.csv", "--b",
                                "k/awgn/decodes.csv", "--names", "check,decode", "--json"})
                               .out;
    produceair();
  }

  // A corpus with the rest of the air, every condition whose draws or
  // shapes are vesk's own (no resampling, whose last bits are libsoxr's):
  // crashes, class A noise, carriers, keyed carriers and bursts, the
  // receiver's chain, float samples in stereo, a noise bed, SigMF records.
  // Its sidecars and records as they are (the bed's path with the scratch
  // folder taken out), its sample files by size and SHA-256.
  void produceair() {
    const scratch& d = *dir_;
    // A bed of two minutes, longer than the files: an offset drawn for each.
    run({"make", "--out", "bed", "--minutes", "2", "--signals", "0", "--seed", "3"});
    const std::string bed = "bed/000000_0000.wav";
    run({"make",    "--out",     "air",        "--minutes",  "1",
         "--files", "2",         "--signals",  "2",          "--seed",
         "7",       "--snr",     "-15",        "--drift",    "-1:1",
         "--bits",  "float",     "--channels", "2",          "--stereo",
         "left",    "--level",   "-30",        "--sigmf",    "--impulses",
         "2:15",    "--class-a", "0.5:0.5",    "--carriers", "1",
         "--keyed", "1",         "--bursts",   "1",          "--blanker",
         "--agc",   "slow",      "--passband", "200:3000",   "--noise-file",
         bed});
    const std::string folder = std::filesystem::absolute(d / "bed").lexically_normal().string();
    auto scrubbed = [&](std::string t) {
      for (std::size_t at; (at = t.find(folder)) != std::string::npos;)
        t.replace(at, folder.size(), "DIR");
      return t;
    };
    for (const char* f : {"truth.csv", "impulses.csv", "interferers.csv", "noisebed.csv",
                          "000000_0001.wav.sigmf-meta"})
      out_[std::string("air-") + f] = scrubbed(readall(d / "air" / f));
    std::string files;
    for (const char* f : {"000000_0000.wav", "000000_0001.wav"}) {
      const std::string b = readall(d / "air" / f);
      files += std::string(f) + " " + std::to_string(b.size()) + " " + sha256(b) + "\n";
    }
    out_["air-samples.txt"] = files;
  }

  std::unique_ptr<scratch> dir_;
  std::map<std::string, std::string> out_;
  std::string failed_;
};

// A golden file as it is in the source tree.
std::string golden(const std::string& name) {
  return readall(goldendir / name);
}

TEST_F(Golden, EveryOutputIsItsGoldenFile) {
  produce();
  ASSERT_EQ(failed_, "");
  const bool write = std::getenv("VESK_GOLDEN_WRITE") != nullptr;
  for (const auto& [name, text] : out_) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(text.empty());
    if (write) {
      std::ofstream(goldendir / name, std::ios::binary) << text;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(goldendir / name)) << "no golden file " << name;
    const std::vector<std::string> want = lines(readall(goldendir / name)), got = lines(text);
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
      const std::string w = i < want.size() ? want[i] : "(no line)";
      const std::string g = i < got.size() ? got[i] : "(no line)";
      ASSERT_EQ(g, w) << name << " differs first at line " << i + 1;
    }
    EXPECT_EQ(text, readall(goldendir / name)) << name << " differs at a line end";
  }
}

// The manual page as plain text: font requests give their words, joined as
// the alternating requests join them; escapes read as what they print.
std::string plain(const std::string& roff) {
  std::string t;
  for (std::string l : lines(roff)) {
    l = std::regex_replace(l, std::regex("\\\\f[RPIB]"), "");
    l = std::regex_replace(l, std::regex("\\\\-"), "-");
    if (l.rfind(".B ", 0) == 0 || l.rfind(".I ", 0) == 0) {
      t += l.substr(3) + " ";
    } else if (l.size() > 3 && l[0] == '.' && l[3] == ' ' &&
               std::string("BIR").find(l[1]) != std::string::npos) {
      std::string words, w;
      std::istringstream in(l.substr(4));
      while (in >> std::quoted(w))
        words += w;
      t += words + " ";
    } else if (!l.empty() && l[0] == '.') {
      t += "\n" + l + "\n";
    } else {
      t += l + " ";
    }
  }
  return t;
}

std::string manual() {
  return readall(std::filesystem::path(VESKSIM_SOURCE_DIR) / "vesk.1");
}

// The text of the manual from `from` to the next line starting with `to`.
std::string section(const std::string& from, const std::string& to) {
  const std::string m = manual();
  const std::size_t a = m.find(from);
  EXPECT_NE(a, std::string::npos) << from;
  if (a == std::string::npos) return "";
  const std::size_t b = m.find(to, a + from.size());
  return m.substr(a + from.size(), b - a - from.size());
}

// The names of a list "a, b, c and d" in `text` after `lead`, up to the
// first '.' or ';', parenthesised remarks dropped.
std::vector<std::string> listed(const std::string& text, const std::string& lead) {
  std::string s = text.substr(text.find(lead) + lead.size());
  s = std::regex_replace(s, std::regex("\\([^()]*\\)"), "");
  s = s.substr(0, s.find_first_of(".;"));
  std::vector<std::string> v;
  const std::regex word("(?:^|,| and )\\s*([a-z_0-9]+)\\s*(?=,| and |$)");
  for (std::sregex_iterator i(s.begin(), s.end(), word), e; i != e; ++i)
    v.push_back((*i)[1]);
  return v;
}

std::string header(const std::string& csv) {
  return csv.substr(0, csv.find('\n'));
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v)
    s += (s.empty() ? "" : ",") + x;
  return s;
}

TEST_F(Golden, HeadersAreTheManualPages) {
  // truth.csv: the names the manual page lists, one under each .TP.
  std::vector<std::string> truth;
  const std::string t = section(".SS \"DIR/truth.csv\"", ".PP");
  const std::regex name("\\n\\.(?:TP|TQ)\\n\\.B ([a-z_0-9]+)");
  for (std::sregex_iterator i(t.begin(), t.end(), name), e; i != e; ++i)
    truth.push_back((*i)[1]);
  EXPECT_EQ(header(golden("truth.csv")), joined(truth));
  EXPECT_EQ(header(golden("sweep-truth.csv")), joined(truth));

  // The decode list: the header shown in the example.
  const std::string ex = section("writes the header\n.PP\n.EX\n", "\n.EE");
  EXPECT_EQ(header(golden("decode.csv")), ex);
  EXPECT_EQ(header(golden("sweep-decode.csv")), ex);

  // check --csv, score --csv and --json, curve --csv.
  const std::string check = plain(section(".SH \"vesk check\"", ".SH"));
  EXPECT_EQ(header(golden("check.csv")), joined(listed(check, "A row per signal:")));
  const std::string score = plain(section(".SH \"vesk score\"", ".SH"));
  const std::vector<std::string> scorecsv = listed(score, "The table as CSV:");
  EXPECT_EQ(header(golden("score.csv")), joined(scorecsv));
  const std::string curve = plain(section(".SH \"vesk curve\"", ".SH"));
  ASSERT_NE(curve.find("the channel in the first column, then the columns of vesk score --csv "
                       "and measured_snr_db"),
            std::string::npos);
  ASSERT_NE(curve.find("and the receiver in the last column"), std::string::npos);
  EXPECT_EQ(header(golden("curve.csv")),
            "channel," + joined(scorecsv) + ",measured_snr_db,receiver");

  // The keys of score --json: the summary's, then each point's, in order.
  std::vector<std::string> keys;
  const std::string j = golden("score.json");
  const std::regex key("\"([a-z_]+)\":");
  for (std::sregex_iterator i(j.begin(), j.end(), key), e; i != e; ++i)
    keys.push_back((*i)[1]);
  const std::string pts = "a list of objects with";
  std::vector<std::string> summary = listed(score.substr(0, score.find(pts)), "One object:");
  const std::vector<std::string> point = listed(score.substr(score.find(pts)), pts);
  ASSERT_EQ(summary.back(), "points");
  std::vector<std::string> want = summary;
  want.insert(want.end(), point.begin(), point.end());
  keys.resize(std::min(keys.size(), want.size()));
  EXPECT_EQ(joined(keys), joined(want));

  // curve --json: one object a line, its keys as the manual page shows them:
  // each summary, then each comparison of two receivers.
  int comparisons = 0;
  for (const std::string& l : lines(golden("curve.json"))) {
    const bool compared = std::regex_match(
        l, std::regex("\\{\"channel\": \"[a-z]+\", \"comparison\": \\{\"name_a\":\"check\","
                      "\"name_b\":\"decode\",.*\\}\\}"));
    comparisons += compared;
    EXPECT_TRUE(compared ||
                (comparisons == 0 &&
                 std::regex_match(l, std::regex("\\{\"channel\": \"[a-z]+\", \"summary\": "
                                                "\\{.*\\}, \"receiver\": \"(check|decode)\"\\}"))))
        << l;
  }
  EXPECT_EQ(comparisons, 2);
}

// The keys of compare --json at the top level, in order, as the manual page
// names them.
TEST_F(Golden, CompareKeysAreTheManualPages) {
  const std::string compare = plain(section(".SH \"vesk compare\"", ".SH"));
  std::string said = compare.substr(compare.find("The comparison as one JSON object:"));
  said = std::regex_replace(said, std::regex("and overall "), "");
  std::vector<std::string> want = listed(said, "The comparison as one JSON object:");
  const std::string j = golden("compare.json");
  std::vector<std::string> top;
  int depth = 0;
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (j[i] == '{' || j[i] == '[') ++depth;
    if (j[i] == '}' || j[i] == ']') --depth;
    std::smatch m;
    if (depth == 1 && j[i] == '"' && (i == 1 || j[i - 1] == ',' || j[i - 1] == ' ')) {
      const std::string rest = j.substr(i);
      if (std::regex_search(rest, m, std::regex("^\"([a-z_]+)\":"))) top.push_back(m[1]);
    }
  }
  ASSERT_EQ(want.size(), 17u) << joined(want);
  EXPECT_EQ(joined(top), joined(want));
}

// Where the manual page states a column's decimals, every row has them.
TEST_F(Golden, DecimalsAreTheManualPages) {
  ASSERT_NE(plain(manual()).find("with LF line ends, frequency and start to 3 decimals"),
            std::string::npos);
  for (const char* list : {"decode.csv", "sweep-decode.csv"}) {
    const std::vector<std::string> rows = lines(golden(list));
    ASSERT_GT(rows.size(), 1u) << list;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> f = fields(rows[i]);
      ASSERT_GE(f.size(), 3u) << list << " line " << i + 1;
      for (int c : {1, 2})
        EXPECT_TRUE(std::regex_match(f[c], std::regex("-?[0-9]+\\.[0-9]{3}")))
            << list << " line " << i + 1 << ": " << f[c];
    }
  }
}

double number(const std::string& s) {
  return std::stod(s);
}

// The manual page says `phrase` (in plain text, its lines joined).
void says(const std::string& phrase) {
  EXPECT_NE(plain(manual()).find(phrase), std::string::npos) << "vesk.1 does not say: " << phrase;
}

bool matches(const std::string& s, const char* re) {
  return std::regex_match(s, std::regex(re));
}

// The other columns of the decode list, the truth's 2500 Hz level, check's
// CSV: each as the manual page says it is written.
TEST_F(Golden, ColumnsAreWrittenAsTheManualPagesSay) {
  says("the estimated level in vesksim's convention, to 1 decimal,");
  says("the drift found, Hz per minute to 3 decimals,");
  says("the sequential decoder's cycles per decoded bit, a whole number.");
  for (const char* list : {"decode.csv", "sweep-decode.csv"}) {
    const std::vector<std::string> rows = lines(golden(list));
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> f = fields(rows[i]);
      ASSERT_EQ(f.size(), 7u) << list << " line " << i + 1;
      EXPECT_TRUE(matches(f[4], "-?[0-9]+\\.[0-9]")) << list << " line " << i + 1 << ": " << f[4];
      EXPECT_TRUE(matches(f[5], "-?[0-9]+\\.[0-9]{3}"))
          << list << " line " << i + 1 << ": " << f[5];
      EXPECT_TRUE(matches(f[6], "[0-9]+")) << list << " line " << i + 1 << ": " << f[6];
    }
  }

  // snr2500_db: snr_db + 0.8 in double precision, in the shortest form.
  says(
      "The sum is taken in double precision and written, as every number here, in the shortest "
      "form that reads back to it, so it may end in a binary tail: -12 gives -11.2, -34.6 gives "
      "-33.800000000000004.");
  for (const char* truth : {"truth.csv", "sweep-truth.csv"}) {
    const std::vector<std::string> rows = lines(golden(truth));
    ASSERT_GT(rows.size(), 1u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string> f = fields(rows[i]);
      ASSERT_GT(f.size(), 8u);
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, number(f[7]) + 0.8);
      EXPECT_EQ(f[8], std::string(buf, r.ptr)) << truth << " line " << i + 1;
    }
  }

  // check --csv: snr_db as in the truth, measured_snr_db to 2 decimals at most.
  says(
      "snr_db is written as in the truth; measured_snr_db is rounded to 2 decimals and written "
      "in its shortest form");
  std::map<std::string, std::string> levels;  // file and signal -> the truth's snr_db
  for (const std::string& row : lines(golden("truth.csv")))
    if (const auto f = fields(row); f.size() > 7) levels[f[0] + "," + f[1]] = f[7];
  const std::vector<std::string> rows = lines(golden("check.csv"));
  ASSERT_GT(rows.size(), 1u);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = fields(rows[i]);
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[6], levels[f[0] + "," + f[1]]) << "check.csv line " << i + 1;
    EXPECT_TRUE(matches(f[7], "-?[0-9]+(\\.[0-9]?[1-9])?|nan")) << "check.csv line " << i + 1;
  }
}

// corpus.json: its keys in the order the manual page names them, two
// blanks of indent a level.
TEST_F(Golden, CorpusRecordIsWhatTheManualPageSays) {
  const std::string m = plain(section(".SS \"DIR/corpus.json\"", ".SS"));
  const std::string lead = "the keys, in order: ";
  ASSERT_NE(m.find(lead), std::string::npos) << m;
  const std::string list = m.substr(m.find(lead) + lead.size());
  std::vector<std::string> want;
  const std::string named = list.substr(0, list.find(").") + 1);
  const std::regex word("[a-z_]+");
  for (std::sregex_iterator i(named.begin(), named.end(), word), e; i != e; ++i)
    if ((*i)[0] != "and") want.push_back((*i)[0]);
  const std::string j = golden("corpus.json");
  std::vector<std::string> keys;
  const std::regex key("\\n( *)\"([a-z_]+)\": ");
  for (std::sregex_iterator i(j.begin(), j.end(), key), e; i != e; ++i) {
    keys.push_back((*i)[2]);
    const std::size_t indent = (*i)[1].length();
    EXPECT_TRUE(indent == 2 || indent == 4) << (*i)[2] << ": " << indent;
  }
  EXPECT_EQ(joined(keys), joined(want));
  says("indented two spaces a level, reals with a decimal point (-12.0)");
  EXPECT_NE(j.find("\n    \"snr\": -12.0,\n"), std::string::npos);
}

// The tables of score and curve: CSV and JSON numbers, the text tables'
// columns and the 50 % line, compare's JSON without blanks.
TEST_F(Golden, TablesAreWrittenAsTheManualPagesSay) {
  says(
      "snr_db to 3 decimals, rate, low and high to 4 (measured SNR to 2), trailing zeros dropped "
      "(1, 0.6097, -12).");
  const char* upto3 = "-?[0-9]+(\\.[0-9]{0,2}[1-9])?";
  const char* upto4 = "[01](\\.[0-9]{0,3}[1-9])?";
  for (const auto& [csv, first] : {std::pair{"score.csv", 0}, std::pair{"curve.csv", 1}}) {
    const std::vector<std::string> rows = lines(golden(csv));
    ASSERT_GT(rows.size(), 2u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      SCOPED_TRACE(std::string(csv) + " line " + std::to_string(i + 1));
      const std::vector<std::string> f = fields(rows[i]);
      ASSERT_GT(f.size(), static_cast<std::size_t>(first + 6));
      EXPECT_TRUE(f[first] == "all" || matches(f[first], upto3)) << f[first];
      for (int c : {3, 4, 5})
        EXPECT_TRUE(matches(f[first + c], upto4)) << f[first + c];
      if (first == 1 && f[1] != "all" && !f[10].empty()) {
        EXPECT_TRUE(matches(f[10], "-?[0-9]+(\\.[0-9]?[1-9])?")) << f[10];
      }
    }
  }

  says(
      "on one line, a blank after each colon and comma, numbers as in the CSV and threshold_db "
      "to 3 decimals.");
  const std::string j = golden("score.json");
  EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 1);
  EXPECT_FALSE(std::regex_search(j, std::regex("[:,][^ ]"))) << j;
  for (const std::string& l : lines(golden("curve.json"))) {
    // (the comparisons after the summaries are vesk compare's objects)
    if (l.find("\"comparison\": {") != std::string::npos) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, std::regex("\"threshold_db\": ([^,]+),"))) << l;
    EXPECT_TRUE(m[1] == "null" || matches(m[1], upto3)) << l;
    EXPECT_FALSE(std::regex_search(l, std::regex("[:,][^ ]"))) << l;
  }

  says("a table of columns of fixed width, snr_db to 1 decimal, rate, low and high to 3");
  says("then the line 50 % decode rate at X dB (Y dB in 2500 Hz) with both to 2 decimals.");
  const std::regex row(
      " +(-?[0-9]+\\.[0-9]|all) +[0-9]+ +[0-9]+ +([01]\\.[0-9]{3} +){3}"
      "[0-9]+ +[0-9]+ +[0-9]+( +(-?[0-9]+\\.[0-9]{2}|-))?");
  const std::regex fifty(
      "50 % decode rate at -?[0-9]+\\.[0-9]{2} dB \\(-?[0-9]+\\.[0-9]{2} dB in "
      "2500 Hz\\)|50 % decode rate: not crossed within these points");
  for (const char* text : {"check.txt", "score.txt", "curve.txt"}) {
    int rows = 0, crossings = 0;
    bool comparing = false;  // in a comparison's table (vesk compare's, checked below)
    for (const std::string& l : lines(golden(text))) {
      if (l.find("snr_db  signals decoded_a") != std::string::npos) {
        comparing = true;
      } else if (l.find("snr_db  signals") != std::string::npos) {
        comparing = false;
        EXPECT_EQ(l.substr(0, 75),
                  "  snr_db  signals  decoded    rate     low    high   missed   false    dupl")
            << text;
      } else if (!comparing && l.rfind("  ", 0) == 0 && l.find("all") != 0) {
        EXPECT_TRUE(std::regex_match(l, row)) << text << ": " << l;
        ++rows;
      } else if (l.rfind("50 %", 0) == 0) {
        EXPECT_TRUE(std::regex_match(l, fifty)) << text << ": " << l;
        ++crossings;
      }
    }
    EXPECT_GT(rows, 1) << text;
    EXPECT_GT(crossings, 0) << text;
  }

  says("On one line with no blank outside the texts, reals with a decimal point (1.0)");
  const std::string c = golden("compare.json");
  EXPECT_EQ(std::count(c.begin(), c.end(), '\n'), 1);
  EXPECT_FALSE(
      std::regex_search(std::regex_replace(c, std::regex("\"[^\"]*\""), "\"\""), std::regex(" ")))
      << c;
  EXPECT_NE(c.find("\"p_value\":1.0,"), std::string::npos) << c;
}

// "X costs Y dB against Z": Y is X's 50 % point less Z's, so that a positive
// cost means X is worse; each line names what it compares.
TEST_F(Golden, CurveCostsAreTheThresholdsDifference) {
  const std::string text = run(plus({"curve"}, sweep)).out;
  ASSERT_EQ(failed_, "");
  // Each table's 50 % point, by its channel and receiver.
  std::map<std::pair<std::string, std::string>, double> thr;
  std::string channel, receiver;
  for (const std::string& l : lines(text)) {
    std::smatch m;
    if (std::regex_search(l, m, std::regex("^vesk curve: channel ([a-z]+),")))
      channel = m[1];
    else if (l.rfind("ideal receiver at known timing", 0) == 0)
      receiver = "check";
    else if (l.rfind("blind receiver", 0) == 0)
      receiver = "decode";
    else if (std::regex_search(l, m, std::regex("^50 % decode rate at ([-0-9.]+) dB")))
      thr[{channel, receiver}] = number(m[1]);
  }
  ASSERT_EQ(thr.size(), 4u) << text;
  struct cost {
    std::string line;  // the line with the figure as %s
    std::pair<std::string, std::string> subject, against;
  };
  const std::vector<cost> want = {
      {"decode costs %s dB against check on awgn", {"awgn", "decode"}, {"awgn", "check"}},
      {"moderate costs %s dB against awgn with check", {"moderate", "check"}, {"awgn", "check"}},
      {"moderate costs %s dB against awgn with decode", {"moderate", "decode"}, {"awgn", "decode"}},
      {"decode costs %s dB against check on moderate",
       {"moderate", "decode"},
       {"moderate", "check"}},
  };
  std::vector<std::string> got;
  for (const std::string& l : lines(text))
    if (l.find(" costs ") != std::string::npos) got.push_back(l);
  ASSERT_EQ(got.size(), want.size()) << text;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const double d = thr[want[i].subject] - thr[want[i].against];
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.2f", d);
    char line[128];
    std::snprintf(line, sizeof line, want[i].line.c_str(), figure);
    // The thresholds are read at 2 decimals: the figure may be a step off
    // their difference, never of the other sign.
    if (got[i] != line) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(got[i], m, std::regex(" costs ([-0-9.]+) dB")));
      EXPECT_NEAR(number(m[1]), d, 0.0151) << got[i];
      EXPECT_EQ(number(m[1]) > 0, d > 0) << got[i];
    }
  }
  // Fading costs: moderate fading is worse than none for either receiver.
  const std::pair<std::string, std::string> faded{"moderate", "check"}, still{"awgn", "check"};
  EXPECT_GT(thr[faded], thr[still]);
}

// A point at exactly 50 %: the threshold is its level (or the middle of the
// points fitted at exactly 50 %), to the digit, and the 2500 Hz figure is
// 0.8 dB more.
TEST_F(Golden, ThresholdAtExactlyFiftyPercentAndIn2500Hz) {
  // The sweep's corpus: 4 signals at each of -31, -29, -27 and -25 dB.
  run({"make", "--out", "k/awgn", "--minutes", "1", "--files", "1", "--signals", "4", "--seed", "7",
       "--snr", "-31:-25:2", "--channel", "awgn"});
  ASSERT_EQ(failed_, "");
  std::map<std::string, std::vector<std::string>> bylevel;  // decode-list rows
  const std::vector<std::string> truth = lines(readall(*dir_ / "k/awgn/truth.csv"));
  for (std::size_t i = 1; i < truth.size(); ++i) {
    const std::vector<std::string> f = fields(truth[i]);
    bylevel[f[7]].push_back(f[0] + "," + f[3] + "," + f[5] + "," + f[6]);
  }
  ASSERT_EQ(bylevel.size(), 4u);
  struct row {
    std::vector<std::size_t> decoded;  // of the 4 signals at -31, -29, -27, -25
    const char* line;
    const char* json;
  };
  const std::vector<row> rows = {
      {{0, 2, 4, 4}, "50 % decode rate at -29.00 dB (-28.20 dB in 2500 Hz)", "-29"},
      {{0, 2, 2, 4}, "50 % decode rate at -28.00 dB (-27.20 dB in 2500 Hz)", "-28"},
      {{1, 2, 3, 4}, "50 % decode rate at -29.00 dB (-28.20 dB in 2500 Hz)", "-29"},
      {{0, 0, 1, 3}, "50 % decode rate at -26.00 dB (-25.20 dB in 2500 Hz)", "-26"},
      {{3, 4, 4, 4}, "50 % decode rate: not crossed within these points", "null"},
  };
  const char* levels[] = {"-31", "-29", "-27", "-25"};
  for (const row& r : rows) {
    std::string list = "file,message,freq_hz,dt_s\n";
    for (int k = 0; k < 4; ++k)
      for (std::size_t s = 0; s < r.decoded[k]; ++s)
        list += bylevel.at(levels[k]).at(s) + "\n";
    std::ofstream(*dir_ / "half.csv") << list;
    const outcome t = dir_->run({"score", "--truth", "k/awgn/truth.csv", "--decodes", "half.csv"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find(std::string(r.line) + "\n"), std::string::npos) << r.line << "\n" << t.out;
    const outcome j =
        dir_->run({"score", "--truth", "k/awgn/truth.csv", "--decodes", "half.csv", "--json"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find(std::string("\"threshold_db\": ") + r.json + ","), std::string::npos)
        << j.out;
  }
}

}  // namespace
}  // namespace vesk::testing
