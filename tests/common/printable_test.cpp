#include "common/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

// What a terminal is given for text from outside: controls and bytes that
// are not well-formed UTF-8 as \xHH, the rest as it is; at each edge of a
// UTF-8 range, the first character in and the last one out.
TEST(Printable, ControlsAndMalformedBytesAreWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain name-1.wav", "plain name-1.wav"},
      {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},      // retitles the window, BEL
      {"\x1b[2J\x1b[31mred", "\\x1B[2J\\x1B[31mred"},  // clears, recolours
      {"ok\rfake", "ok\\x0Dfake"},                     // CR writes over the line
      {"a\nb\tc", "a\\x0Ab\\x09c"},                    // line break and tab
      {std::string("nul\0!", 5), "nul\\x00!"},         //
      {"\x1f\x20\x7e\x7f", "\\x1F ~\\x7F"},            // around the printable ASCII
      {"\\x1B stays", "\\x1B stays"},                  // a backslash is not a control
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb"},
      {"\xc2\x9bK", "\\xC2\\x9BK"},                                  // C1 CSI, as UTF-8
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xC2\\x80\\xC2\\x9F\xc2\xa0"},  // C1's edges; U+00A0 is not
      {"\x9bK", "\\x9BK"},                                           // C1 CSI as one byte
      {"\xff\xfe", "\\xFF\\xFE"},                                    //
      {"\xc0\xaf\xc1\xbf", "\\xC0\\xAF\\xC1\\xBF"},                  // overlong two-byte forms
      {"\xe0\x9f\xbf\xe0\xa0\x80", "\\xE0\\x9F\\xBF\xe0\xa0\x80"},   // overlong; U+0800
      {"\xed\x9f\xbf\xed\xa0\x80", "\xed\x9f\xbf\\xED\\xA0\\x80"},   // U+D7FF; a surrogate
      {"\xf0\x8f\xbf\xbf\xf0\x90\x80\x80", "\\xF0\\x8F\\xBF\\xBF\xf0\x90\x80\x80"},  // U+10000
      {"\xf4\x8f\xbf\xbf\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf\\xF4\\x90\\x80\\x80"},  // U+10FFFF
      {"\xf5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},  // past U+10FFFF
      {"cut \xe2\x82", "cut \\xE2\\x82"},            // a sequence cut at the end
      {"\xe2\x28\xa1", "\\xE2(\\xA1"},               // a sequence broken in the middle
      {"\xc3", "\\xC3"},                             //
      {"", ""},
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(printable(in), want) << printable(in);
}

TEST(Printable, KeepsOnlyTheCharactersAsked) {
  EXPECT_EQ(printable("a\nb\tc\rd\x1b", "\n\t"), "a\nb\tc\\x0Dd\\x1B");
  EXPECT_EQ(printable("a\nb\tc", "\t"), "a\\x0Ab\tc");
  // What it writes out it leaves as it is when given again.
  const std::string once = printable("\x1b[1m\xff\xc2\x9b\r");
  EXPECT_EQ(printable(once), once);
}

}  // namespace
}  // namespace vesk
