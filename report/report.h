// A report a person reads: one HTML page that holds everything it shows
// (its style, its drawings as inline SVG, its pictures as data: URIs), so
// that it opens from a file with no network and prints on A4. Every text
// given to a page is written as text: nothing of it is read as markup.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::report {

// A drawing a page cannot hold; what() says which and why.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// `text` as HTML text or attribute value: & < > " ' as character
// references, and every control character but line feed and tab written
// as \xNN, so that none is lost from sight.
std::string escape(std::string_view text);

// An SVG drawing as gnuplot's svg terminal writes it, made fit to stand
// in a page beside others: the XML declaration and the namespace
// declarations dropped (HTML gives them), and every id, with each
// reference to it, given the prefix `prefix` so that no two drawings share
// one. Throws error for a drawing that is not whole or that holds anything
// beyond drawing: an element gnuplot does not draw with (script,
// foreignObject, ...), an event attribute, or a link other than to the
// drawing's own parts or to a picture held in a data: URI.
std::string inlinesvg(std::string_view svg, std::string_view prefix);

// A table: a header row and rows of cells (as text); the columns after the
// first are numbers, set flush right.
struct table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// One small picture with the lines that say what it shows.
struct card {
  std::vector<std::string> lines;  // the first one set bold
  std::string svg;                 // as inlinesvg takes it; empty for none
  std::string nosvg;               // said instead when there is no picture
};

// A page being put together, part after part, in order.
class page {
 public:
  explicit page(std::string title);

  void heading(std::string_view text);     // a section
  void subheading(std::string_view text);  // a part of one
  void paragraph(std::string_view text);
  // A line that states a result, set apart.
  void verdict(std::string_view text);
  // Lines as they are, in a fixed-width font (a command line, a listing).
  void preformatted(std::string_view text);
  // Names and values, one pair a row.
  void facts(std::span<const std::pair<std::string, std::string>> pairs);
  void addtable(const table& t);
  // A drawing of gnuplot's (see inlinesvg) across the page, with its caption.
  void figure(std::string_view svg, std::string_view caption);
  // Small pictures, two a row.
  void cards(std::span<const card> cards);

  // The whole document.
  std::string html() const;

 private:
  std::string nextprefix();
  std::string title_, body_;
  std::size_t drawings_ = 0;
};

}  // namespace vesk::report
