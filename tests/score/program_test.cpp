// vesk score and the readers of its inputs run as a user runs them: inputs
// that are not numbers, of another corpus, or from standard input.
#include <gtest/gtest.h>

#include "../casename.h"
#include "../runprogram.h"

#include <cstdio>
#include <filesystem>

#include "corpus/truth.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;
namespace fs = std::filesystem;
// Both programs' paths come from macros that the build has to define; without them the file does
// not compile.
const std::string vesk = VESK_PROGRAM;
const std::string vesksim = VESKSIM_PROGRAM;

// Field `column` of line `line` (from 1) of a CSV text replaced by `value`.
std::string withfield(const std::string& csv, int line, int column, const std::string& value) {
  std::size_t at = 0;
  for (int l = 1; l < line; ++l)
    at = csv.find('\n', at) + 1;
  // Columns count from 0, so column 7 is the field after the seventh comma. Commas inside quoted
  // fields are counted like any other, so no field before the wanted one may hold one.
  for (int c = 0; c < column; ++c)
    at = csv.find(',', at) + 1;
  // Stopping at \r or \n as well as at a comma lets the last field of a line be replaced with its
  // line ending kept. One of the three must follow the field, since substr throws when end is
  // npos.
  const std::size_t end = csv.find_first_of(",\r\n", at);
  return csv.substr(0, at) + value + csv.substr(end);
}

class Inputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    w = new workdir;
    // The digit is both the end of the directory's name and the length of the period: c1 holds
    // 1-minute files and c2 2-minute files, made with otherwise equal options.
    for (const char* m : {"1", "2"}) {
      const ran r = w->run(vesk, {"make", "--out", std::string("c") + m, "--minutes", m, "--files",
                                  "2", "--signals", "2", "--snr", "-15", "--seed", "5"});
      // A failed assertion returns from the setup at once, because the steps below read what this
      // run wrote.
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // Signals cut at both ends of the period, with a delayed second path.
    const ran cut =
        w->run(vesk, {"make", "--out", "cut", "--minutes", "1", "--files", "2", "--signals", "4",
                      "--snr", "-15", "--dt", "-50:54", "--channel", "moderate", "--seed", "3"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    // The decode list is made from c1's own truth, each signal decoded at its own frequency and
    // time to the six decimals of std::to_string. It therefore belongs to c1, and tests that
    // expect a refusal can put the cause in another input.
    std::string d = "file,freq_hz,dt_s,message\n";
    for (const corpus::truthrow& r : corpus::readtruth(w->path("c1/truth.csv")))
      d += r.file + "," + std::to_string(r.freq_hz) + "," + std::to_string(r.dt_s) + "," +
           corpus::csvfield(r.msgsent) + "\n";
    w->write("decodes.csv", d);
  }
  static void TearDownTestSuite() { delete w; }
  // Static because googletest makes a new Inputs object for each test and calls the suite's setup
  // and teardown without one. The suite owns the directory from the new in the setup to the delete
  // in the teardown.
  static workdir* w;
};
workdir* Inputs::w = nullptr;

TEST_F(Inputs, BinWidthsFromAThousandthToAHundredDecibels) {
  for (const char* bin : {"0.001", "100"}) {
    const ran r = w->run(
        vesk, {"score", "--truth", "c1/truth.csv", "--decodes", "decodes.csv", "--bin", bin});
    EXPECT_EQ(r.status, 0) << bin << ": " << r.err;
  }
  // The first two lie just outside the ends that the loop above accepts. The message must repeat
  // the value as it was typed, so 1e300 may not come back as a long row of digits.
  for (const char* bin : {"0.0009", "100.001", "1e300", "0", "-1"}) {
    const ran r = w->run(
        vesk, {"score", "--truth", "c1/truth.csv", "--decodes", "decodes.csv", "--bin", bin});
    // In these tests status 2 goes with options that are refused, and status 1 with input files
    // whose contents are refused.
    EXPECT_EQ(r.status, 2) << bin;
    EXPECT_NE(r.err.find(std::string("--bin ") + bin + ": must be 0.001 to 100 dB"),
              std::string::npos)
        << r.err;
  }
  const ran c = w->run(vesk, {"check", "c1", "--bin", "1e300"});
  EXPECT_EQ(c.status, 2) << c.err;
  EXPECT_NE(c.err.find("--bin 1e300: must be 0.001 to 100 dB"), std::string::npos) << c.err;
}

// A value that is no number at all in a truth: the table would collapse into
// one point.
TEST_F(Inputs, ATruthWithANumberThatIsNotFiniteIsRefused) {
  // Each case starts again from this unchanged text, so there is one bad field per run and the
  // error can only be about that one.
  const std::string truth = readall(*w / "c1/truth.csv");
  struct bad {
    int column;
    const char* value;
    const char* name;
  };
  const bad cases[] = {{7, "nan", "snr_db"},          {5, "inf", "freq_hz"},
                       {6, "-inf", "dt_s"},           {10, "nan", "drift_hz_per_min"},
                       {9, "inf", "realised_snr_db"}, {8, "nan", "snr2500_db"}};
  // This directory gets a truth and no sample files. Score accepts that, as the last run of this
  // test shows, so the refusals come from the values alone.
  fs::create_directories(*w / "nan");
  for (const bad& b : cases) {
    w->write("nan/truth.csv", withfield(truth, 3, b.column, b.value));
    const ran r = w->run(vesk, {"score", "--truth", "nan/truth.csv", "--decodes", "decodes.csv"});
    EXPECT_EQ(r.status, 1) << b.name;
    EXPECT_NE(r.err.find(std::string("nan/truth.csv: line 3: column ") + b.name + " \"" + b.value +
                         "\": not a finite number"),
              std::string::npos)
        << r.err;
  }
  // A signal of which nothing is left in the file has no realised level.
  w->write("nan/truth.csv", withfield(truth, 3, 9, "-inf"));
  // The loop above has inf refused in this same column, so the sign decides: minus infinity is a
  // level here and plus infinity is not.
  EXPECT_EQ(w->run(vesk, {"score", "--truth", "nan/truth.csv", "--decodes", "decodes.csv"}).status,
            0);
}

TEST_F(Inputs, ADecodeListFromStandardInput) {
  const ran file =
      w->run(vesk, {"score", "--truth", "c1/truth.csv", "--decodes", "decodes.csv", "--json"});
  ASSERT_EQ(file.status, 0) << file.err;
  const std::string in = w->path("decodes.csv");
  const ran piped =
      runin(w->dir(), vesk, {"score", "--truth", "c1/truth.csv", "--decodes", "-", "--json"}, [&] {
        // freopen puts the list in place of standard input before the program reads it. If the
        // file cannot be opened, _exit ends the process at once with a status that the check for 0
        // below reports.
        if (!std::freopen(in.c_str(), "r", stdin)) _exit(127);
      });
  EXPECT_EQ(piped.status, 0) << piped.err;
  // The whole JSON must be the same, byte for byte, whether the list is named or piped.
  EXPECT_EQ(piped.out, file.out);
  w->write("bad.csv", "file,freq_hz,message\nA.wav,nan,CQ\n");
  const std::string bad = w->path("bad.csv");
  const ran named =
      runin(w->dir(), vesk, {"score", "--truth", "c1/truth.csv", "--decodes", "-"}, [&] {
        if (!std::freopen(bad.c_str(), "r", stdin)) _exit(127);
      });
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("standard input: line 2: freq_hz \"nan\" is not a finite number"),
            std::string::npos)
      << named.err;
  const std::vector<std::string> stdins[] = {{"score", "--truth", "-", "--decodes", "decodes.csv"},
                                             {"score", "--truth", "c1/truth.csv", "--decodes",
                                              "decodes.csv", "--png", "p.png", "--reference", "-"}};
  for (const std::vector<std::string>& args : stdins) {
    // args[2] is the value after --truth. It is "-" in the first list only; in the second the dash
    // belongs to --reference.
    const std::string option = args[2] == "-" ? "--truth" : "--reference";
    const ran r = w->run(vesk, args);
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_NE(r.err.find(option + " -: must name the file"), std::string::npos) << r.err;
  }
}

// Every truth vesk make writes is of its period, its signals cut or not.
TEST_F(Inputs, ATruthOfSignalsCutAtTheEndsIsOfItsPeriod) {
  const std::vector<corpus::truthrow> rows = corpus::readtruth(w->path("cut/truth.csv"));
  ASSERT_EQ(corpus::truthperiod(rows, "cut/truth.csv"), 1);
  int cut = 0;
  // Adds one for a signal that touches either end, so a signal cut at both counts once.
  for (const corpus::truthrow& r : rows)
    cut += r.first_sample == 1 || r.last_sample == 648000;
  // Makes sure that the seed and the --dt range really gave cut signals; without them the period
  // check above would show nothing about cutting.
  EXPECT_GE(cut, 4);
  // A list with a header and no decodes is valid input: every signal is then missed, and score
  // still ends with 0.
  w->write("none.csv", "file,message\n");
  const ran r = w->run(vesk, {"score", "--truth", "cut/truth.csv", "--decodes", "none.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Inputs of another corpus: what can be checked is.
TEST_F(Inputs, ATruthOrListOfAnotherCorpusIsRefused) {
  // A truth of 1-minute periods beside 2-minute files of the same names.
  fs::create_directories(*w / "mixed");
  for (const char* f : {"000000_0000.wav", "000000_0001.wav", "000000_0002.wav"})
    if (fs::exists(*w / "c2" / f)) fs::copy_file(*w / "c2" / f, *w / "mixed" / f);
  // c2 has no file of this name, its second period being 000000_0002.wav, so a 2-minute file takes
  // the name that c1 uses. copy_file throws if the target exists, so the loop above must not have
  // made it.
  fs::copy_file(*w / "c2/000000_0002.wav", *w / "mixed/000000_0001.wav");
  fs::copy_file(*w / "c1/truth.csv", *w / "mixed/truth.csv");
  struct row {
    std::vector<std::string> args;
    std::string says;
  };
  w->write("elsewhere.csv", "file,message\nX.wav,CQ K1ABC FN42\nY.wav,CQ K1ABC FN42\n");
  fs::create_directories(*w / "lone");
  // Only one of c1's two sample files goes beside this truth. Some files present and one missing
  // is refused, while a truth with none beside it is accepted.
  fs::copy_file(*w / "c1/truth.csv", *w / "lone/truth.csv");
  fs::copy_file(*w / "c1/000000_0001.wav", *w / "lone/000000_0001.wav");
  std::string shifted = readall(*w / "c1/truth.csv");
  shifted = withfield(shifted, 2, 14, "12");
  fs::create_directories(*w / "shifted");
  w->write("shifted/truth.csv", shifted);
  const row rows[] = {
      {{"score", "--truth", "mixed/truth.csv", "--decodes", "decodes.csv"},
       "mixed/truth.csv: its signals are of 1-minute periods, but mixed/000000_0000.wav is a "
       "2-minute period: a truth of another corpus"},
      {{"check", "mixed"},
       "mixed/truth.csv: its signals are of 1-minute periods, but mixed/000000_0000.wav is a "
       "2-minute period: a truth of another corpus"},
      {{"waterfall", "c2/000000_0000.wav", "--truth", "c1/truth.csv", "--png", "w.png"},
       "c1/truth.csv: its signals are of 1-minute periods, but c2/000000_0000.wav is a 2-minute "
       "period: a truth of another corpus"},
      {{"score", "--truth", "lone/truth.csv", "--decodes", "decodes.csv"},
       "lone/truth.csv: line 2: 000000_0000.wav is not among the sample files beside the truth"},
      {{"score", "--truth", "shifted/truth.csv", "--decodes", "decodes.csv"},
       "shifted/truth.csv: line 2: first_sample 12 and last_sample"},
      {{"score", "--truth", "c1/truth.csv", "--decodes", "elsewhere.csv"},
       "elsewhere.csv: none of its 2 decodes is of a file of the corpus of c1/truth.csv (line 2 "
       "names X.wav): a decode list of another corpus"},
  };
  for (const row& r : rows) {
    const ran got = w->run(vesk, r.args);
    EXPECT_EQ(got.status, 1) << r.args[0] << " " << r.args[1];
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
  }
  // The refused waterfall run must stop before it creates its picture.
  EXPECT_FALSE(fs::exists(*w / "w.png"));
}

TEST_F(Inputs, AListingThatDoesNotNameTheFileIsRefused) {
  fs::create_directories(*w / "sim");
  const workdir& d = *w;
  // vesksim runs inside sim so that its sample files land there, and its standard output is the
  // listing. The callback sets VESKSIM_MSGS, replacing any value already in the environment;
  // VESKSIM_SOURCE_DIR must be a string literal to join with the path after it.
  const ran sim = runin(d / "sim", vesksim, {"CQ K1ABC FN42", "200", "3", "2", "-15", "1"},
                        [] { setenv("VESKSIM_MSGS", VESKSIM_SOURCE_DIR "/examples/msgs.txt", 1); });
  ASSERT_EQ(sim.status, 0) << sim.err;
  w->write("sim/listing.txt", sim.out);
  // The copy has the same samples as the file accepted below, so only its name, which the listing
  // lacks, can be the reason for the refusal.
  fs::copy_file(*w / "sim/000000_0000.wav", *w / "sim/000000_0002.wav");
  const ran ok = w->run(vesk, {"waterfall", "sim/000000_0000.wav", "--listing", "sim/listing.txt",
                               "--png", "sim/ok.png"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  const ran r = w->run(vesk, {"waterfall", "sim/000000_0002.wav", "--listing", "sim/listing.txt",
                              "--png", "sim/no.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("sim/listing.txt: lists no signal of 000000_0002.wav (as vesksim names "
                       "the files of 2-minute periods): a listing of another run"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(*w / "sim/no.png"));
}

// A vesksim run scored against its listing, the period from the sample
// files beside it or, with none, from the decodes' file names; every
// signal's and decode's row written.
TEST_F(Inputs, ADecodeListAgainstAVesksimListing) {
  fs::create_directories(*w / "run1");
  fs::create_directories(*w / "alone");
  const ran sim = runin(*w / "run1", vesksim, {"CQ K1ABC FN42", "200", "3", "1", "-15", "2"},
                        [] { setenv("VESKSIM_MSGS", VESKSIM_SOURCE_DIR "/examples/msgs.txt", 1); });
  ASSERT_EQ(sim.status, 0) << sim.err;
  w->write("run1/listing.txt", sim.out);
  w->write("alone/listing.txt", sim.out);
  w->write("run1.csv",
           "file,freq_hz,dt_s,message\n"
           "000000_0000.wav,1300,1.0,CQ K1ABC FN42\n"
           "000000_0001.wav,1400.25,1.1,CQ K1ABC FN42\n"
           "000000_0000.wav,1301,1.0,CQ K1ABC FN42\n"
           "000000_0001.wav,1450,1.0,CQ K1ABC FN42\n");
  for (const char* listing : {"run1/listing.txt", "alone/listing.txt"}) {
    SCOPED_TRACE(listing);
    const ran r = w->run(vesk, {"score", "--listing", listing, "--decodes", "run1.csv", "--json",
                                "--signals", "signals.csv", "--decodes-out", "out.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the counts at the start are compared; the fields after them are left open.
    EXPECT_TRUE(
        r.out.starts_with("{\"signals\": 6, \"decoded\": 2, \"missed\": 4, "
                          "\"false\": 1, \"duplicates\": 1, \"unknown_files\": 0,"))
        << r.out;
    EXPECT_EQ(readall(*w / "signals.csv"),
              "file,signal,msgsent,snr_db,result,decode_line,df_hz,ddt_s\n"
              "000000_0000.wav,1,CQ K1ABC FN42,-15,hit,2,0.000,0.000\n"
              "000000_0000.wav,2,CQ K1ABC FN42,-15,missed,,,\n"
              "000000_0000.wav,3,CQ K1ABC FN42,-15,missed,,,\n"
              "000000_0001.wav,1,CQ K1ABC FN42,-15,missed,,,\n"
              "000000_0001.wav,2,CQ K1ABC FN42,-15,hit,3,0.250,0.100\n"
              "000000_0001.wav,3,CQ K1ABC FN42,-15,missed,,,\n");
    EXPECT_EQ(readall(*w / "out.csv"),
              "line,file,freq_hz,dt_s,message,result,signal,df_hz,ddt_s\n"
              "2,000000_0000.wav,1300,1,CQ K1ABC FN42,hit,1,0.000,0.000\n"
              "3,000000_0001.wav,1400.25,1.1,CQ K1ABC FN42,hit,2,0.250,0.100\n"
              "4,000000_0000.wav,1301,1,CQ K1ABC FN42,duplicate,1,1.000,0.000\n"
              "5,000000_0001.wav,1450,1,CQ K1ABC FN42,false,,,\n");
  }
  // Named for 2-minute periods, the second file is 000000_0002.wav.
  w->write("run2.csv", "file,message\n000000_0002.wav,CQ K1ABC FN42\n");
  // Uses the listing with no sample files beside it, because those in run1 would settle the period
  // as 1 minute and the name in the decode list would not decide it.
  const ran two = w->run(vesk, {"score", "--listing", "alone/listing.txt", "--decodes", "run2.csv",
                                "--signals", "two.csv"});
  ASSERT_EQ(two.status, 0) << two.err;
  // The list has no frequency or time column, so the message alone makes the hit and both error
  // fields stay empty.
  EXPECT_NE(readall(*w / "two.csv").find("000000_0002.wav,1,CQ K1ABC FN42,-15,hit,2,,\n"),
            std::string::npos);
  // One of --truth and --listing, and an output that is an input, refused.
  const std::vector<std::string> bad[] = {
      {"score", "--decodes", "run1.csv"},
      {"score", "--truth", "c1/truth.csv", "--listing", "alone/listing.txt", "--decodes",
       "run1.csv"},
      {"score", "--listing", "alone/listing.txt", "--decodes", "run1.csv", "--signals",
       "alone/listing.txt"},
      {"score", "--listing", "alone/listing.txt", "--decodes", "run1.csv", "--signals", "s.csv",
       "--decodes-out", "s.csv"}};
  // In order: neither source of signals, both of them, an output that would overwrite the listing,
  // and two outputs to one file.
  for (const std::vector<std::string>& args : bad) {
    const ran r = w->run(vesk, args);
    EXPECT_EQ(r.status, 2) << r.err;
  }
  // The refusal has to come before any output is opened, or the listing would already be emptied
  // and s.csv created.
  EXPECT_EQ(readall(*w / "alone/listing.txt"), sim.out);
  EXPECT_FALSE(fs::exists(*w / "s.csv"));
}

}  // namespace
}  // namespace vesk::testing
