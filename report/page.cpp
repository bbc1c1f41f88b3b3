// page: a report put together and written out as one HTML document.
#include "report/report.h"

namespace vesk::report {
namespace {

// Nothing may be fetched and nothing run: the page holds its style, and
// its pictures as data: URIs within its drawings.
constexpr std::string_view policy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
    "form-action 'none'";

// Easy to read on a screen and on A4: one column of text, tables of
// numbers flush right, drawings the column's width, nothing cut between
// pages.
constexpr std::string_view style = R"(
@page { size: A4; margin: 16mm 14mm; }
html { font-family: "DejaVu Sans", "Helvetica", "Arial", sans-serif; font-size: 11pt;
       color: #1a1a1a; background: #fff; }
body { max-width: 182mm; margin: 0 auto; padding: 1em; line-height: 1.4; }
h1 { font-size: 1.5em; margin: 0.2em 0 0.6em; }
h2 { font-size: 1.25em; margin: 1.6em 0 0.5em; border-bottom: 1px solid #bbb; }
h3 { font-size: 1.05em; margin: 1.2em 0 0.4em; }
h2, h3 { break-after: avoid; page-break-after: avoid; }
p { margin: 0.4em 0; }
pre { font-family: "DejaVu Sans Mono", monospace; font-size: 0.85em; background: #f4f4f4;
      padding: 0.5em; white-space: pre-wrap; overflow-wrap: anywhere; }
.verdict { font-weight: bold; border-left: 4px solid #0072b2; padding: 0.3em 0.6em;
           background: #eef5fb; }
table { border-collapse: collapse; margin: 0.5em 0; font-size: 0.9em;
        break-inside: avoid; page-break-inside: avoid; }
th, td { border: 1px solid #ccc; padding: 0.15em 0.5em; }
th { background: #eee; text-align: center; }
td { text-align: right; font-variant-numeric: tabular-nums; }
td:first-child { text-align: left; }
table.facts td { text-align: left; vertical-align: top; overflow-wrap: anywhere; }
table.facts td:first-child { white-space: nowrap; }
figure { margin: 0.8em 0; break-inside: avoid; page-break-inside: avoid; }
figure svg { width: 100%; height: auto; display: block; }
figcaption { font-size: 0.9em; color: #444; }
.cards { display: grid; grid-template-columns: 1fr 1fr; gap: 0.8em; }
.card { border: 1px solid #ccc; padding: 0.4em; break-inside: avoid; page-break-inside: avoid;
        font-size: 0.85em; overflow-wrap: anywhere; }
.card svg { width: 100%; height: auto; display: block; }
.card p:first-child { font-weight: bold; }
.none { color: #666; font-style: italic; }
)";

}  // namespace

// The title is kept as given; html() escapes it at both places where it writes it.
page::page(std::string title) : title_(std::move(title)) {}

// Counts before use, so the first drawing gets d1 and the next d2. figure() and cards() share the
// counter and nothing resets it, which keeps the ids of all drawings on one page apart.
std::string page::nextprefix() {
  std::string p = "d";  // (not "d" + ..., which GCC 12 warns of wrongly)
  p += std::to_string(++drawings_);
  return p;
}

void page::heading(std::string_view text) {
  body_ += "<h2>" + escape(text) + "</h2>\n";
}

void page::subheading(std::string_view text) {
  body_ += "<h3>" + escape(text) + "</h3>\n";
}

void page::paragraph(std::string_view text) {
  body_ += "<p>" + escape(text) + "</p>\n";
}

// The class name must match the .verdict rule in the style above, which gives the line its border
// and background.
void page::verdict(std::string_view text) {
  body_ += "<p class=\"verdict\">" + escape(text) + "</p>\n";
}

// Line feeds and tabs survive escape(), and the pre element shows them, so a listing keeps its
// layout.
void page::preformatted(std::string_view text) {
  body_ += "<pre>" + escape(text) + "</pre>\n";
}

// The facts class overrides the flush-right cells of other tables, since values here are text and
// may be long.
void page::facts(std::span<const std::pair<std::string, std::string>> pairs) {
  body_ += "<table class=\"facts\">\n";
  for (const auto& [name, value] : pairs)
    body_ += "<tr><td>" + escape(name) + "</td><td>" + escape(value) + "</td></tr>\n";
  body_ += "</table>\n";
}

// Cells are matched to the header by position alone, so a row should hold as many cells as the
// header, in the same order.
void page::addtable(const table& t) {
  body_ += "<table>\n<thead><tr>";
  for (const std::string& h : t.header)
    body_ += "<th>" + escape(h) + "</th>";
  body_ += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : t.rows) {
    body_ += "<tr>";
    for (const std::string& cell : row)
      body_ += "<td>" + escape(cell) + "</td>";
    body_ += "</tr>\n";
  }
  body_ += "</tbody>\n</table>\n";
}

// The drawing is markup and goes through inlinesvg() instead of escape(). If that throws, nothing
// of the figure has been added to body_, though its number is used up.
void page::figure(std::string_view svg, std::string_view caption) {
  body_ += "<figure>\n" + inlinesvg(svg, nextprefix()) + "\n<figcaption>" + escape(caption) +
           "</figcaption>\n</figure>\n";
}

void page::cards(std::span<const card> cards) {
  body_ += "<div class=\"cards\">\n";
  for (const card& c : cards) {
    body_ += "<div class=\"card\">\n";
    // The lines come before the picture because the style sets the card's first child bold when it
    // is a paragraph.
    for (const std::string& l : c.lines)
      body_ += "<p>" + escape(l) + "</p>\n";
    // A drawing wins over nosvg when both are given, and with neither the card holds its lines
    // alone. Only a card with a drawing takes a number from nextprefix().
    if (!c.svg.empty())
      body_ += inlinesvg(c.svg, nextprefix()) + "\n";
    else if (!c.nosvg.empty())
      body_ += "<p class=\"none\">" + escape(c.nosvg) + "</p>\n";
    body_ += "</div>\n";
  }
  body_ += "</div>\n";
}

// Only assembles, so it can be called again after more parts are added. body_ goes in as it is:
// its texts were escaped as they were appended, and escaping again would show the tags as text.
// The style is also raw, as HTML does not decode character references within a style element. The
// policy stands in a double-quoted attribute, so it may hold single quotes but no double ones.
std::string page::html() const {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         std::string(policy) +
         "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         escape(title_) + "</title>\n<style>" + std::string(style) + "</style>\n</head>\n<body>\n" +
         "<h1>" + escape(title_) + "</h1>\n" + body_ + "</body>\n</html>\n";
}

}  // namespace vesk::report
