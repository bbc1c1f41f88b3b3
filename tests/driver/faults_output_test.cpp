// A listing that cannot be written, through the program as a user runs it:
// the run fails at once, before any sample file is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../casename.h"

#include "faults.h"

namespace vesk::testing::faults {
namespace {

using vesk::testing::PrintTo;

struct badoutput {
  const char* name;
  void (*inchild)();
};

class ListingOutput : public ::testing::TestWithParam<badoutput> {};

// A listing that cannot be written fails the run at once, at its header,
// before any sample file is made for nobody to know of.
TEST_P(ListingOutput, ThatCannotBeWrittenFailsTheRun) {
  scratch s;
  const outcome o = s.run({"", "200", "2", "1", "-10", "3"}, {{"VESKSIM_MSGS", examplelist()}},
                          {GetParam().inchild, {}});
  EXPECT_EQ(o.status, 1);
  expectoneline(o, {"listing", "standard output"});
  EXPECT_TRUE(samplefiles(s).empty());
  expectcompletefiles(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingOutput,
                         ::testing::ValuesIn(std::vector<badoutput>{
                             {"DeviceFull",
                              [] {
                                const int fd = open("/dev/full", O_WRONLY);
                                if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
                              }},
                             {"Closed", [] { close(1); }},
                             {"ClosedWithInput",
                              [] {
                                close(0);
                                close(1);
                              }},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::testing::faults
