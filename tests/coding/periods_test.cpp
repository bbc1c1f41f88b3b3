/*
 * Checks the table of period lengths and the helpers built on it: finding a period from a file's
 * sample count, the list of names used in messages, and the wait until the next period starts. The
 * first two loop over the table itself, so they follow it when an entry is added.
 */
#include "coding/periods.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk::coding {
namespace {

TEST(Periods, AFileLengthNamesItsPeriodAndNoOther) {
  for (const period& p : periods) {
    EXPECT_EQ(periodforsamples(samplesperfile(p.minutes)), p.minutes);
    EXPECT_EQ(periodforsamples(samplesperfile(p.minutes) - 1), std::nullopt) << p.minutes;
    EXPECT_EQ(periodforsamples(samplesperfile(p.minutes) + 1), std::nullopt) << p.minutes;
  }
  EXPECT_EQ(periodforsamples(samplesperfile(3)), std::nullopt);
  EXPECT_EQ(periodforsamples(0), std::nullopt);
}

TEST(Periods, TheirNamesInMessagesAreTheTable) {
  std::string names;
  // The last name is joined with "or" and the others with commas, so 1, 2 and 5 would read "1, 2
  // or 5".
  for (std::size_t i = 0; i < periods.size(); ++i)
    names += (i == 0                    ? ""
              : i + 1 == periods.size() ? " or "
                                        : ", ") +
             std::to_string(periods[i].minutes);
  EXPECT_EQ(periodnames, names);
}

// The clock's periods start at the multiples of their length since 00:00:
// the first at or after a time, at it when it is one.
TEST(Periods, TheClocksFirstPeriodStartAtOrAfterATime) {
  struct row {
    std::int64_t clock_s;
    int minutes;
    std::int64_t seconds;
  };
  const auto at = [](int h, int m, int s) { return std::int64_t{3600} * h + 60 * m + s; };
  // 07:31:17 is 27077 s; the next multiple of 300 s is 27300, so a five-minute period is 223 s
  // away. One second before midnight the wait runs to 24:00.
  for (const row& r : {row{at(7, 31, 17), 2, 43}, row{at(7, 31, 17), 1, 43},
                       row{at(7, 32, 0), 2, 0}, row{at(7, 31, 0), 2, 60}, row{at(7, 31, 59), 1, 1},
                       row{at(7, 31, 17), 5, 223}, row{at(7, 50, 0), 30, 600},
                       row{at(23, 59, 59), 30, 1}, row{0, 10, 0}, row{at(0, 0, 1), 10, 599}})
    EXPECT_EQ(toboundary(r.clock_s, r.minutes), r.seconds) << r.clock_s << " " << r.minutes;
}

}  // namespace
}  // namespace vesk::coding
