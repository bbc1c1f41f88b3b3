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
  for (std::size_t i = 0; i < periods.size(); ++i)
    names += (i == 0                    ? ""
              : i + 1 == periods.size() ? " or "
                                        : ", ") +
             std::to_string(periods[i].minutes);
  EXPECT_EQ(periodnames, names);
}

}  // namespace
}  // namespace vesk::coding
