// `getpfx2`, a prefix or suffix attached by its table code, and the
// tables it reads: `pfx`, `sfx` and the add-on prefix `addpfx`.
#include <algorithm>
#include <string>
#include <string_view>

#include "message/message.h"

namespace vesk::message {
namespace {

constexpr std::array<std::string_view, 339> pfx_entries = {
    "1A",   "1S",   "3A",   "3B6",  "3B8",  "3B9",  "3C",   "3C0",  "3D2",  "3D2C",  // 1-10
    "3D2R", "3DA",  "3V",   "3W",   "3X",   "3Y",   "3YB",  "3YP",  "4J",   "4L",    // 11-20
    "4S",   "4U1I", "4U1U", "4W",   "4X",   "5A",   "5B",   "5H",   "5N",   "5R",    // 21-30
    "5T",   "5U",   "5V",   "5W",   "5X",   "5Z",   "6W",   "6Y",   "7O",   "7P",    // 31-40
    "7Q",   "7X",   "8P",   "8Q",   "8R",   "9A",   "9G",   "9H",   "9J",   "9K",    // 41-50
    "9L",   "9M2",  "9M6",  "9N",   "9Q",   "9U",   "9V",   "9X",   "9Y",   "A2",    // 51-60
    "A3",   "A4",   "A5",   "A6",   "A7",   "A9",   "AP",   "BS7",  "BV",   "BV9",   // 61-70
    "BY",   "C2",   "C3",   "C5",   "C6",   "C9",   "CE",   "CE0X", "CE0Y", "CE0Z",  // 71-80
    "CE9",  "CM",   "CN",   "CP",   "CT",   "CT3",  "CU",   "CX",   "CY0",  "CY9",   // 81-90
    "D2",   "D4",   "D6",   "DL",   "DU",   "E3",   "E4",   "EA",   "EA6",  "EA8",   // 91-100
    "EA9",  "EI",   "EK",   "EL",   "EP",   "ER",   "ES",   "ET",   "EU",   "EX",    // 101-110
    "EY",   "EZ",   "F",    "FG",   "FH",   "FJ",   "FK",   "FKC",  "FM",   "FO",    // 111-120
    "FOA",  "FOC",  "FOM",  "FP",   "FR",   "FRG",  "FRJ",  "FRT",  "FT5W", "FT5X",  // 121-130
    "FT5Z", "FW",   "FY",   "M",    "MD",   "MI",   "MJ",   "MM",   "MU",   "MW",    // 131-140
    "H4",   "H40",  "HA",   "HB",   "HB0",  "HC",   "HC8",  "HH",   "HI",   "HK",    // 141-150
    "HK0A", "HK0M", "HL",   "HM",   "HP",   "HR",   "HS",   "HV",   "HZ",   "I",     // 151-160
    "IS",   "IS0",  "J2",   "J3",   "J5",   "J6",   "J7",   "J8",   "JA",   "JDM",   // 161-170
    "JDO",  "JT",   "JW",   "JX",   "JY",   "K",    "KG4",  "KH0",  "KH1",  "KH2",   // 171-180
    "KH3",  "KH4",  "KH5",  "KH5K", "KH6",  "KH7",  "KH8",  "KH9",  "KL",   "KP1",   // 181-190
    "KP2",  "KP4",  "KP5",  "LA",   "LU",   "LX",   "LY",   "LZ",   "OA",   "OD",    // 191-200
    "OE",   "OH",   "OH0",  "OJ0",  "OK",   "OM",   "ON",   "OX",   "OY",   "OZ",    // 201-210
    "P2",   "P4",   "PA",   "PJ2",  "PJ7",  "PY",   "PY0F", "PT0S", "PY0T", "PZ",    // 211-220
    "R1F",  "R1M",  "S0",   "S2",   "S5",   "S7",   "S9",   "SM",   "SP",   "ST",    // 221-230
    "SU",   "SV",   "SVA",  "SV5",  "SV9",  "T2",   "T30",  "T31",  "T32",  "T33",   // 231-240
    "T5",   "T7",   "T8",   "T9",   "TA",   "TF",   "TG",   "TI",   "TI9",  "TJ",    // 241-250
    "TK",   "TL",   "TN",   "TR",   "TT",   "TU",   "TY",   "TZ",   "UA",   "UA2",   // 251-260
    "UA9",  "UK",   "UN",   "UR",   "V2",   "V3",   "V4",   "V5",   "V6",   "V7",    // 261-270
    "V8",   "VE",   "VK",   "VK0H", "VK0M", "VK9C", "VK9L", "VK9M", "VK9N", "VK9W",  // 271-280
    "VK9X", "VP2E", "VP2M", "VP2V", "VP5",  "VP6",  "VP6D", "VP8",  "VP8G", "VP8H",  // 281-290
    "VP8O", "VP8S", "VP9",  "VQ9",  "VR",   "VU",   "VU4",  "VU7",  "XE",   "XF4",   // 291-300
    "XT",   "XU",   "XW",   "XX9",  "XZ",   "YA",   "YB",   "YI",   "YJ",   "YK",    // 301-310
    "YL",   "YN",   "YO",   "YS",   "YU",   "YV",   "YV0",  "Z2",   "Z3",   "ZA",    // 311-320
    "ZB",   "ZC4",  "ZD7",  "ZD8",  "ZD9",  "ZF",   "ZK1N", "ZK1S", "ZK2",  "ZK3",   // 321-330
    "ZL",   "ZL7",  "ZL8",  "ZL9",  "ZP",   "ZS",   "ZS8",  "KC4",  "E5",            // 331-339
};

constexpr std::array<pfxtext, 339> make_pfx() {
  std::array<pfxtext, 339> t{};
  for (std::size_t k = 0; k < t.size(); ++k)
    t[k] = pfxtext(pfx_entries[k]);
  return t;
}

// A text up to (not including) its first blank.
std::string_view to_first_blank(std::string_view s) {
  return s.substr(0, std::min(s.find(' '), s.size()));
}

}  // namespace

// Table code k (1..339) selects pfx[k - 1].
constexpr std::array<pfxtext, 339> pfx = make_pfx();
// Table code 401..412 selects sfx.at(code - 400).
constexpr ftext<12> sfx("P0123456789A");
// The shared add-on prefix of block `pfxcom`: nothing assigns it, so it holds
// its initial eight NUL characters for the whole run.
constexpr addpfxtext addpfx(std::string_view("\0\0\0\0\0\0\0\0", 8));

static_assert(
    [] {
      for (std::string_view e : pfx_entries)
        if (e.empty() || e.size() > 4 || e.find(' ') != std::string_view::npos) return false;
      return true;
    }(),
    "every pfx entry has one to four characters, so each ends in a blank");
static_assert(pfx[0] == pfxtext("1A") && pfx[113] == pfxtext("FG") && pfx[338] == pfxtext("E5"));

void getpfx2(std::int32_t tablecode, calltext& callsign) {
  getpfx2(tablecode, callsign, addpfx);
}

void getpfx2(std::int32_t tablecode, calltext& callsign, const addpfxtext& addon) {
  // Codes above 450 belong to the second callsign and use the same tables.
  std::int32_t k = tablecode;
  if (k > 450) k -= 450;

  if (k >= 1 && k <= 339) {
    // Prefix from the table; the result is cut to 12 characters.
    callsign = calltext(std::string(to_first_blank(pfx[k - 1].view())) + "/" + callsign.str());
  } else if (k >= 401 && k <= 412) {
    // Suffix from the table; a base callsign of 12 characters loses the
    // suffix to the cut.
    callsign = calltext(std::string(to_first_blank(callsign.view())) + "/" + sfx.at(k - 400));
  } else if (k == 449) {
    // The add-on prefix. Attached as it is, the empty `addpfx` would put
    // eight NUL characters and a slash in front of the callsign, which the
    // unpacker then cuts down to nothing: the receiver would show NUL bytes
    // and lose the callsign. So a NUL counts as a blank, and an add-on prefix
    // that is empty (all NUL or blank) adds nothing: the callsign stays as it
    // is, and no NUL can reach the text. A non-empty one goes in front up to
    // its first blank, or with all eight characters when it has no blank or
    // begins with one.
    addpfxtext a = addon;
    for (std::size_t p = 1; p <= 8; ++p)
      if (a.at(p) == '\0') a.at(p) = ' ';
    if (a.blank()) return;
    const std::string_view used = a.at(1) == ' ' ? a.view() : to_first_blank(a.view());
    callsign = calltext(std::string(used) + "/" + callsign.str());
  }
  // Any other code changes nothing.
}

}  // namespace vesk::message
