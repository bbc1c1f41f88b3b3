// User text in a gnuplot script: taken by gnuplot exactly as it is, never
// run; cut and flattened for one-line places.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plot/gnuplot.h"
#include "plot/plot.h"
#include "plottest.h"

namespace vesk::testing {
namespace {

// Texts that gnuplot or a shell would take as commands, quotes that could
// end a string, escapes and line breaks; each tries to make a file.
const std::string hostile[] = {
    "a `touch backquote` b",
    "$(touch dollar) ${HOME} $HOME",
    "system(\"touch sys\") system('touch sys2') `system \"touch sys3\"`",
    "it's \"quoted\" ''twice'' \"",
    "back\\slash \\n \\\\ \\` and a trailing \\",
    "two\nlines\n`touch afterbreak`",
    "@M and @M@ and '@M' and `touch macroquote`'",
    "# no comment ; set output 'hijack' ; print 'x'",
    "\xc3\xa9t\xc3\xa9 \xe2\x80\xa6 utf-8 \xe2\x86\x92",
    "tab\there\rcarriage",
    std::string("nul\0byte", 8),
    "",
    "'",
    "\n",
    "';`touch quoteend`;'",
};

// The text as gnuplot shows it: a NUL or a carriage return is a blank.
std::string shown(std::string t) {
  for (char& c : t)
    if (c == '\0' || c == '\r') c = ' ';
  return t;
}

TEST(Quoted, GnuplotTakesEveryTextExactlyAsItIs) {
  SKIP_WITHOUT_GNUPLOT();
  workdir w;
  for (const std::string& t : hostile) {
    SCOPED_TRACE(t);
    // A macro defined, so that a substituted @M would show.
    const ran r = rungnuplotscript(w, "M = 'MACRO'\nset print '-'\nprint " + plot::quoted(t) +
                                          "\nset title " + plot::quoted(t) +
                                          " noenhanced\nprint GPVAL_ERRNO\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown(t) + "\n0\n") << r.err;
    EXPECT_TRUE(w.names().empty()) << "gnuplot made a file";
  }
}

TEST(Oneline, WritesControlCharactersAsEscapes) {
  EXPECT_EQ(plot::oneline("CQ K1ABC FN42"), "CQ K1ABC FN42");
  EXPECT_EQ(plot::oneline("a\nb\tc\x7f" + std::string(1, '\0') + "\xc3\xa9"),
            "a\\x0Ab\\x09c\\x7F\\x00\xc3\xa9");
  // A byte of no UTF-8 character is written as an escape too, so that what
  // is drawn is what is counted; whole characters of every length stay.
  const std::vector<std::pair<std::string, std::string>> bytes = {
      {"\xe9K", "\\xE9K"},                           // Latin-1
      {"\x80x", "\\x80x"},                           // a lone continuation
      {"\xc0\xaf", "\\xC0\\xAF"},                    // an overlong '/'
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      {"\xe2\x82", "\\xE2\\x82"},                    // cut short
      {"\xe2\x82\xac\xf0\x9f\x93\xbb\xf4\x8f\xbf\xbf\xdf\xbf",
       "\xe2\x82\xac\xf0\x9f\x93\xbb\xf4\x8f\xbf\xbf\xdf\xbf"},
  };
  for (const auto& [in, out] : bytes)
    EXPECT_EQ(plot::oneline(in), out);
}

TEST(Shortened, CutsTheMiddleAtWholeCharacters) {
  struct row {
    std::string text;
    std::size_t most;
    std::string expected;
  };
  const row rows[] = {
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghij", 9, "abcd\u2026ghij"},
      {"abcdefghij", 6, "abc\u2026ij"},
      {"abcdefghij", 1, "\u2026"},
      {"abcdefghij", 0, ""},
      // Characters of two and three bytes are counted as one and never split.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 4, "\xc3\xa9\xc3\xa9\u2026\xc3\xa9"},
      {"\xe2\x86\x92x\xe2\x86\x92y\xe2\x86\x92", 3, "\xe2\x86\x92\u2026\xe2\x86\x92"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(plot::shortened(r.text, r.most), r.expected) << r.text << " to " << r.most;
    EXPECT_LE(plot::textlength(plot::shortened(r.text, r.most)), r.most);
  }
  EXPECT_EQ(plot::textlength("\xc3\xa9t\xc3\xa9 \xe2\x80\xa6"), 5u);
}

}  // namespace
}  // namespace vesk::testing
