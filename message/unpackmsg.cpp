// `unpackmsg`, the twelve words of a payload back to the text a
// receiver shows.
#include <string>

#include "message/message.h"

namespace vesk::message {
namespace {

constexpr std::int32_t cq = ncalls + 1;
constexpr std::int32_t qrz = ncalls + 2;
constexpr std::int32_t cq000 = ncalls + 3;  // "CQ 000"; "CQ 999" is cq000 + 999
constexpr std::int32_t de = 267796945;

// The word of a special callsign-field value that unpackcall leaves to its
// caller ("CQ", "QRZ", "CQ nnn"); `cqnum` marks "CQ nnn". Other values leave
// `word` as it is.
void special_word(std::int32_t callcode, calltext& word, bool& cqnum) {
  cqnum = false;
  if (callcode == cq) {
    word = calltext("CQ");
  } else if (callcode == qrz) {
    word = calltext("QRZ");
  } else if (callcode >= cq000 && callcode <= cq000 + 999) {
    const int nfreq = callcode - cq000;
    std::string s = "CQ ";
    s += static_cast<char>('0' + nfreq / 100);
    s += static_cast<char>('0' + nfreq / 10 % 10);
    s += static_cast<char>('0' + nfreq % 10);
    word = calltext(s);
    cqnum = true;
  }
}

// A NUL at position 3 or later ends the word. getpfx2 no longer makes one
// (see its add-on prefix), so this only guards the text.
void cut_at_nul(calltext& word) {
  for (std::size_t p = 3; p <= 12; ++p)
    if (word.at(p) == '\0') {
      for (std::size_t q = p; q <= 12; ++q)
        word.at(q) = ' ';
      return;
    }
}

}  // namespace

void unpackmsg(const words6& i4msg6bitwords, msgtext& msg) {
  // Words are 0..63; anything else is taken modulo 64, so every argument gives
  // 22 defined characters. w(n) is word n, counted from 1.
  auto w = [&](std::size_t n) -> std::uint32_t {
    return static_cast<std::uint32_t>(i4msg6bitwords[n - 1]) & 63u;
  };

  // The three fields (all below 2^28, so they fit a 32-bit signed integer).
  const auto callcode1 = static_cast<std::int32_t>((w(1) << 22) + (w(2) << 16) + (w(3) << 10) +
                                                   (w(4) << 4) + (w(5) >> 2));
  const auto callcode2 =
      static_cast<std::int32_t>(((w(5) & 3u) << 26) + (w(6) << 20) + (w(7) << 14) + (w(8) << 8) +
                                (w(9) << 2) + ((w(10) >> 4) & 3u));
  const auto gridcode = static_cast<std::int32_t>(((w(10) & 15u) << 12) + (w(11) << 6) + w(12));

  if (gridcode >= 32768) {
    unpacktext(callcode1, callcode2, gridcode, msg);
  } else {
    // The callsign words. A field value that unpackcall gives no word for
    // shows the word it stands for
    // where there is one ("CQ", "QRZ", "CQ nnn", and "DE" in the second
    // field), and nothing (blanks) for a value that stands for nothing:
    // `ncalls`, values above 267796945, and in the second field the ranges of
    // CQ, QRZ and DE with a prefix or suffix, which belong to the first field.
    affixtext psfx("    ");
    calltext c1;  // blanks until a value gives it a word
    int callform = 0;
    unpackcall(callcode1, c1, callform, psfx);
    bool cqnum1 = false;
    if (callform == 0) special_word(callcode1, c1, cqnum1);

    calltext c2;
    int callform2 = 0;  // not used, apart from "DE" in the second field
    affixtext psfx2("    ");
    unpackcall(callcode2, c2, callform2, psfx2);
    bool cqnum2 = false;
    if (callform2 == 0) special_word(callcode2, c2, cqnum2);
    if (callcode2 == de) c2 = calltext("DE");

    gridtext grid;
    unpackgrid(gridcode, grid);

    if (callform >= 1 && callform <= 7) {
      // CQ, QRZ or DE with the prefix or suffix of the second callsign.
      const std::string p(psfx.trimmed()), cs(c2.trimmed()), g(grid.view());
      static constexpr const char* lead[8] = {"",    "CQ ",  "QRZ ", "DE ",
                                              "CQ ", "QRZ ", "DE ",  "DE "};
      std::string s = lead[callform];
      if (callform <= 3)
        s += p + "/" + cs;
      else if (callform <= 6)
        s += cs + "/" + p;
      else
        s += cs;
      s += " " + g;
      msg = msgtext(s);  // cut to 22 characters or blank-padded
    } else {
      // A locator of the polar band is a prefix or suffix table code.
      std::int32_t tablecode = 0;
      grid2k(loctext(grid.str() + "ma"), tablecode);
      if (tablecode >= 1 && tablecode <= 450)
        getpfx2(tablecode, c1);
      else if (tablecode >= 451 && tablecode <= 900)
        getpfx2(tablecode, c2);
      cut_at_nul(c1);
      cut_at_nul(c2);

      // Assemble; j is the position last written. put() advances j while
      // it is at most 21, so writing never goes past position 22.
      msg = msgtext();
      std::size_t j = 0;
      auto put = [&](char ch) {
        if (j <= 21) ++j;
        msg.at(j) = ch;
      };
      if (cqnum1) {
        // "CQ nnn" holds a blank: the second word starts after the number.
        for (std::size_t p = 1; p <= 12; ++p)
          msg.at(p) = c1.at(p);
        j = 7;
      } else {
        j = 13;  // when c1 has no blank; position 13 stays blank
        for (std::size_t p = 1; p <= 12; ++p) {
          msg.at(p) = c1.at(p);
          if (c1.at(p) == ' ') {
            j = p;
            break;
          }
        }
      }
      // The copy stops after a blank has been put; the blank inside a
      // "CQ nnn" second word (shown whole, see above) does not stop it.
      bool stopped = false;
      for (std::size_t p = 1; p <= 12 && !stopped; ++p) {
        put(c2.at(p));
        stopped = c2.at(p) == ' ' && !(cqnum2 && p == 3);
      }
      if (!stopped) put(' ');
      // A grid that stands for a prefix or suffix is not shown.
      if (tablecode == 0) {
        for (std::size_t p = 1; p <= 4; ++p)
          put(grid.at(p));
        put(' ');
      }
    }
  }

  // "CQ DX" travels as the callsign (or free text) "CQ9DX".
  if (msg.view().substr(0, 6) == "CQ9DX ") msg.at(3) = ' ';
}

}  // namespace vesk::message
