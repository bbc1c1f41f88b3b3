// quoted, oneline, textlength, shortened: user text in a gnuplot script.
#include <cstdio>

#include "plot/gnuplot.h"
#include "plot/plot.h"

namespace vesk::plot {
namespace {

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// The bytes of the well-formed UTF-8 character that `text` starts with
// (no overlong form, surrogate or code point past U+10FFFF), or 0.
std::size_t utf8length(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (!continuation(text[i])) return 0;
  return n;
}

}  // namespace

std::string quoted(std::string_view text) {
  // Single-quoted parts joined by quotes and line breaks written as escapes
  // in double quotes. Not a doubled quote within single quotes, which
  // gnuplot misreads next to another quote; nor "'", whose bare quote
  // misleads gnuplot's search for @ macros outside single quotes.
  std::string q, part;
  bool quoting = false;
  auto join = [&](std::string_view piece) {
    if (!q.empty()) q += '.';
    q += piece;
  };
  auto endpart = [&] {
    if (!quoting) return;
    join("'" + part + "'");
    part.clear();
    quoting = false;
  };
  for (char c : text) {
    if (c == '\'' || c == '\n') {
      endpart();
      join(c == '\'' ? "\"\\047\"" : "\"\\n\"");
      continue;
    }
    part += c == '\0' || c == '\r' ? ' ' : c;
    quoting = true;
  }
  endpart();
  return q.empty() ? "''" : q;
}

std::string oneline(std::string_view text) {
  std::string s;
  auto escaped = [&s](unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    s += buf;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) {
      escaped(c);
      ++i;
    } else if (const std::size_t n = utf8length(text.substr(i)); n > 0) {
      s += text.substr(i, n);
      i += n;
    } else {
      escaped(c);  // a byte of no character: drawn as it would be counted
      ++i;
    }
  }
  return s;
}

std::size_t textlength(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    n += continuation(c) ? 0 : 1;
  return n;
}

std::string shortened(std::string_view text, std::size_t most) {
  const std::size_t n = textlength(text);
  if (n <= most) return std::string(text);
  if (most == 0) return {};
  // The first `head` and the last `tail` characters around the ellipsis.
  const std::size_t head = most / 2, tail = most - 1 - head;
  std::size_t cut = 0, seen = 0;
  while (cut < text.size() && (seen < head || continuation(text[cut])))
    seen += continuation(text[cut++]) ? 0 : 1;
  std::size_t from = text.size(), kept = 0;
  while (from > cut && kept < tail) {
    --from;
    while (from > cut && continuation(text[from]))
      --from;
    ++kept;
  }
  return std::string(text.substr(0, cut)) + "\u2026" + std::string(text.substr(from));
}

}  // namespace vesk::plot
