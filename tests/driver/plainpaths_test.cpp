/*
 * Checks that plainpaths() follows the current VESKSIM_PLAIN at each call: unset, empty and "0"
 * give false, "1" gives true, and the other texts tried throw a one-line failure with
 * exit_badvalue.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

TEST(PlainPaths, AreAskedForByOneAndRefusedForAnythingButZeroOrEmpty) {
  unsetenv("VESKSIM_PLAIN");
  EXPECT_FALSE(plainpaths());
  for (const char* off : {"", "0"}) {
    setenv("VESKSIM_PLAIN", off, 1);
    EXPECT_FALSE(plainpaths()) << '"' << off << '"';
  }
  setenv("VESKSIM_PLAIN", "1", 1);
  EXPECT_TRUE(plainpaths());
  for (const char* bad : {"2", "yes", " 1", "1\n", "01"}) {
    setenv("VESKSIM_PLAIN", bad, 1);
    try {
      plainpaths();
      ADD_FAILURE() << "accepted \"" << bad << '"';
    } catch (const failure& f) {
      EXPECT_EQ(f.status(), exit_badvalue);
      EXPECT_EQ(std::string(f.what()).find('\n'), std::string::npos) << "one line";
    }
  }
  // The environment is shared by the whole process, so nothing is left set.
  unsetenv("VESKSIM_PLAIN");
}

}  // namespace
}  // namespace vesk::driver
