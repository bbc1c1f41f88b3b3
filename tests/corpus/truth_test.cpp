// The corpus's file names and its truth file: names against vesksim's, the
// truth's lines read back to the values written, and malformed truths named
// by line and column.
#include <gtest/gtest.h>

#include <sstream>

#include "../casename.h"
#include "corpus/truth.h"
#include "samples/names.h"

namespace vesk::corpus {
namespace {

using vesk::testing::PrintTo;

// A file's number from 1, the period in minutes and the name that belongs to them.
struct namecase {
  const char* name;
  std::int64_t k;
  int minutes;
  const char* file;
};

class FileName : public ::testing::TestWithParam<namecase> {};

// Checks both directions, so the name and the number must be each other's inverse for the same
// period.
TEST_P(FileName, IsTheStartAsDayHourAndMinute) {
  const namecase& c = GetParam();
  EXPECT_EQ(samples::corpusname(c.k, c.minutes), c.file);
  EXPECT_EQ(samples::corpusnumber(c.file, c.minutes), c.k);
}

// The start is (k - 1) x minutes. File 3001 of 2 minutes starts at minute 6000, which is 4 days
// (5760 minutes) and 4 hours: 000004_0400. LastDay is the last minute that six digits of days can
// name.
INSTANTIATE_TEST_SUITE_P(Cases, FileName,
                         ::testing::ValuesIn(std::vector<namecase>{
                             {"First", 1, 2, "000000_0000.wav"},
                             {"SecondOf1Minute", 2, 1, "000000_0001.wav"},
                             {"OneHourOf2Minutes", 31, 2, "000000_0100.wav"},
                             {"LastOfDay0", 720, 2, "000000_2358.wav"},
                             {"Day1", 721, 2, "000001_0000.wav"},
                             {"Past100Hours", 3001, 2, "000004_0400.wav"},
                             {"ThirtyMinutes", 49, 30, "000001_0000.wav"},
                             {"LastDay", 1440000000, 1, "999999_2359.wav"},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(FileName, IsVesksimsForTheFirstDay) {
  // Compares each file that starts within the first 1440 minutes, for every period: 1440 files of
  // 1 minute, but 48 of 30.
  for (int m : {1, 2, 5, 10, 30})
    for (std::int64_t k = 1; (k - 1) * m < 1440; ++k)
      ASSERT_EQ(samples::corpusname(k, m), samples::vesksimname(k, m))
          << "file " << k << ", " << m << " min";
}

TEST(FileName, OtherNamesAreNoFileOfTheCorpus) {
  EXPECT_FALSE(samples::corpusnumber("000000_0001.wav", 2));  // not a 2-minute start
  // Hour 24 and minute 60 must not carry over: read as plain sums they would be files 1441 and 61,
  // which already have the names 000001_0000.wav and 000000_0100.wav.
  EXPECT_FALSE(samples::corpusnumber("000000_2400.wav", 1));
  EXPECT_FALSE(samples::corpusnumber("000000_0060.wav", 1));
  EXPECT_FALSE(samples::corpusnumber("000000_0000.WAV", 1));
  EXPECT_FALSE(samples::corpusnumber("00000a_0000.wav", 1));
  EXPECT_FALSE(samples::corpusnumber("truth.csv", 1));
}

// A row made to strain the writing and reading: commas, quotes and outer spaces in the message,
// and numbers that need all their digits.
truthrow sample() {
  truthrow r;
  r.file = "000000_0002.wav";
  r.signal = 3;
  r.message = " HI, \"BOB\" 73 ";
  r.msgsent = "HI  BOB  73";
  r.text = 1;
  r.freq_hz = 1234.5678901234567;
  r.dt_s = -0.25;
  r.snr_db = -23.1;
  r.snr2500_db = -22.3;
  // Differs from -24 only in the last digits a double holds, so a writer that rounds to fewer
  // would lose it.
  r.realised_snr_db = -24.000000000000004;
  r.drift_hz_per_min = 1.0 / 3;
  r.channel = "moderate";
  r.doppler_hz = 0.5;
  r.delay_ms = 1;
  r.first_sample = 1;
  r.last_sample = 1305060;
  // Runs through all the tones 0 to 8. The last symbol, 84, gets 84 % 9 = 3, so the line ends in
  // 0123, which tests below search for and replace.
  for (int j = 0; j < coding::nframe; ++j)
    r.tones[j] = j % 9;
  return r;
}

TEST(Truth, LinesReadBackToTheValuesWritten) {
  const truthrow r = sample();
  // Two rows, of which the second is compared: it is right only if the reader also found the first
  // one's end.
  const std::string text = truthheader() + truthline(r) + truthline(r);
  // A field with a comma or a quote is put in quotes and its own quotes are doubled, while msgsent
  // has neither and stays bare.
  EXPECT_EQ(truthline(r).substr(0, 39), "000000_0002.wav,3,\" HI, \"\"BOB\"\" 73 \",HI");
  // LF line ends, as Unix tools expect.
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "23\n");
  std::istringstream in(text);
  const std::vector<truthrow> rows = readtruth(in, "t.csv");
  ASSERT_EQ(rows.size(), 2u);
  const truthrow& b = rows[1];
  EXPECT_EQ(b.file, r.file);
  EXPECT_EQ(b.signal, r.signal);
  EXPECT_EQ(b.message, r.message);
  EXPECT_EQ(b.msgsent, r.msgsent);
  EXPECT_EQ(b.text, r.text);
  // The doubles are compared for equality, not nearness: the text must hold enough digits to read
  // back to the very same value.
  EXPECT_EQ(b.freq_hz, r.freq_hz);
  EXPECT_EQ(b.dt_s, r.dt_s);
  EXPECT_EQ(b.snr_db, r.snr_db);
  EXPECT_EQ(b.snr2500_db, r.snr2500_db);
  EXPECT_EQ(b.realised_snr_db, r.realised_snr_db);
  EXPECT_EQ(b.drift_hz_per_min, r.drift_hz_per_min);
  EXPECT_EQ(b.channel, r.channel);
  EXPECT_EQ(b.doppler_hz, r.doppler_hz);
  EXPECT_EQ(b.delay_ms, r.delay_ms);
  EXPECT_EQ(b.first_sample, r.first_sample);
  EXPECT_EQ(b.last_sample, r.last_sample);
  EXPECT_EQ(b.tones, r.tones);
}

// A truth with CRLF line ends (written by an earlier version, or by a
// spreadsheet) reads as the same rows.
TEST(Truth, CrlfLineEndsReadAsLf) {
  truthrow r = sample();
  r.message = "A,\r\nB";  // a line break inside a quoted field stays as it is
  const std::string lf = truthheader() + truthline(r) + truthline(sample());
  std::string crlf;
  // Turns each bare LF into CRLF but leaves the message's own CRLF alone, which would otherwise
  // become CR CR LF.
  for (std::size_t i = 0; i < lf.size(); ++i)
    crlf += lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r') ? std::string("\r\n")
                                                           : std::string(1, lf[i]);
  std::istringstream a(lf), b(crlf);
  const std::vector<truthrow> x = readtruth(a, "lf.csv"), y = readtruth(b, "crlf.csv");
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(y.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(y[i].file, x[i].file);
    EXPECT_EQ(y[i].message, x[i].message);
    EXPECT_EQ(y[i].last_sample, x[i].last_sample);
    // The tones are the last column, where a CR left over from the line end would show up.
    EXPECT_EQ(y[i].tones, x[i].tones);
  }
  EXPECT_EQ(x[0].message, "A,\r\nB");
}

TEST(Truth, HeaderListsTheColumnsInOrder) {
  // ShortRow below expects the count of these columns, 17, so a new column changes both.
  EXPECT_EQ(truthheader(),
            "file,signal,message,msgsent,text,freq_hz,dt_s,snr_db,snr2500_db,realised_snr_db,"
            "drift_hz_per_min,channel,doppler_hz,delay_ms,first_sample,last_sample,tones\n");
}

// The text is a std::string as most cases are put together from the header and altered lines.
struct badcase {
  const char* name;
  std::string text;
  const char* says;
};

class BadTruth : public ::testing::TestWithParam<badcase> {};

TEST_P(BadTruth, IsRefusedNamingTheLine) {
  const badcase& c = GetParam();
  std::istringstream in(c.text);
  try {
    readtruth(in, "t.csv");
    FAIL() << "read without complaint";
  } catch (const badtruth& e) {
    EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
  }
}

std::string line() {
  return truthline(sample());
}

// Replaces the first occurrence only, and from must occur in s: otherwise find gives npos and
// replace throws. In line(), ",3," first matches the signal's column.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  return s.replace(s.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTruth,
    ::testing::ValuesIn(std::vector<badcase>{
        {"Empty", "", "t.csv: empty"},
        {"NotATruth", "a,b\n", "t.csv: line 1: column 1 is \"a\""},
        {"ShortRow", truthheader() + "x,1\n", "t.csv: line 2: 2 fields, 17 wanted"},
        {"BadNumber", truthheader() + line() + replaced(line(), ",-0.25,", ",-0.25s,"),
         "t.csv: line 3: column dt_s \"-0.25s\": not a number"},
        {"BadSignal", truthheader() + replaced(line(), ",3,", ",3.5,"),
         "line 2: column signal \"3.5\": not a whole number"},
        {"ShortTones", truthheader() + replaced(line(), "0123\n", "012\n"), "column tones"},
        {"ToneNine", truthheader() + replaced(line(), "0123\n", "0129\n"), "outside 0..8"},
        {"OpenQuote", truthheader() + "\"x,1\n", "line 2: a quoted field is not closed"},
    }),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::corpus
