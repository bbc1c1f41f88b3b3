// The argument reader's error lines: one line whatever the argument holds.
#include <gtest/gtest.h>

#include "../casename.h"

#include <string>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

struct quotecase {
  const char* name;
  int position;  // 1..6
  std::string value;
  std::string line;
};

class ErrorLine : public ::testing::TestWithParam<quotecase> {};

TEST_P(ErrorLine, ShowsControlCharactersEscaped) {
  const quotecase& c = GetParam();
  std::vector<std::string> args = {"CQ K1ABC FN42", "200", "20", "2", "-28", "1"};
  args[c.position - 1] = c.value;
  std::vector<const char*> argv = {"vesksim"};
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  try {
    readargs(argv);
    FAIL() << "no failure";
  } catch (const failure& e) {
    EXPECT_EQ(e.status(), exit_badvalue);
    EXPECT_EQ(std::string(e.what()), c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLine,
    ::testing::ValuesIn(std::vector<quotecase>{
        {"LineFeed", 3, "1\n0", "vesksim: nsigs: cannot read \"1\\n0\" as a whole number (32-bit)"},
        {"CarriageReturnAndTab", 2, "2\r\t", "vesksim: fspan: cannot read \"2\\r\\t\" as a number"},
        {"OtherControls", 5, std::string("\x01\x1f\x7f", 3),
         "vesksim: SNR: cannot read \"\\x01\\x1f\\x7f\" as a number"},
        {"PureToneMessage", 1, "sin\n",
         "vesksim: pure-tone message \"sin\\n\": no frequency after \"sin\""},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::driver
