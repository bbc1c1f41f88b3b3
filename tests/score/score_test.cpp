#include <gtest/gtest.h>

#include <limits>

#include "../casename.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <tuple>

#include "score/score.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

corpus::truthrow row(std::string file, std::int64_t signal, std::string msgsent, double freq,
                     double dt, double snr) {
  corpus::truthrow r;
  r.file = std::move(file);
  r.signal = signal;
  r.message = r.msgsent = std::move(msgsent);
  r.freq_hz = freq;
  r.dt_s = dt;
  r.snr_db = snr;
  return r;
}

std::vector<score::decode> decodes(const std::string& csv) {
  std::istringstream in(csv);
  return score::readdecodes(in, "decodes.csv");
}

// Two files with signals and one of noise only, and a decode list worked
// through by hand: every kind of outcome and both edges of the tolerances.
class HandMade : public ::testing::Test {
 protected:
  std::vector<corpus::truthrow> truth = {
      row("A.wav", 1, "CQ K1ABC FN42", 1300, 1.0, -20),
      row("A.wav", 2, "CQ K1ABC FN42", 1320, 1.0, -20),
      row("A.wav", 3, "W9XYZ K1ABC -11", 1400, 1.0, -20),
      row("B.wav", 1, "K1ABC W9XYZ EN37", 1250, 0.5, -25),
      row("B.wav", 2, "TNX BOB 73 GL", 1500, 2.0, -24.6),
  };
  std::set<std::string> files = {"A.wav", "B.wav", "C.wav"};
  std::vector<score::decode> list = decodes(
      "file,freq_hz,dt_s,message,snr_db\r\n"
      "A.wav,1309.9,1.0,CQ K1ABC FN42,-20\r\n"  // 2: only A1 (A2 is 10.1 Hz away): a duplicate
      "A.wav,1310.0,1.0,CQ K1ABC FN42,-20\r\n"  // 3: 10 Hz from both: A2, the only hit left
      "A.wav,1301,1.2,CQ K1ABC FN42,-20\r\n"    // 4: nearer A1 than line 2: A1
      "corpus/A.wav,1400,3.0,W9XYZ K1ABC -11,-20\r\n"  // 5: dt 2.0 s off, the edge: A3
      "B.wav,1250,2.51,K1ABC W9XYZ EN37,-25\r\n"       // 6: dt 2.01 s off: false
      "B.wav,1500,2.0,\" TNX BOB 73 GL \",-25\r\n"     // 7: blanks dropped: B2
      "C.wav,1000,1.0,CQ K1ABC FN42,-30\r\n"           // 8: noise-only file: false
      "other/D.wav,1000,1.0,CQ K1ABC FN42,-30\r\n"     // 9: not in the corpus
      "dir/B.wav,1250,0.5,K1ABC W9XYZ EN38,-25\r\n");  // 10: another message: false
};

TEST_F(HandMade, MatchesEveryDecodeAsWorkedOut) {
  const score::matching m = score::match(truth, list, files, {});
  EXPECT_EQ(m.hits, (std::vector<int>{2, 1, 1, 0, 1}));
  EXPECT_EQ(m.falses, (std::vector<std::int64_t>{4, 6, 8}));
  ASSERT_EQ(m.duplicates.size(), 1u);
  EXPECT_EQ(m.duplicates[0], (std::pair<std::int64_t, std::size_t>{0, 0}));
  EXPECT_EQ(m.matchedby, (std::vector<std::int64_t>{2, 1, 3, -1, 5}));
  EXPECT_EQ(m.unknown, (std::vector<std::int64_t>{7}));
}

TEST_F(HandMade, CountsPerPointAsWorkedOut) {
  const score::summary s = score::summarize(truth, list, score::match(truth, list, files, {}), 1);
  EXPECT_EQ(s.signals, 5);
  EXPECT_EQ(s.decoded, 4);
  EXPECT_EQ(s.missed, 1);
  EXPECT_EQ(s.falses, 3);
  EXPECT_EQ(s.duplicates, 1);
  EXPECT_EQ(s.unknownfiles, 1);
  // B's signals at -25 and -24.6 share the point -25, so its false decodes
  // count there; the noise-only file's in the total only.
  ASSERT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.points[0].snr_db, -25);
  EXPECT_EQ(s.points[0].signals, 2);
  EXPECT_EQ(s.points[0].decoded, 1);
  EXPECT_EQ(s.points[0].falses, 2);
  EXPECT_EQ(s.points[1].snr_db, -20);
  EXPECT_EQ(s.points[1].decoded, 3);
  EXPECT_EQ(s.points[1].duplicates, 1);
  ASSERT_TRUE(s.threshold_db);
  EXPECT_EQ(*s.threshold_db, -25);  // exactly 50 % at the first point
  EXPECT_EQ(score::json(s),
            "{\"signals\": 5, \"decoded\": 4, \"missed\": 1, \"false\": 3, \"duplicates\": 1, "
            "\"unknown_files\": 1, \"threshold_db\": -25, \"threshold_fit_db\": null, "
            "\"threshold_low_db\": null, \"threshold_high_db\": null, \"slope_per_db\": null, "
            "\"points\": ["
            "{\"snr_db\": -25, \"signals\": 2, \"decoded\": 1, \"rate\": 0.5, \"low\": 0.0945, "
            "\"high\": 0.9055, \"missed\": 1, \"false\": 2, \"duplicates\": 0}, "
            "{\"snr_db\": -20, \"signals\": 3, \"decoded\": 3, \"rate\": 1, \"low\": 0.4385, "
            "\"high\": 1, \"missed\": 0, \"false\": 0, \"duplicates\": 1}]}\n");
}

TEST_F(HandMade, TighterTolerancesTurnHitsIntoFalseDecodes) {
  const score::matching m = score::match(truth, list, files, {9.95, 1.0});
  // Line 3 is now 10 Hz from both signals of its message; line 5 is 2 s late.
  EXPECT_EQ(m.hits, (std::vector<int>{2, 0, 0, 0, 1}));
  EXPECT_EQ(m.falses, (std::vector<std::int64_t>{1, 3, 4, 6, 8}));
}

TEST_F(HandMade, WithoutFrequencyAndTimeTheMessageDecides) {
  const std::vector<score::decode> bare = decodes(
      "message,file\n"
      "CQ K1ABC FN42,A.wav\n"
      "CQ K1ABC FN42,A.wav\n"
      "CQ K1ABC FN42,A.wav\n"
      "K1ABC W9XYZ EN37,B.wav\n");
  const score::matching m = score::match(truth, bare, files, {});
  EXPECT_EQ(m.hits, (std::vector<int>{2, 1, 0, 1, 0}));
  EXPECT_EQ(m.duplicates.size(), 1u);
  EXPECT_TRUE(m.falses.empty());
}

// Every signal's and every decode's row, each error to the thousandth.
TEST_F(HandMade, EverySignalAndEveryDecodeInARow) {
  const score::matching m = score::match(truth, list, files, {});
  EXPECT_EQ(score::signalscsv(truth, list, m),
            "file,signal,msgsent,snr_db,result,decode_line,df_hz,ddt_s\n"
            "A.wav,1,CQ K1ABC FN42,-20,hit,4,1.000,0.200\n"
            "A.wav,2,CQ K1ABC FN42,-20,hit,3,-10.000,0.000\n"
            "A.wav,3,W9XYZ K1ABC -11,-20,hit,5,0.000,2.000\n"
            "B.wav,1,K1ABC W9XYZ EN37,-25,missed,,,\n"
            "B.wav,2,TNX BOB 73 GL,-24.6,hit,7,0.000,0.000\n");
  EXPECT_EQ(score::decodescsv(truth, list, m),
            "line,file,freq_hz,dt_s,message,result,signal,df_hz,ddt_s\n"
            "2,A.wav,1309.9,1,CQ K1ABC FN42,duplicate,1,9.900,0.000\n"
            "3,A.wav,1310,1,CQ K1ABC FN42,hit,2,-10.000,0.000\n"
            "4,A.wav,1301,1.2,CQ K1ABC FN42,hit,1,1.000,0.200\n"
            "5,corpus/A.wav,1400,3,W9XYZ K1ABC -11,hit,3,0.000,2.000\n"
            "6,B.wav,1250,2.51,K1ABC W9XYZ EN37,false,,,\n"
            "7,B.wav,1500,2,TNX BOB 73 GL,hit,2,0.000,0.000\n"
            "8,C.wav,1000,1,CQ K1ABC FN42,false,,,\n"
            "9,other/D.wav,1000,1,CQ K1ABC FN42,unknown_file,,,\n"
            "10,dir/B.wav,1250,0.5,K1ABC W9XYZ EN38,false,,,\n");
  // Without the columns, the errors are empty.
  const std::vector<score::decode> bare = decodes("file,message\nA.wav,CQ K1ABC FN42\n");
  const score::matching b = score::match(truth, bare, files, {});
  EXPECT_EQ(score::decodescsv(truth, bare, b),
            "line,file,freq_hz,dt_s,message,result,signal,df_hz,ddt_s\n"
            "2,A.wav,,,CQ K1ABC FN42,hit,1,,\n");
}

// A stand-in receiver with known faults, over three files of twelve signals
// of one message 12 Hz apart. By the signal's place i in its file, i % 6:
// 0 dropped; 1 decoded 4 Hz and 0.5 s off (8 Hz from the next signal too);
// 2 decoded twice, 1 Hz either side; 3 decoded 11 Hz off, 1 Hz from the next
// signal and beyond its own; 4 decoded where it is; 5 decoded with another
// message. Each file also gets an invented decode, and there is one in a
// file of noise and one in a file not in the corpus. In any order of the
// decodes, every count is as worked out.
TEST(StandIn, DropsShiftsDuplicatesAndInventionsCountedExactly) {
  const char* names[] = {"A.wav", "B.wav", "C.wav"};
  const double levels[] = {-20, -24, -28};
  std::vector<corpus::truthrow> truth;
  std::vector<score::decode> list;
  auto add = [&](const char* file, double f, double dt, const char* message) {
    list.push_back({file, f, dt, message, static_cast<std::int64_t>(list.size() + 2)});
  };
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 12; ++i) {
      const double f = 1000 + 12.0 * i;
      truth.push_back(row(names[k], i + 1, "CQ K1ABC FN42", f, 1.0, levels[k]));
      switch (i % 6) {
        case 1:
          add(names[k], f + 4, 1.5, "CQ K1ABC FN42");
          break;
        case 2:
          add(names[k], f + 1, 1.0, "CQ K1ABC FN42");
          add(names[k], f - 1, 1.0, "CQ K1ABC FN42");
          break;
        case 3:
          add(names[k], f + 11, 1.0, "CQ K1ABC FN42");
          break;
        case 4:
          add(names[k], f, 1.0, "CQ K1ABC FN42");
          break;
        case 5:
          add(names[k], f, 1.0, "CQ K1ABC FN43");
          break;
        default:
          break;
      }
    }
    add(names[k], 1500, 1.0, "CQ NOBODY");
  }
  add("N.wav", 1400, 1.0, "CQ K1ABC FN42");
  add("Z.wav", 1400, 1.0, "CQ K1ABC FN42");
  const std::set<std::string> files = {"A.wav", "B.wav", "C.wav", "N.wav"};
  std::mt19937 r(11);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(::testing::Message() << "seed 11, shuffle " << round);
    const score::summary s = score::summarize(truth, list, score::match(truth, list, files, {}), 1);
    EXPECT_EQ(s.signals, 36);
    EXPECT_EQ(s.decoded, 18);     // 1, 2 and 4
    EXPECT_EQ(s.missed, 18);      // 0, 3 and 5
    EXPECT_EQ(s.duplicates, 12);  // 2's second decode, and 3's on 4
    EXPECT_EQ(s.falses, 10);      // 5's, the invented ones, the noise file's
    EXPECT_EQ(s.unknownfiles, 1);
    ASSERT_EQ(s.points.size(), 3u);
    for (const score::pointrow& p : s.points) {
      EXPECT_EQ(p.signals, 12) << p.snr_db;
      EXPECT_EQ(p.decoded, 6) << p.snr_db;
      EXPECT_EQ(p.duplicates, 4) << p.snr_db;
      EXPECT_EQ(p.falses, 3) << p.snr_db;
    }
    std::shuffle(list.begin(), list.end(), r);
  }
}

// The fit is to the signals at their own levels: four signals in one point
// of 1 dB, a miss above a decode among them, give a curve the point alone
// could not.
TEST(Tally, TheFitIsOverTheSignalsNotThePoints) {
  score::tally t(1);
  t.signal(-25.4, false);
  t.signal(-25.2, true);
  t.signal(-24.8, false);
  t.signal(-24.6, true);
  const score::summary s = t.finish();
  ASSERT_EQ(s.points.size(), 1u);
  const std::vector<stats::point> signals = {
      {-25.4, 1, 0}, {-25.2, 1, 1}, {-24.8, 1, 0}, {-24.6, 1, 1}};
  const std::optional<stats::logistic> want = stats::fitlogistic(signals);
  ASSERT_TRUE(want);
  ASSERT_TRUE(s.fit);
  EXPECT_EQ(s.fit->threshold_db, want->threshold_db);
  EXPECT_EQ(s.fit->low_db, want->low_db);
  EXPECT_EQ(s.fit->high_db, want->high_db);
  EXPECT_EQ(s.fit->slope_per_db, want->slope_per_db);
  // Two signals at one level are one point of two.
  score::tally u(1);
  for (const auto& [x, hit] : {std::pair{-26.0, false},
                               {-26.0, true},
                               {-25.0, false},
                               {-25.0, true},
                               {-25.0, true},
                               {-24.0, true}})
    u.signal(x, hit);
  const std::vector<stats::point> pooled = {{-26, 2, 1}, {-25, 3, 2}, {-24, 1, 1}};
  EXPECT_EQ(u.finish().fit->threshold_db, stats::fitlogistic(pooled)->threshold_db);
}

// The fitted point in the table and the JSON, at their decimals.
TEST(Tally, TheFitInTheTableAndTheJson) {
  score::tally t(1);
  for (const auto& [x, n, k] :
       {std::tuple{-28.0, 10, 1}, {-27.0, 10, 4}, {-26.0, 10, 7}, {-25.0, 10, 9}})
    for (int i = 0; i < n; ++i)
      t.signal(x, i < k);
  const score::summary s = t.finish();
  ASSERT_TRUE(s.fit);
  char line[200];
  std::snprintf(line, sizeof line,
                "fitted 50 %% point %.2f dB, 95 %% interval %.2f to %.2f dB, slope %.3f per dB\n",
                s.fit->threshold_db, s.fit->low_db, s.fit->high_db, s.fit->slope_per_db);
  const std::string table = score::table(s, false);
  EXPECT_EQ(table.substr(table.rfind('\n', table.size() - 2) + 1), line);
  char fields[300];
  std::snprintf(fields, sizeof fields,
                "\"threshold_fit_db\": %.3f, \"threshold_low_db\": %.3f, "
                "\"threshold_high_db\": %.3f, \"slope_per_db\": %.4f,",
                s.fit->threshold_db, s.fit->low_db, s.fit->high_db, s.fit->slope_per_db);
  EXPECT_NE(score::json(s).find(fields), std::string::npos) << score::json(s) << "\n" << fields;
  EXPECT_LT(s.fit->low_db, s.fit->threshold_db);
  EXPECT_GT(s.fit->high_db, s.fit->threshold_db);
}

struct badcase {
  const char* name;
  const char* csv;
  const char* says;
};

class BadDecodes : public ::testing::TestWithParam<badcase> {};

TEST_P(BadDecodes, NameTheLine) {
  const badcase& c = GetParam();
  try {
    decodes(c.csv);
    FAIL() << "accepted";
  } catch (const score::badinput& e) {
    EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).rfind("decodes.csv: ", 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDecodes,
    ::testing::Values(badcase{"Empty", "", "empty, no header line"},
                      badcase{"NoMessageColumn", "file,freq_hz\nA.wav,1300\n",
                              "line 1: the header names no column \"message\""},
                      badcase{"TwiceTheSameColumn", "file,message,file\n",
                              "line 1: column \"file\" appears twice"},
                      badcase{"FieldsMissing", "file,freq_hz,message\nA.wav,1300,CQ\nA.wav,CQ\n",
                              "line 3: 2 fields"},
                      badcase{"FieldsBeyond", "file,message\nA.wav,CQ,x\n", "line 2: 3 fields"},
                      badcase{"FrequencyNotANumber", "file,freq_hz,message\nA.wav,13oo,CQ\n",
                              "line 2: freq_hz \"13oo\" is not a number"},
                      badcase{"TimeEmpty", "file,dt_s,message\nA.wav,,CQ\n",
                              "line 2: dt_s \"\" is not a number"},
                      badcase{"NoFile", "file,message\n,CQ\n", "line 2: the file field is empty"},
                      badcase{"QuoteNotClosed", "file,message\nA.wav,\"CQ\n",
                              "line 2: a quoted field is not closed"},
                      badcase{"FrequencyNaN", "file,freq_hz,message\nA.wav,nan,CQ\n",
                              "line 2: freq_hz \"nan\" is not a finite number"},
                      badcase{"FrequencyInfinite", "file,freq_hz,message\nA.wav,-inf,CQ\n",
                              "line 2: freq_hz \"-inf\" is not a finite number"},
                      badcase{"TimeInfinite", "file,dt_s,message\nA.wav,inf,CQ\n",
                              "line 2: dt_s \"inf\" is not a finite number"},
                      badcase{"MarkNotAtTheStart", "file,\xEF\xBB\xBFmessage\nA.wav,CQ\n",
                              "line 1: the header names no column \"message\""}),
    [](const auto& tested) { return std::string(tested.param.name); });

// As spreadsheets write lists: a byte-order mark and names in capitals.
TEST(ReadDecodes, HeaderNamesInAnyCaseAfterAByteOrderMark) {
  const auto d = decodes(
      "\xEF\xBB\xBF"
      "File,Freq_Hz,DT_S,MESSAGE\r\n"
      "A.wav,1300.5,1.25,CQ K1ABC FN42\r\n");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].file, "A.wav");
  EXPECT_EQ(d[0].freq_hz, 1300.5);
  EXPECT_EQ(d[0].dt_s, 1.25);
  EXPECT_EQ(d[0].message, "CQ K1ABC FN42");
  try {
    decodes("file,message,FILE\n");
    FAIL() << "accepted";
  } catch (const score::badinput& e) {
    EXPECT_NE(std::string(e.what()).find("column \"file\" appears twice"), std::string::npos);
  }
}

TEST(Tally, MeasuredLevelsAverageWithinTheirPoint) {
  score::tally t(2);
  t.signal(-20.9, true, -21.0);
  t.signal(-20.4, false, -19.0);
  t.signal(-18.9, true, std::nullopt);
  t.signal(-17.01, true, -17.5);  // -17 itself opens the bin -16
  const score::summary s = t.finish();
  ASSERT_EQ(s.points.size(), 2u);  // bins -20 (-21 .. -19) and -18 (-19 .. -17)
  EXPECT_EQ(s.points[0].snr_db, -20);
  EXPECT_EQ(s.points[0].signals, 2);
  EXPECT_EQ(s.points[0].measured, 2);
  EXPECT_DOUBLE_EQ(s.points[0].measured_db, -20.0);
  EXPECT_EQ(s.points[1].snr_db, -18);
  EXPECT_EQ(s.points[1].signals, 2);
  EXPECT_EQ(s.points[1].measured, 1);
  const std::string csv = score::tablecsv(s, true);
  EXPECT_EQ(csv,
            "snr_db,signals,decoded,rate,low,high,missed,false,duplicates,measured_snr_db\n"
            "-20,2,1,0.5,0.0945,0.9055,1,0,0,-20\n"
            "-18,2,2,1,0.3424,1,0,0,0,-17.5\n"
            "all,4,3,0.75,0.3006,0.9544,1,0,0,\n");
}

// A level that could not be measured (check's nan: no power beyond the
// noise, or inf) counts as a signal but not in the point's mean.
TEST(Tally, AnUnmeasuredLevelIsLeftOutOfTheMean) {
  for (const double none :
       {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    score::tally t(1);
    t.signal(-20, true, -21.0);
    t.signal(-20, true, none);
    t.signal(-20, false, -19.0);
    const score::summary s = t.finish();
    ASSERT_EQ(s.points.size(), 1u);
    EXPECT_EQ(s.points[0].signals, 3);
    EXPECT_EQ(s.points[0].measured, 2);
    EXPECT_DOUBLE_EQ(s.points[0].measured_db, -20.0);
  }
}

}  // namespace
}  // namespace vesk::testing
