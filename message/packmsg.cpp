// `packmsg`, a message text into the 72-bit payload.
#include <array>
#include <string_view>

#include "message/message.h"

namespace vesk::message {
namespace {

constexpr bool is_digit(char ch) {
  return ch >= '0' && ch <= '9';
}

// First value of the callsign-field range for CQ, QRZ or DE with the prefix
// (index 0) or suffix (index 1) of the second callsign; the affix code is
// added to it.
struct affix_range {
  std::string_view word;  // how c1 begins
  std::array<std::int32_t, 2> base;
};
constexpr std::array<affix_range, 3> affix_ranges = {{
    {"CQ ", {262178563, 267649090}},
    {"QRZ ", {264002072, 267698375}},
    {"DE ", {265825581, 267747660}},
}};

// The three field values into the twelve words: callcode1 (28 bits), then
// callcode2 (28 bits), then gridcode (16 bits), most significant bit first.
void pack_words(std::int32_t callcode1, std::int32_t callcode2, std::int32_t gridcode, words6& w) {
  w[0] = (callcode1 >> 22) & 63;
  w[1] = (callcode1 >> 16) & 63;
  w[2] = (callcode1 >> 10) & 63;
  w[3] = (callcode1 >> 4) & 63;
  w[4] = 4 * (callcode1 & 15) + ((callcode2 >> 26) & 3);
  w[5] = (callcode2 >> 20) & 63;
  w[6] = (callcode2 >> 14) & 63;
  w[7] = (callcode2 >> 8) & 63;
  w[8] = (callcode2 >> 2) & 63;
  w[9] = 16 * (callcode2 & 3) + ((gridcode >> 12) & 15);
  w[10] = (gridcode >> 6) & 63;
  w[11] = gridcode & 63;
}

// The prefix/suffix table code (see getpfx2) of the first callsign's "/" prefix
// or suffix, or 0 when the tables do not hold it exactly. `word` is the first
// word as getpfx1 received it, `affixform` what getpfx1 found (1 prefix, 2
// suffix). The part is split at the first slash, as getpfx1 splits it.
std::int32_t first_call_tablecode(const calltext& word, int affixform) {
  const std::string_view w = word.trimmed();
  const std::size_t slash = w.find('/');
  if (slash > w.find(' ')) return 0;  // getpfx1 looks for it before the first blank
  if (slash == std::string_view::npos) return 0;
  if (affixform == 1) {
    const std::string_view left = w.substr(0, slash);
    for (std::size_t k = 1; k <= pfx.size(); ++k) {
      std::string_view entry = pfx[k - 1].trimmed();
      if (entry == left) return static_cast<std::int32_t>(k);  // 1..339
    }
  } else if (affixform == 2) {
    const std::string_view right = w.substr(slash + 1);
    if (right.size() == 1)
      for (std::size_t i = 1; i <= 12; ++i)
        if (sfx.at(i) == right[0]) return static_cast<std::int32_t>(400 + i);  // 401..412
  }
  return 0;
}

// The words of `msg` (normalised) as free text: its first 13 characters, with
// the free-text marker, bit 15 of the grid field, set.
words6 freetext_words(const msgtext& msg) {
  std::int32_t callcode1 = 0, callcode2 = 0, gridcode = 0;
  packtext(msg, callcode1, callcode2, gridcode);
  words6 w{};
  pack_words(callcode1, callcode2, gridcode + 32768, w);
  return w;
}

// Whether a receiver of `w` shows exactly `msg`.
bool arrives_whole(const words6& w, const msgtext& msg) {
  msgtext shown;
  unpackmsg(w, shown);
  return shown == msg;
}

}  // namespace

void packmsg(msgtext& msg, words6& i4msg6bitwords, int& text) {
  // Normalise `msg` in place: upper case, surplus blanks out (at most five,
  // each time the first pair within the text), "CQ DX " as the callsign
  // "CQ9DX". Positions count from 1 (msg.at(p)).
  text = 0;
  for (std::size_t p = 1; p <= 22; ++p)
    if (msg.at(p) >= 'a' && msg.at(p) <= 'z') msg.at(p) = static_cast<char>(msg.at(p) - 'a' + 'A');
  std::size_t iz = 22;  // last non-blank; 22 when all blank
  for (std::size_t p = 22; p >= 1; --p)
    if (msg.at(p) != ' ') {
      iz = p;
      break;
    }
  for (int iter = 0; iter < 5; ++iter) {
    std::size_t pair = 0;  // first of two adjacent blanks within 1..iz
    for (std::size_t p = 1; p + 1 <= iz && pair == 0; ++p)
      if (msg.at(p) == ' ' && msg.at(p + 1) == ' ') pair = p;
    if (pair == 0) break;
    for (std::size_t p = pair + 1; p <= 21; ++p)
      msg.at(p) = msg.at(p + 1);
    msg.at(22) = ' ';
    --iz;
  }
  if (msg.view().substr(0, 6) == "CQ DX ") msg.at(3) = '9';

  // Every message that does not fit the standard form goes as free text.
  auto free_text = [&] {
    text = 1;
    i4msg6bitwords = freetext_words(msg);
  };

  // Up to three words, each ended by a blank: a word that runs to position 22
  // has no end, and the message goes as free text. first_blank(from) is the
  // first blank in from..22, or 0 when there is none (also when from is 23).
  auto first_blank = [&](std::size_t from) -> std::size_t {
    for (std::size_t p = from; p <= 22; ++p)
      if (msg.at(p) == ' ') return p;
    return 0;
  };
  std::size_t ia = 0;
  if (msg.view().substr(0, 3) == "CQ ") {
    // "CQ" with a three-digit number is one word (position 7 not examined).
    ia = 3;
    if (is_digit(msg.at(4)) && is_digit(msg.at(5)) && is_digit(msg.at(6))) ia = 7;
  } else {
    ia = first_blank(1);
    if (ia == 0) return free_text();
  }
  calltext c1 = msg.sub<12>(1, ia - 1);
  const std::size_t ib = first_blank(ia + 1);
  if (ib == 0) return free_text();
  calltext c2 = msg.sub<12>(ia + 1, ib - 1);
  const std::size_t ic = first_blank(ib + 1);
  if (ic == 0) return free_text();
  gridtext c3 = msg.sub<4>(ib + 1, ic - 1);
  // Whatever follows position ic is not packed.
  if (c3 == gridtext("OOO")) c3 = gridtext();

  // The field values, each word through its own coder.
  const calltext word1 = c1;
  std::int32_t affixcode1 = 0, affixcode2 = 0;
  int affixform1 = 0, affixform2 = 0;
  std::int32_t callcode1 = 0, callcode2 = 0, gridcode = 0;
  bool text1 = false, text2 = false, text3 = false;
  getpfx1(c1, affixcode1, affixform1);
  packcall(c1, callcode1, text1);
  getpfx1(c2, affixcode2, affixform2);
  packcall(c2, callcode2, text2);
  packgrid(c3, gridcode, text3);
  const bool anytext = text1 || text2 || text3;

  if (affixform2 == 0) {
    // The second word carries no prefix or suffix.
    if (affixcode1 < 0 || affixcode2 < 0) return free_text();
    if (affixcode1 > 0) {
      // The first callsign carries a "/" prefix or suffix and the second
      // none. The rule, so that nothing is lost silently where a lossless
      // form exists:
      //  - when the prefix is exactly an entry of `pfx`, or the suffix exactly
      //    one character of `sfx`, and the message has no third word (blank,
      //    or "OOO") so that no grid or report is displaced, its table code
      //    1..450 (see getpfx2) goes in the grid field as its polar-band locator
      //    (`k2grid`); the receiver's `getpfx2` puts it back, so the message
      //    arrives whole ("W9XYZ/P K1ABC", "VE/K1ABC W9XYZ");
      //  - otherwise (prefix or suffix not in the tables, or a grid or report
      //    would be displaced, or a word that does not pack) the message goes
      //    as free text ("PJ4/K1ABC W9XYZ", "W9XYZ/P K1ABC FN42");
      //  - the table-code form still loses what the callsign field cannot
      //    hold: a seventh character of the base callsign ("KA1ABCD/P K1A"
      //    would arrive as "KA1ABC/P K1A"), a base callsign beginning "3D0"
      //    (it arrives as "3DA0"), a third word "OOO". When free text
      //    carries such a message whole, it goes as free text; when neither
      //    form does, the table-code form stays.
      // `msgsent` shows in every case exactly what was sent.
      const std::int32_t tablecode = first_call_tablecode(word1, affixform1);
      if (tablecode == 0 || anytext || gridcode != 32401) return free_text();
      loctext polar;
      k2grid(tablecode, polar);
      gridtext g = polar.sub<4>(1, 4);
      bool gtext = false;
      packgrid(g, gridcode, gtext);  // a locator: always codes
      pack_words(callcode1, callcode2, gridcode, i4msg6bitwords);
      if (!arrives_whole(i4msg6bitwords, msg) && arrives_whole(freetext_words(msg), msg))
        return free_text();
      return;
    } else if (anytext) {
      return free_text();
    }
  } else {
    // The second word carries a prefix (1) or suffix (2): it is sent only
    // after CQ (also CQ with a number, which is then not sent), QRZ or DE.
    if (anytext) return free_text();
    for (const affix_range& r : affix_ranges)
      if (c1.view().starts_with(r.word)) {
        callcode1 = r.base[affixform2 - 1] + affixcode2;
        break;
      }
    // Otherwise the ordinary callsign of c1 stays and the affix is not sent.
  }

  pack_words(callcode1, callcode2, gridcode, i4msg6bitwords);
}

}  // namespace vesk::message
