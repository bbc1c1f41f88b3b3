// Property tests over many generated messages and payloads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::pack;
using testing::shown;
using testing::unpack;
using testing::words_text;

class generator {
 public:
  explicit generator(std::uint32_t seed) : rng_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < percent; }
  char letter() { return static_cast<char>('A' + below(26)); }
  char digit() { return static_cast<char>('0' + below(10)); }
  char alnum() { return below(36) < 10 ? digit() : letter(); }

  // A standard callsign of `min`..6 characters (the digit in position 2 or 3
  // of the six-character form). Never "3D0" with a letter after it: that
  // reads back as seven characters, "3DA0XYZ", of which packcall keeps six.
  // Never three digits first: after "CQ " they read as CQ with a number.
  std::string call(std::size_t min = 2) {
    for (;;) {
      std::string s;
      if (chance(50)) {
        s += alnum();  // digit in position 2: 1..3 letters after it
        s += digit();
        for (int i = 0, n = 1 + below(3); i < n; ++i)
          s += letter();
      } else {
        s += alnum();  // digit in position 3
        s += alnum();
        s += digit();
        for (int i = 0, n = below(4); i < n; ++i)
          s += letter();
      }
      if (s.size() < min) continue;
      if (s.size() == 6 && s.substr(0, 3) == "3D0") continue;
      if (s[0] <= '9' && s[1] <= '9' && s[2] <= '9') continue;
      return s;
    }
  }

  std::string grid() {
    for (;;) {
      std::string s = {static_cast<char>('A' + below(18)), static_cast<char>('A' + below(18)),
                       digit(), digit()};
      if (s[1] == 'R' && s[3] >= '5') continue;  // polar band: see polar()
      // The KA and LA squares are reports; typed as locators, KA20..KA49 and
      // LA20..LA49 come back as -30..-01 and R-30..R-01, which have codes
      // of their own.
      if ((s[0] == 'K' || s[0] == 'L') && s[1] == 'A') continue;
      return s;
    }
  }

  // A polar-band locator whose table code is one of the first callsign
  // (1..339 prefixes, 401..412 suffixes).
  std::string polar() {
    const std::int32_t k = chance(80) ? 1 + below(339) : 401 + below(12);
    loctext g;
    k2grid(k, g);
    return g.sub<4>(1, 4).str();
  }

  std::string report() {
    const int n = below(100) - 50;
    switch (below(6)) {
      case 0:
        return std::to_string(n);
      case 1:
        return (n < 0 ? "-" : "+") + two(std::abs(n));
      case 2:
        return "R" + std::string(n < 0 ? "-" : "+") + two(std::abs(n));
      case 3:
        return "-" + two(1 + below(30));
      case 4:
        return "R-" + two(1 + below(30));
      default: {
        const char* w[] = {"RO", "RRR", "73", "OOO", "-100"};
        return w[below(5)];
      }
    }
  }

  std::string prefix() {
    if (chance(50)) return std::string(pfx[below(339)].trimmed());
    for (;;) {
      std::string s;
      for (int i = 0, n = 1 + below(4); i < n; ++i)
        s += alnum();
      if (s.size() >= 3 && s[0] <= '9' && s[1] <= '9' && s[2] <= '9') continue;  // as call()
      return s;
    }
  }
  std::string suffix() {
    if (chance(50)) return std::string(1, sfx.at(1 + below(12)));
    std::string s;
    for (int i = 0, n = 1 + below(3); i < n; ++i)
      s += alnum();
    return s;
  }
  // A callsign with a prefix or suffix that getpfx1 reads as such: a base
  // of five or six characters leaves no doubt which side is which.
  std::string affixed() { return chance(50) ? prefix() + "/" + call(5) : call(5) + "/" + suffix(); }

  std::string lower_some(std::string s) {
    if (chance(20))
      for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z' && chance(50)) ch = static_cast<char>(ch - 'A' + 'a');
    return s;
  }

  // A message of the standard form.
  std::string standard() {
    std::string w1, w2, w3;
    bool plain_call1 = false;
    switch (below(8)) {
      case 0:
        w1 = "CQ";
        break;
      case 1:
        w1 = "CQ " + std::to_string(100 + below(900)).substr(0, 3);
        break;
      case 2:
        w1 = "QRZ";
        break;
      case 3:
        w1 = "DE";
        break;
      case 4:
        w1 = affixed();
        break;
      default:
        w1 = call(4);
        plain_call1 = true;
    }
    switch (below(10)) {
      case 0:
        w2 = affixed();
        break;
      case 1: {
        const char* w[] = {"CQ", "QRZ", "DE"};
        w2 = w[below(3)];
        break;
      }
      case 2:
      case 3:
        w2 = affixed();
        break;
      default:
        w2 = call();
    }
    switch (below(5)) {
      case 0:
        w3 = "";
        break;
      case 1:
        w3 = report();
        break;
      case 2:
        // Far-north grids come back as the first callsign's prefix or suffix
        // (a fixed point with an ordinary first callsign, whose affix then
        // re-splits the same way), or as a grid after CQ, QRZ or DE with a
        // prefix or suffix. Elsewhere they stand for something else.
        w3 = plain_call1 ? polar() : grid();
        break;
      default:
        w3 = grid();
    }
    std::string m = w1 + gap() + w2;
    if (!w3.empty() || chance(30)) m += gap() + w3;
    if (!w3.empty() && chance(10)) m += gap() + "RRR";
    return lower_some(m);
  }
  std::string gap() { return chance(90) ? " " : std::string(1 + below(2), ' '); }

  // Free text whose first word is no callsign (letters only, three or more)
  // and which uses only the free-text alphabet with single blanks.
  std::string free_text() {
    std::string s;
    for (int i = 0, n = 3 + below(4); i < n; ++i)
      s += letter();
    if (s == "QRZ") s = "QRX";
    const std::string_view alpha = freetext_alphabet;
    while (s.size() < static_cast<std::size_t>(13 + below(9))) {
      const char ch = alpha[below(static_cast<int>(alpha.size()))];
      if (ch == ' ' && s.back() == ' ') continue;
      s += ch;
    }
    return s;
  }

  std::mt19937& rng() { return rng_; }

 private:
  static std::string two(int n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
  }
  std::mt19937 rng_;
};

// Unpacking the words of a packed message and packing the text again gives
// the same words (msgsent is a fixed point of the payload), for every message
// of the standard form that packs as such, and for free text that stays free
// text.
TEST(Property, UnpackThenRepackGivesTheSameWords) {
  generator gen(20240603);
  int standard = 0, free = 0;
  for (int i = 0; i < 200000; ++i) {
    const bool want_free = gen.chance(20);
    const std::string m = want_free ? gen.free_text() : gen.standard();
    int text = -1;
    const words6 w = pack(m, text);
    if (want_free) {
      ASSERT_EQ(text, 1) << m;
    }
    if (text == 1 && !want_free) continue;  // e.g. a first-callsign affix with a grid
    (text ? free : standard)++;
    const std::string sent = unpack(w);
    int text2 = -1;
    const words6 w2 = pack(sent, text2);
    ASSERT_EQ(text2, text) << shown(m) << " -> " << shown(sent);
    ASSERT_EQ(w2, w) << shown(m) << " -> " << shown(sent) << "\n"
                     << words_text(w) << "\n"
                     << words_text(w2);
    // And msgsent is then stable as a text, too.
    ASSERT_EQ(unpack(w2), sent);
  }
  EXPECT_GT(standard, 100000);
  EXPECT_GT(free, 30000);
}

// A first callsign with a prefix or suffix of the tables and a plain second
// callsign: whenever free text would carry the message whole, the message
// arrives whole, whatever the base callsign holds (a seventh character, a
// "3D0" form) and whether "OOO" follows.
TEST(Property, FirstCallAffixArrivesWholeWhenFreeTextWould) {
  generator gen(11);
  int whole_by_free_text = 0;
  for (int i = 0; i < 50000; ++i) {
    std::string base = "3D0";
    if (gen.chance(70)) base = gen.call(3);
    for (int n = gen.below(3) + (base == "3D0" ? 1 : 0); n > 0; --n)
      base += gen.letter();
    const std::string w1 = gen.chance(50) ? std::string(pfx[gen.below(339)].trimmed()) + "/" + base
                                          : base + "/" + sfx.at(1 + gen.below(12));
    std::string m = w1 + " " + gen.call();
    if (gen.chance(20)) m += " OOO";
    m = gen.lower_some(m);
    int text = -1;
    msgtext normalised;
    const words6 w = pack(m, text, &normalised);
    std::int32_t a = 0, b = 0, t = 0;
    packtext(normalised, a, b, t);
    const bool free_text_whole = unpack(testing::words_of({a, b, t + 32768})) == normalised.str();
    if (free_text_whole) {
      ASSERT_EQ(unpack(w), normalised.str()) << shown(m) << " " << words_text(w);
    }
    if (free_text_whole && text == 1) ++whole_by_free_text;
  }
  EXPECT_GT(whole_by_free_text, 100);
}

// Every payload: unpackmsg gives 22 characters drawn from the characters a
// receiver can show, never a NUL; packing that text again never fails.
TEST(Property, AnyWordsUnpackToShowableText) {
  generator gen(7);
  const std::string_view showable = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-./?";
  for (int i = 0; i < 200000; ++i) {
    words6 w{};
    for (auto& x : w)
      x = gen.below(64);
    // Steer a third of them into the interesting standard ranges.
    if (i % 3 == 0) {
      w[0] = 62 + gen.below(2);  // callcode1 near and above ncalls
      w[9] &= 7;                 // gridcode below 32768
    }
    const std::string s = unpack(w);
    ASSERT_EQ(s.size(), 22u);
    for (char ch : s)
      ASSERT_NE(showable.find(ch), std::string_view::npos) << shown(s) << " " << words_text(w);
    int text = -1;
    words6 w2{};
    msgtext m(s);
    packmsg(m, w2, text);
    for (auto x : w2)
      ASSERT_TRUE(x >= 0 && x <= 63);
  }
}

// Any 22 bytes are a possible message: the result is a payload (or the nchar
// stop, for a control character in a prefix or suffix), and its text is
// showable.
TEST(Property, AnyBytesAreSafeInput) {
  generator gen(99);
  int stops = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string bytes(22, ' ');
    const int mode = i % 4;
    for (char& ch : bytes) {
      int v = gen.below(256);
      if (mode == 1) v = gen.chance(30) ? ' ' : v;                         // with words
      if (mode == 2) v = gen.chance(20) ? '/' : gen.chance(20) ? ' ' : v;  // slashes
      if (mode == 3) v = gen.chance(50) ? ' ' : v < 32 ? v : 'A' + v % 26;
      ch = static_cast<char>(v);
    }
    if (i % 7 == 0) bytes.replace(0, 3, "CQ ");
    msgtext m(bytes);
    words6 w{};
    int text = -1;
    try {
      packmsg(m, w, text);
    } catch (const invalid_character& e) {
      ++stops;
      const std::string line = e.line();
      ASSERT_EQ(line.substr(0, 31), " Invalid character in callsign ");
      const auto code = static_cast<unsigned char>(line[31]);
      ASSERT_LT(code, 32);
      ASSERT_EQ(line.substr(32), " " + std::to_string(code));
      continue;
    }
    ASSERT_TRUE(text == 0 || text == 1);
    for (auto x : w)
      ASSERT_TRUE(x >= 0 && x <= 63);
    const std::string s = unpack(w);
    ASSERT_EQ(s.find('\0'), std::string::npos);
  }
  EXPECT_GT(stops, 0);
}

}  // namespace
}  // namespace vesk::message
