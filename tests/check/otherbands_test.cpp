// The bands the ideal receiver leaves out of the noise estimate for the
// interferers a corpus lists.
#include <gtest/gtest.h>

#include "../runprogram.h"
#include "check/check.h"

namespace vesk::testing {
namespace {

// A band reaches half the width to either side of the listed frequency, and its times and drift
// are carried over as listed.
TEST(OtherBands, AreEachInterferersWidthOverItsTime) {
  workdir w;
  // No interferers.csv: nothing left out.
  EXPECT_TRUE(check::otherbands(w.dir().string()).empty());
  // This write must follow the check above, which needs the directory without the file. The last
  // row ends in a carriage return, which must not spoil its final field.
  w.write("interferers.csv",
          "file,kind,freq_hz,width_hz,drift_hz_per_min,start_s,end_s,level_db\n"
          "a.wav,carrier,1467.48,0.00,0.685,0.00000,54.00000,4.78\n"
          "a.wav,fsk,2000.00,300.00,0.000,12.50000,20.25000,-3.00\n"
          "a.wav,psk,900.00,200.00,0.000,54.00000,54.00000,1.00\n"
          "b.wav,keyed,1300.25,0.00,-0.500,0.00000,54.00000,0.00\r\n");
  const auto bands = check::otherbands(w.dir().string());
  ASSERT_EQ(bands.size(), 2u);
  // The psk burst lasts no time and occupies nothing.
  const std::vector<spectrum::band>& a = bands.at("a.wav");
  ASSERT_EQ(a.size(), 2u);
  // A carrier has width 0, so both edges equal its frequency exactly and plain equality holds.
  EXPECT_EQ(a[0].lo, 1467.48);
  EXPECT_EQ(a[0].hi, 1467.48);
  EXPECT_EQ(a[0].from, 0);
  EXPECT_EQ(a[0].to, 54);
  EXPECT_EQ(a[0].drift, 0.685);
  // 2000 - 300 / 2 = 1850, and the upper edge is 2000 + 150 = 2150.
  EXPECT_EQ(a[1].lo, 1850);
  EXPECT_EQ(a[1].hi, 2150);
  EXPECT_EQ(a[1].from, 12.5);
  EXPECT_EQ(a[1].to, 20.25);
  EXPECT_EQ(a[1].drift, 0);
  const std::vector<spectrum::band>& b = bands.at("b.wav");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].lo, 1300.25);
  EXPECT_EQ(b[0].drift, -0.5);
}

TEST(OtherBands, RefuseAFileThatIsNotAnInterferersList) {
  const std::string header = "file,kind,freq_hz,width_hz,drift_hz_per_min,start_s,end_s,level_db\n";
  struct bad {
    std::string text, error;
  };
  for (const bad& c :
       std::vector<bad>{{"file,signal\n", "line 1 is \"file,signal\""},
                        {header + "a.wav,carrier,1400,0,0,0,54\n", "line 2: 7 fields, 8 wanted"},
                        {header + "a.wav,carrier,1400,0,0,0,54,1\na.wav,carrier,x,0,0,0,54,1\n",
                         "line 3: column freq_hz \"x\": not a finite number"},
                        {header + "a.wav,carrier,1400,0,0,0,inf,1\n",
                         "line 2: column end_s \"inf\": not a finite number"}}) {
    SCOPED_TRACE(c.text);
    // A new directory for each case keeps one case's file from reaching the next.
    workdir w;
    w.write("interferers.csv", c.text);
    try {
      check::otherbands(w.dir().string());
      ADD_FAILURE() << "not refused";
    } catch (const corpus::badtruth& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(w.path("interferers.csv") + ": " + c.error), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace vesk::testing
