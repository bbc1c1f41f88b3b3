#include <array>
#include <string_view>

#include "corpus/corpus.h"
#include "message/message.h"

namespace vesk::corpus {
namespace {

constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Prefixes of ordinary callsigns: one letter or two.
constexpr std::array<std::string_view, 40> prefixes = {
    "K",  "N",  "W",  "G",  "F",  "I",  "M",  "R",  "AA", "KB", "DL", "JA", "VK", "PY",
    "LU", "EA", "OH", "SM", "ZL", "VE", "UA", "OK", "SP", "YO", "HA", "PA", "ON", "OE",
    "HB", "LA", "OZ", "ES", "YL", "LY", "EI", "CT", "IK", "UR", "ZS", "JH"};
constexpr std::array<std::string_view, 12> phrases = {
    "TNX FER QSO", "GL ES 73",   "TU 73 GL", "HW CPY?",  "QRZ?",        "PSE AGN",
    "NEW ANT 73",  "TNX RPT 73", "CUL 73",   "QSB HERE", "QRM PSE RPT", "5W DIPOLE"};

class drawer {
 public:
  drawer(const channel::stream& s, std::uint32_t draw) : s_(s), n_(draw) {}
  std::int64_t pick(std::int64_t count) { return s_.integer(n_++, 0, count - 1); }
  char letter() { return letters[pick(26)]; }
  char digit() { return static_cast<char>('0' + pick(10)); }

 private:
  const channel::stream& s_;
  std::uint32_t n_;
};

std::string callsign(drawer& d) {
  std::string c(prefixes[d.pick(prefixes.size())]);
  c += d.digit();
  const std::int64_t n = 1 + d.pick(3);  // 1 to 3 letters
  for (std::int64_t i = 0; i < n; ++i)
    c += d.letter();
  return c;
}

// A locator that is sent as a grid: not of the far north (second letter R,
// whose codes stand for prefixes and suffixes) nor of the band that KA and LA
// share with the reports (second letter A).
std::string grid(drawer& d) {
  std::string g;
  g += letters[d.pick(18)];
  g += letters[1 + d.pick(16)];
  g += d.digit();
  g += d.digit();
  return g;
}

std::string report(drawer& d) {
  const int v = 1 + static_cast<int>(d.pick(30));
  return std::string(v < 10 ? "-0" : "-") + std::to_string(v);
}

std::string tableprefix(drawer& d) {
  return std::string(message::pfx[d.pick(message::pfx.size())].trimmed());
}

std::string tablesuffix(drawer& d) {
  return std::string(1, message::sfx.at(1 + d.pick(12)));
}

// One message of a kind drawn from the traffic's mix.
std::string drawmessage(const channel::stream& s, std::uint32_t draw) {
  drawer d(s, draw);
  // Kinds of message by their share of traffic, in parts of 100.
  const std::int64_t kind = d.pick(100);
  const std::string a = callsign(d), b = callsign(d);
  if (kind < 22) return "CQ " + a + " " + grid(d);
  if (kind < 27) {
    const int n = static_cast<int>(d.pick(1000));
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return "CQ " + std::string(buf) + " " + a + " " + grid(d);
  }
  if (kind < 45) return a + " " + b + " " + grid(d);
  if (kind < 60) return a + " " + b + " " + report(d);
  if (kind < 70) return a + " " + b + " R" + report(d);
  if (kind < 75) return a + " " + b + " RO";
  if (kind < 81) return a + " " + b + " RRR";
  if (kind < 87) return a + " " + b + " 73";
  if (kind < 90) return "CQ " + tableprefix(d) + "/" + a + " " + grid(d);
  if (kind < 92) return "CQ " + a + "/" + tablesuffix(d) + " " + grid(d);
  if (kind < 94) return tableprefix(d) + "/" + a + " " + b;
  if (kind < 95) return a + "/" + tablesuffix(d) + " " + b;
  return std::string(phrases[d.pick(phrases.size())]);
}

}  // namespace

// A drawn message that the mode would not carry whole (a compound callsign
// that the prefix and suffix rules turn into free text, say) is drawn again,
// from draws of its own, so that every message arrives as it was sent.
std::string randommessage(const channel::stream& s, std::uint32_t draw) {
  constexpr std::uint32_t drawsper = 32;  // more than one message takes
  for (std::uint32_t attempt = 0;; ++attempt) {
    const std::string m = drawmessage(s, draw + attempt * drawsper);
    msgtext sent;
    coding::tones t;
    int text = 0;
    coding::genvesk(msgtext(m), 1, sent, t, text);
    if (sent.trimmed() == m || attempt == 15) return m;
  }
}

}  // namespace vesk::corpus
