// inlinesvg: a drawing of gnuplot's, made fit to stand in a page.
#include <algorithm>
#include <array>

#include "report/report.h"

namespace vesk::report {
namespace {

// The elements gnuplot's svg terminal draws with.
constexpr std::array<std::string_view, 28> drawing = {"svg",
                                                      "g",
                                                      "defs",
                                                      "title",
                                                      "desc",
                                                      "rect",
                                                      "circle",
                                                      "ellipse",
                                                      "line",
                                                      "polyline",
                                                      "polygon",
                                                      "path",
                                                      "use",
                                                      "text",
                                                      "tspan",
                                                      "image",
                                                      "clipPath",
                                                      "linearGradient",
                                                      "radialGradient",
                                                      "stop",
                                                      "pattern",
                                                      "filter",
                                                      "feFlood",
                                                      "feComposite",
                                                      "feOffset",
                                                      "feGaussianBlur",
                                                      "feMerge",
                                                      "feMergeNode"};

// Serves element and attribute names alike; the colon lets xlink:href be read as one name.
bool namechar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '-' || c == '_' || c == '.';
}

// The four characters XML counts as white space, compared directly so that the locale plays no
// part.
bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// `value` with each url(#X) made url(#PREFIX-X); error for a url( that
// leads out of the drawing.
std::string localurls(std::string_view value, std::string_view prefix) {
  std::string v;
  std::size_t at = 0;
  for (std::size_t u; (u = value.find("url(", at)) != std::string_view::npos; at = u + 4) {
    std::size_t ref = u + 4;
    // Blanks and an opening quote may stand before the #; the append below copies them along with
    // it.
    while (ref < value.size() && (blank(value[ref]) || value[ref] == '\'' || value[ref] == '"'))
      ++ref;
    if (ref >= value.size() || value[ref] != '#')
      throw error("the drawing refers to something outside it (" + std::string(value) + ")");
    v.append(value.substr(at, ref + 1 - at));
    v.append(prefix);
    v += '-';
    // The loop's step adds 4, so at lands just after the #. For url(#a) with prefix p, ref is 4, u
    // becomes 1 and at becomes 5: url(# and p- are written, and a) is still to be copied.
    u = ref + 1 - 4;
  }
  v.append(value.substr(at));
  return v;
}

}  // namespace

// Rewrites the drawing in one pass, tag by tag: text between tags is copied as it stands, comments
// are dropped, and each tag is written anew from its checked name and attributes. Whatever does
// not fit throws, so a caller gets a whole result or none. Ids and the references to them take the
// same prefix, so links within a drawing still meet, while drawings given different prefixes can
// share a page without their ids clashing.
std::string inlinesvg(std::string_view svg, std::string_view prefix) {
  const std::size_t start = svg.find("<svg");
  const std::size_t end = svg.rfind("</svg>");
  if (start == std::string_view::npos || end == std::string_view::npos || end < start)
    throw error("the drawing is not a whole SVG element");
  // The 6 is the length of the end tag. An XML declaration or doctype ahead of the first svg tag
  // is cut off here, as neither can stand in the middle of a page.
  const std::string_view body = svg.substr(start, end + 6 - start);
  std::string out;
  out.reserve(body.size() + body.size() / 16);
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t lt = body.find('<', i);
    out.append(body.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
    if (lt == std::string_view::npos) break;
    if (body.compare(lt, 4, "<!--") == 0) {  // a comment, left out
      // The search begins past the four opening characters, so their dashes are not taken for part
      // of the end.
      const std::size_t close = body.find("-->", lt + 4);
      if (close == std::string_view::npos) throw error("the drawing has a comment with no end");
      i = close + 3;
      continue;
    }
    std::size_t j = lt + 1;
    const bool closing = j < body.size() && body[j] == '/';
    if (closing) ++j;
    const std::size_t namestart = j;
    while (j < body.size() && namechar(body[j]))
      ++j;
    const std::string_view name = body.substr(namestart, j - namestart);
    // End tags are checked as well, and case counts, as in clipPath. The name is empty when ! or ?
    // follows the <, so CDATA sections and processing instructions are refused here, with that one
    // character shown in the message.
    if (std::find(drawing.begin(), drawing.end(), name) == drawing.end())
      throw error("the drawing holds a <" +
                  std::string(name.empty() ? body.substr(lt + 1, 1) : name) +
                  "> element, which is not one of drawing");
    out += closing ? "</" : "<";
    out.append(name);
    // The attributes, each NAME='VALUE' or NAME="VALUE".
    for (;;) {
      while (j < body.size() && blank(body[j]))
        ++j;
      if (j >= body.size()) throw error("the drawing ends within a <" + std::string(name) + ">");
      if (body[j] == '>' || body[j] == '/') break;
      const std::size_t an = j;
      while (j < body.size() && namechar(body[j]))
        ++j;
      const std::string attr(body.substr(an, j - an));
      while (j < body.size() && blank(body[j]))
        ++j;
      // An end tag may hold no attributes, and something must follow the = for a value to be read.
      if (attr.empty() || closing || j + 1 >= body.size() || body[j] != '=')
        throw error("the drawing has a <" + std::string(name) + "> that is not well formed");
      ++j;
      while (j < body.size() && blank(body[j]))
        ++j;
      // The null character stands for a drawing that ends here; it is no quote, so the check below
      // throws.
      const char q = j < body.size() ? body[j] : '\0';
      const std::size_t close =
          q == '\'' || q == '"' ? body.find(q, j + 1) : std::string_view::npos;
      if (close == std::string_view::npos)
        throw error("the drawing has an attribute " + attr + " without a quoted value");
      std::string value(body.substr(j + 1, close - j - 1));
      j = close + 1;
      // The lower-case copy is for the tests only, so that ONLOAD is caught like onload; the
      // output keeps the name's own case, as in viewBox.
      std::string lower = attr;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
      if (lower.rfind("on", 0) == 0)
        throw error("the drawing has an event attribute " + attr + ", which is not drawing");
      if (lower == "xmlns" || lower.rfind("xmlns:", 0) == 0) continue;  // HTML gives them
      if (lower == "id") {
        value = std::string(prefix) + "-" + value;
      } else if (lower == "href" || lower == "xlink:href") {
        // A link may lead to an id in this drawing or carry a PNG within itself. With prefix p, #a
        // becomes #p-a, matching what the id branch makes of a.
        if (value.rfind('#', 0) == 0)
          value = "#" + std::string(prefix) + "-" + value.substr(1);
        else if (value.rfind("data:image/png;base64,", 0) != 0)
          throw error("the drawing links to something outside it (" + value.substr(0, 40) + ")");
      }
      // Done for each attribute that is kept, since url( can stand in fill, clip-path, filter or
      // style alike.
      value = localurls(value, prefix);
      // The drawing's own kind of quote is written back, because the value may contain the other
      // kind.
      out += " " + attr + "=" + q + value + q;
    }
    // A slash must be followed at once by >, or the check below throws.
    if (body[j] == '/') {
      out += '/';
      ++j;
    }
    if (j >= body.size() || body[j] != '>')
      throw error("the drawing has a <" + std::string(name) + "> that is not well formed");
    out += '>';
    i = j + 1;
  }
  return out;
}

}  // namespace vesk::report
