// Fixed-width, blank-padded texts: the one form in which message words cross
// every interface of the system (22 characters for a message, 12 for a
// callsign word, 6 for a locator, 4 for a grid word or a prefix or suffix).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

// N characters, always all defined. Built from any text by cutting it to N
// characters or padding it with blanks on the right. A blank is the space
// character only. operator[] indexes from 0; at(p) counts positions from 1.
template <std::size_t N>
struct ftext {
  static constexpr std::size_t size = N;
  std::array<char, N> c;

  constexpr ftext() { c.fill(' '); }
  constexpr ftext(std::string_view s) {  // NOLINT: implicit on purpose
    c.fill(' ');
    std::copy_n(s.begin(), std::min(s.size(), N), c.begin());
  }

  constexpr char& operator[](std::size_t i) { return c[i]; }
  constexpr char operator[](std::size_t i) const { return c[i]; }
  // Position p, 1 <= p <= N.
  constexpr char& at(std::size_t p) { return c[p - 1]; }
  constexpr char at(std::size_t p) const { return c[p - 1]; }

  constexpr std::string_view view() const { return {c.data(), N}; }
  std::string str() const { return std::string(view()); }
  // The text without its trailing blanks.
  constexpr std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && c[n - 1] == ' ')
      --n;
    return {c.data(), n};
  }
  constexpr bool blank() const { return trimmed().empty(); }
  // Positions from..to (1-based, inclusive) as a text of M characters.
  template <std::size_t M>
  constexpr ftext<M> sub(std::size_t from, std::size_t to) const {
    if (to > N) to = N;
    if (from < 1 || from > to) return {};
    return ftext<M>(view().substr(from - 1, to - from + 1));
  }

  friend constexpr bool operator==(const ftext&, const ftext&) = default;
};

using msgtext = ftext<22>;  // a message: `msg`, `msgsent`, `message`, `msg0`

}  // namespace vesk
