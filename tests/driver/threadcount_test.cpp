// VESKSIM_THREADS: a plain whole number 1 to 1024, blanks around it allowed;
// anything else is a bad value, named in one error line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "../casename.h"
#include "driver/driver.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

// Sets VESKSIM_THREADS for the test's lifetime and restores it afterwards.
class threadsetting {
 public:
  explicit threadsetting(const std::string& value) {
    const char* old = std::getenv("VESKSIM_THREADS");
    // Copied into a string before setenv runs, because changing the variable may invalidate the
    // pointer getenv returned.
    if (old != nullptr) old_ = old;
    setenv("VESKSIM_THREADS", value.c_str(), 1);
  }
  // Runs on every way out of the test body, early return and exception included, so no case sees
  // the value of the one before.
  ~threadsetting() {
    if (old_)
      setenv("VESKSIM_THREADS", old_->c_str(), 1);
    else
      unsetenv("VESKSIM_THREADS");
  }
  // A copy would restore the variable a second time, possibly while another setting is still meant
  // to hold.
  threadsetting(const threadsetting&) = delete;
  threadsetting& operator=(const threadsetting&) = delete;

 private:
  // Empty if the variable was not set at all, which differs from being set to an empty string: the
  // destructor then removes it.
  std::optional<std::string> old_;
};

struct threadvalue {
  const char* name;
  std::string value;
  int threads;  // 0: refused
};

class ThreadSetting : public ::testing::TestWithParam<threadvalue> {};

TEST_P(ThreadSetting, IsAPlainWholeNumberFromOneTo1024) {
  const threadvalue& c = GetParam();
  // Has to stand before the calls of threadcount below, which are to see this value.
  threadsetting set(c.value);
  if (c.threads > 0) {
    EXPECT_EQ(threadcount(), c.threads);
    return;
  }
  try {
    const int n = threadcount();
    // Reached only if a bad value was accepted; without it the test would pass when nothing is
    // thrown.
    ADD_FAILURE() << "accepted as " << n;
  } catch (const failure& e) {
    EXPECT_EQ(e.status(), exit_badvalue);
    // The value is rendered by the driver's own quoted, so this pins the wording around it and not
    // the quoting itself.
    EXPECT_EQ(std::string(e.what()), "vesksim: VESKSIM_THREADS: cannot use " +
                                         driver::quoted(c.value) +
                                         " as a number of threads (a whole number, 1 to 1024)");
  }
}

// The long values guard against narrowing and overflow: 4294967297 is 2^32 + 1 and would pass as 1
// if cut to 32 bits, and twenty nines exceed 64 bits. Twenty digits that are nearly all zeros are
// still fine, as the value counts and not the length. A tab is not accepted as a blank.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadSetting,
                         ::testing::ValuesIn(std::vector<threadvalue>{
                             {"One", "1", 1},
                             {"Most", "1024", 1024},
                             {"BlanksAround", "  4  ", 4},
                             {"LeadingZeros", "0007", 7},
                             {"ManyLeadingZeros", "00000000000000000002", 2},
                             {"Zero", "0", 0},
                             {"OneTooMany", "1025", 0},
                             {"BeyondThirtyTwoBits", "4294967297", 0},
                             {"ManyDigits", "99999999999999999999", 0},
                             {"FollowedByAWord", "2 threads", 0},
                             {"FollowedByAComma", "3,9", 0},
                             {"FollowedByASlash", "4/x", 0},
                             {"Sign", "+4", 0},
                             {"Negative", "-4", 0},
                             {"Point", "4.0", 0},
                             {"Exponent", "1e2", 0},
                             {"Tab", "4\t", 0},
                             {"BlanksOnly", "   ", 0},
                             {"Word", "all", 0},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace vesk::driver
