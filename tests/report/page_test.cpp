// The page: hostile text stays text, drawings are made fit to stand beside
// one another, and nothing in the page leads out of it.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "report/report.h"

namespace vesk::testing {
namespace {

// Text that would end an element, open a script or an attribute, or break
// a line, were it not escaped.
const std::string hostile =
    "</script><script>alert(1)</script> & \"quoted\" 'single' <b onmouseover=x>\x01";

TEST(Escape, WritesEveryMarkupCharacterAsAReference) {
  const struct {
    std::string text, want;
  } cases[] = {
      {"<", "&lt;"},
      {">", "&gt;"},
      {"&", "&amp;"},
      {"\"", "&quot;"},
      {"'", "&#39;"},
      {"&lt;", "&amp;lt;"},
      {"</script>", "&lt;/script&gt;"},
      {"a\x01z\x1f\x7f", "a\\x01z\\x1F\\x7F"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"line\nfeed\ttab", "line\nfeed\ttab"},
      {"K1ABC -28.0 dB é", "K1ABC -28.0 dB é"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(report::escape(c.text), c.want) << c.text;
}

// The elements of `html`, by name.
std::set<std::string> elements(const std::string& html) {
  std::set<std::string> names;
  const std::regex tag("<([A-Za-z][A-Za-z0-9]*)");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator();
       ++it)
    names.insert((*it)[1]);
  return names;
}

// A drawing as gnuplot's svg terminal writes one, in small.
const std::string drawing =
    "<?xml version=\"1.0\" encoding=\"utf-8\"  standalone=\"no\"?>\n"
    "<svg \n width=\"600\" height=\"400\"\n viewBox=\"0 0 600 400\"\n"
    " xmlns=\"http://www.w3.org/2000/svg\"\n xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n>\n"
    "<title>Gnuplot</title>\n<!-- a comment -->\n<defs>\n"
    "\t<path id='gpPt1' stroke-width='0.2' stroke='currentColor' d='M-1,-1 L1,1'/>\n"
    "\t<filter id='textbox' filterUnits='objectBoundingBox' x='0' y='0' height='1' width='1'>\n"
    "\t  <feFlood flood-color='white' flood-opacity='1' result='bgnd'/>\n"
    "\t</filter>\n</defs>\n"
    "<g id=\"gnuplot_canvas\">\n"
    "\t<use xlink:href='#gpPt1' transform='translate(10,10) scale(2)' color='rgb(0,0,0)'/>\n"
    "\t<g style='filter:url(#textbox)'><text>a&lt;b &amp; c</text></g>\n"
    "\t<image x='1' y='2' width='3' height='4' xlink:href='data:image/png;base64,iVBORw0K'/>\n"
    "\t<path stroke='black' d='M1,1 L5,5'/>\n"
    "</g>\n</svg>\n\n";

TEST(InlineSvg, DropsTheDeclarationsAndGivesEveryIdThePrefix) {
  const std::string s = report::inlinesvg(drawing, "d7");
  EXPECT_EQ(s.rfind("<svg", 0), 0u) << s;
  EXPECT_EQ(s.find("<?xml"), std::string::npos);
  EXPECT_EQ(s.find("xmlns"), std::string::npos);
  EXPECT_EQ(s.find("://"), std::string::npos);
  EXPECT_EQ(s.find("comment"), std::string::npos);
  EXPECT_NE(s.find("id='d7-gpPt1'"), std::string::npos) << s;
  EXPECT_NE(s.find("id=\"d7-gnuplot_canvas\""), std::string::npos) << s;
  EXPECT_NE(s.find("xlink:href='#d7-gpPt1'"), std::string::npos) << s;
  EXPECT_NE(s.find("style='filter:url(#d7-textbox)'"), std::string::npos) << s;
  EXPECT_NE(s.find("xlink:href='data:image/png;base64,iVBORw0K'"), std::string::npos) << s;
  EXPECT_NE(s.find("<text>a&lt;b &amp; c</text>"), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 6), "</svg>");
  // No id is left without the prefix, and nothing refers to one without it.
  EXPECT_FALSE(std::regex_search(s, std::regex("id=['\"](?!d7-)"))) << s;
  EXPECT_FALSE(std::regex_search(s, std::regex("(href=['\"]|url\\()#(?!d7-)"))) << s;
}

TEST(InlineSvg, RefusesWhatIsNotDrawing) {
  const std::string end = "</svg>";
  const struct {
    std::string svg, why;
  } cases[] = {
      {"<svg><script>alert(1)</script>" + end, "script"},
      {"<svg><SCRIPT>alert(1)</SCRIPT>" + end, "SCRIPT"},
      {"<svg><foreignObject><p>x</p></foreignObject>" + end, "foreignObject"},
      {"<svg><a href='#x'><path d='M0,0'/></a>" + end, "a"},
      {"<svg><style>path{fill:url(http://x/)}</style>" + end, "style"},
      {"<svg onload='alert(1)'>" + end, "onload"},
      {"<svg><path OnClick='alert(1)' d='M0,0'/>" + end, "OnClick"},
      {"<svg><image xlink:href='http://example.invalid/x.png'/>" + end, "http"},
      {"<svg><image href='file:///etc/passwd'/>" + end, "file"},
      {"<svg><image href='data:text/html,<b>'/>" + end, "data:text"},
      {"<svg><g style='fill:url(http://x/)'></g>" + end, "url(http"},
      {"<svg><g style='fill:url( \"//x/y\")'></g>" + end, "url(//"},
      {"<svg><path d=M0,0/>" + end, "unquoted"},
      {"<svg><path d='M0,0", "no end"},
      {"<?xml version='1.0'?><g></g>", "no svg"},
  };
  for (const auto& c : cases)
    EXPECT_THROW(report::inlinesvg(c.svg, "d1"), report::error) << c.why;
}

// Hostile text in every place a page takes text: every character of markup
// arrives as text, so the page holds only its own elements and no script.
TEST(Page, HoldsUserTextAsTextEverywhere) {
  report::page p(hostile);
  p.heading(hostile);
  p.subheading(hostile);
  p.paragraph(hostile);
  p.verdict(hostile);
  p.preformatted(hostile);
  const std::vector<std::pair<std::string, std::string>> facts = {{hostile, hostile}};
  p.facts(facts);
  p.addtable({{hostile, "n"}, {{hostile, "1"}}});
  p.figure(drawing, hostile);
  const std::vector<report::card> cards = {{{hostile, hostile}, drawing, ""},
                                           {{hostile}, "", hostile}};
  p.cards(cards);
  const std::string html = p.html();

  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b "), std::string::npos);
  EXPECT_EQ(html.find('\x01'), std::string::npos);
  const std::set<std::string> allowed = {
      "html", "head",  "meta",   "title",      "style", "body",    "h1",  "h2",     "h3",  "p",
      "pre",  "table", "thead",  "tbody",      "tr",    "th",      "td",  "figure", "div", "svg",
      "defs", "path",  "filter", "figcaption", "g",     "feFlood", "use", "image",  "text"};
  for (const std::string& e : elements(html))
    EXPECT_TRUE(allowed.count(e)) << "<" << e << "> in the page";
  // The text stands escaped once in each place: 1 title, 1 h1, heading,
  // subheading, paragraph, verdict, pre, 2 facts, 1 header cell, 1 cell,
  // the caption, 3 card lines and the second card's note: 16.
  const std::string escaped = report::escape(hostile);
  std::size_t n = 0;
  for (std::size_t at = html.find(escaped); at != std::string::npos;
       at = html.find(escaped, at + 1))
    ++n;
  EXPECT_EQ(n, 16u);
  // Two drawings, their ids apart.
  EXPECT_NE(html.find("id='d1-gpPt1'"), std::string::npos);
  EXPECT_NE(html.find("id='d2-gpPt1'"), std::string::npos);
}

// Nothing in the page leads out of it: no URL of any scheme but data:, and
// a policy that lets the browser fetch and run nothing besides.
TEST(Page, LeadsNowhereOutside) {
  report::page p("a page");
  p.paragraph("text");
  p.figure(drawing, "caption");
  const std::string html = p.html();
  EXPECT_EQ(html.find("://"), std::string::npos);
  EXPECT_FALSE(std::regex_search(
      html, std::regex("(src|href|action)=['\"](?!#|data:image/png)", std::regex::icase)))
      << html;
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';"),
            std::string::npos);
  EXPECT_NE(html.find("@page { size: A4;"), std::string::npos);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
}

}  // namespace
}  // namespace vesk::testing
