/*
 * Parses vesksim listings given as text and compares the rows with known values, then turns a
 * parsed row into an expected signal. The reader tests go through one helper that wraps the text
 * in a stream, and they cover good columns, file numbers that overflow their field, and refusals
 * that name the line. The last two tests cover the next stage, where a file number becomes a wav
 * name and a row becomes a signal with its name, start, drift and tones.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "check/check.h"
#include "samples/names.h"

namespace vesk::testing {
namespace {

// The name given here is what readlisting puts in front of its errors, so the expected texts below
// start with listing.txt.
std::vector<check::listingrow> read(const std::string& text) {
  std::istringstream in(text);
  return check::readlisting(in, "listing.txt");
}

const std::string header =
    "File  N    freq      S/N  Message\n"
    "---------------------------------------------------\n";

// The last row ends in a carriage return and padding blanks, and both must be gone from the
// message. The lower-case row must keep its case.
TEST(Listing, ReadsTheColumnsAndSkipsTheCheckLines) {
  const auto rows = read(header +
                         "  1   1  1300.000  -28.0  CQ K1ABC FN42         \n"
                         "  1   2  1310.526  -28.0  cq k1abc fn42         \n"
                         " Decode error: cq k1abc fn42          CQ K1ABC FN42         \n"
                         " Invalid character in callsign ! 33\n"
                         "  2   1  1300.000  -28.0  TNX BOB 73 GL         \r\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].file, 1);
  EXPECT_EQ(rows[1].signal, 2);
  EXPECT_DOUBLE_EQ(rows[1].freq_hz, 1310.526);
  EXPECT_DOUBLE_EQ(rows[1].snr_db, -28.0);
  EXPECT_EQ(rows[1].msgsent, "cq k1abc fn42");
  EXPECT_EQ(rows[2].file, 2);
  EXPECT_EQ(rows[2].msgsent, "TNX BOB 73 GL");
  EXPECT_EQ(rows[2].line, 7);
}

// From file 1000 on the file field is asterisks: the signal number starting
// again tells the next file.
TEST(Listing, FileNumbersOfAsterisksFollowOnFromTheLineBefore) {
  const auto rows = read(header +
                         "999   1  1395.000  -20.0  CQ K1ABC FN42         \n"
                         "999   2  1405.000  -20.0  CQ K1ABC FN42         \n"
                         "***   1  1395.000  -20.0  CQ K1ABC FN42         \n"
                         "***   2  1405.000  -20.0  CQ K1ABC FN42         \n"
                         "***   1  1395.000  -20.0  CQ K1ABC FN42         \n");
  ASSERT_EQ(rows.size(), 5u);
  // The signal number falls from 2 back to 1 after file 999, so this row opens file 1000. The next
  // row rises to signal 2 and stays in it.
  EXPECT_EQ(rows[2].file, 1000);
  EXPECT_EQ(rows[3].file, 1000);
  EXPECT_EQ(rows[4].file, 1001);
}

TEST(Listing, RefusesWhatIsNotAListingNamingTheLine) {
  // The fields are fixed in width: 3 characters for the file, 4 for the signal, 10 for the
  // frequency and 7 for the SNR. The quoted fields in the errors therefore keep their leading
  // blanks.
  const std::pair<std::string, std::string> bad[] = {
      {"", "listing.txt: empty"},
      {"file,signal\n", "listing.txt: line 1: not a vesksim listing"},
      {header + "  1   1  1300.000  -28.0  CQ\n", "listing.txt: line 3: 28 characters"},
      {header + "  1   1  13OO.000  -28.0  CQ K1ABC FN42         \n",
       "listing.txt: line 3: frequency \"  13OO.000\" unreadable"},
      {header + "***   1  1300.000  -28.0  CQ K1ABC FN42         \n",
       "listing.txt: line 3: file number of asterisks on the first line"},
      {header + "  1****  1300.000  -28.0  CQ K1ABC FN42         \n",
       "listing.txt: line 3: signal number \"****\" unreadable"},
      {header + "  1   1       nan  -28.0  CQ K1ABC FN42         \n",
       "listing.txt: line 3: frequency \"       nan\" is not a finite number"},
      {header + "  1   1  1300.000   -inf  CQ K1ABC FN42         \n",
       "listing.txt: line 3: SNR \"   -inf\" is not a finite number"},
      {header + "  1   1  1300.000    nan  CQ K1ABC FN42         \n",
       "listing.txt: line 3: SNR \"    nan\" is not a finite number"},
      // Two runs one after the other, and a signal listed twice.
      {header + "  2   1  1300.000  -28.0  CQ K1ABC FN42         \n" +
           "  1   1  1300.000  -28.0  CQ K1ABC FN42         \n",
       "listing.txt: line 4: file 1 signal 1 comes after file 2 signal 1, out of the order of "
       "one run"},
      {header + "  1   2  1300.000  -28.0  CQ K1ABC FN42         \n" +
           "  1   2  1300.000  -28.0  CQ K1ABC FN42         \n",
       "listing.txt: line 4: file 1 signal 2 comes after file 1 signal 2"},
  };
  for (const auto& [text, says] : bad) {
    try {
      read(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const check::badinput& e) {
      // A match at position 0 makes this a prefix test, so an expected text may stop before the
      // end of the message.
      EXPECT_EQ(std::string(e.what()).rfind(says, 0), 0u) << e.what();
    }
  }
}

// The second argument works as minutes per file: file 31 at 2 minutes starts after 30 x 2 = 60
// minutes, giving 0100. File 6001 at 1 minute starts at hour 100, which no longer fits two digits
// and turns into asterisks.
TEST(Listing, FileNamesAsVesksimNamesThem) {
  EXPECT_EQ(samples::vesksimname(1, 2), "000000_0000.wav");
  EXPECT_EQ(samples::vesksimname(31, 2), "000000_0100.wav");
  EXPECT_EQ(samples::vesksimname(61, 1), "000000_0100.wav");
  EXPECT_EQ(samples::vesksimname(751, 2), "000000_2500.wav");  // past a day, still hours
  EXPECT_EQ(samples::vesksimname(6001, 1), "000000_**00.wav");
}

TEST(Listing, SignalsStartOneSecondInWithTheirMessagesTones) {
  check::listingrow r;
  r.file = 31;
  r.signal = 2;
  r.freq_hz = 1310.5;
  r.snr_db = -21;
  r.msgsent = "K1ABC W9XYZ EN37";
  // The 2 sets the minutes per file, so file 31 must come out under the 0100 name. The listing has
  // no columns for start time or drift, which is why those are checked as the constants 1 and 0.
  const auto s = check::fromlisting(std::vector<check::listingrow>{r}, 2);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].file, "000000_0100.wav");
  EXPECT_EQ(s[0].dt_s, 1.0);
  EXPECT_EQ(s[0].drift_hz_per_min, 0.0);
  msgtext sent;
  coding::tones t{};
  int text = 0;
  // The expected tones come straight from the encoder for the same text, so the test holds no tone
  // list of its own.
  coding::genvesk(msgtext("K1ABC W9XYZ EN37"), 0, sent, t, text);
  EXPECT_EQ(s[0].tones, t);
}

}  // namespace
}  // namespace vesk::testing
