// Sample files under their temporary names when the run is ended by a signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include "../casename.h"

#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "progrun.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

struct pendingcase {
  const char* name;
  bool commitfirst;
  bool commitsecond;
  std::vector<std::string> left;
};

class SignalWhileWriting : public ::testing::TestWithParam<pendingcase> {};

// One file is written while the next is made: a signal must remove every
// temporary file, whichever of them is still pending.
TEST_P(SignalWhileWriting, RemovesEveryTemporaryFile) {
  const pendingcase& c = GetParam();
  vesk::testing::scratch s;
  EXPECT_EXIT(
      {
        if (chdir(s.dir().c_str()) != 0) std::_Exit(1);
        installsignalhandlers();
        const std::vector<std::int16_t> iwave(100);
        auto first = std::make_unique<samplefile>("000000_0000.wav");
        auto second = std::make_unique<samplefile>("000000_0001.wav");
        if (c.commitfirst) first->commit(iwave);
        if (c.commitsecond) second->commit(iwave);
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(s.files(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalWhileWriting,
                         ::testing::ValuesIn(std::vector<pendingcase>{
                             {"BothPending", false, false, {}},
                             {"FirstCommitted", true, false, {"000000_0000.wav"}},
                             {"SecondCommitted", false, true, {"000000_0001.wav"}},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::driver
