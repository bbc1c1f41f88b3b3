// Any 22 bytes through genvesk: packing, unpacking, encoding, interleaving,
// grouping, Gray code and the frame. Checked:
// - a control character stop (invalid_character) only for a message that
//   holds a control character before its first NUL, and then with its line;
// - tone 0 at the 16 sync positions and 1..8 at the others;
// - msgsent is 22 printable characters;
// - ncheck != 0 gives the same msgsent and text and leaves the tones alone;
// - a leading blank changes nothing;
// - the tones, decoded again with clean soft decisions, give back msgsent
//   (blank when it holds the reserved "000AAA ").
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "coding/coding.h"

namespace {

using namespace vesk;
using fuzz::require;

struct result {
  msgtext msgsent;
  coding::tones i4tones;
  int text = -1;
};

bool hascontrol(const msgtext& m) {
  for (char ch : m.c) {
    if (ch == '\0') return false;
    if (static_cast<unsigned char>(ch) < 32) return true;
  }
  return false;
}

// The receive side on clean tones: tone to Gray value, Gray code undone,
// symbols to bits, interleaving undone, every bit a confident soft decision.
msgtext decodetones(const coding::tones& i4tones) {
  std::array<std::int32_t, coding::ndata> sym{};
  int n = 0;
  for (int j = 0; j < coding::nframe; ++j)
    if (coding::isync[j] == 0) sym[n++] = coding::igray(i4tones[j] - 1, -1);
  std::array<std::uint8_t, 3 * coding::ndata> bits{};
  coding::unpackbits(sym, coding::ndata, 3, bits);
  std::array<std::uint8_t, coding::nsym2> codebits{};
  coding::interleave9(std::span<const std::uint8_t, coding::nsym2>(bits.data(), coding::nsym2), -1,
                      codebits);
  std::array<std::uint8_t, coding::nsym2> soft{};
  for (int i = 0; i < coding::nsym2; ++i)
    soft[i] = codebits[i] != 0 ? 138 : 118;
  int ncycbit = 0;
  msgtext msg;
  coding::decode9(soft, 1000, ncycbit, msg);
  require(ncycbit == 1, "decode9: clean symbols did not decode straight down the tree");
  return msg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < msgtext::size) return 0;
  msgtext msg0(std::string_view(reinterpret_cast<const char*>(data), msgtext::size));

  result r;
  r.i4tones.fill(-1);
  try {
    coding::genvesk(msg0, 0, r.msgsent, r.i4tones, r.text);
  } catch (const message::invalid_character& e) {
    require(hascontrol(msg0), "genvesk: invalid character without a control character");
    // The line names the character itself and its code.
    const std::string& line = e.line();
    constexpr std::string_view lead = " Invalid character in callsign ";
    require(line.size() > lead.size() + 2 && line.starts_with(lead),
            "genvesk: the stop's line is not the expected one");
    const auto ch = static_cast<unsigned char>(line[lead.size()]);
    require(ch < 32 && msg0.view().find(static_cast<char>(ch)) != std::string_view::npos &&
                line.substr(lead.size() + 1) == " " + std::to_string(ch),
            "genvesk: the stop's line does not name a character of the message");
    return 0;
  }
  require(r.text == 0 || r.text == 1, "genvesk: text flag not 0 or 1");
  for (int i = 0; i < coding::nframe; ++i) {
    if (coding::isync[i] != 0)
      require(r.i4tones[i] == 0, "genvesk: sync position without tone 0");
    else
      require(r.i4tones[i] >= 1 && r.i4tones[i] <= 8, "genvesk: data tone outside 1..8");
  }
  require(fuzz::printable(r.msgsent.view()), "genvesk: msgsent not printable");

  // Only pack and unpack: the tones stay as they were.
  result c;
  c.i4tones.fill(-7);
  coding::genvesk(msg0, 1, c.msgsent, c.i4tones, c.text);
  require(c.msgsent == r.msgsent && c.text == r.text, "genvesk: ncheck changes msgsent or text");
  require(std::all_of(c.i4tones.begin(), c.i4tones.end(), [](int t) { return t == -7; }),
          "genvesk: ncheck != 0 wrote the tones");

  // One more leading blank, the last (blank) character dropped: the same.
  if (msg0[msgtext::size - 1] == ' ') {
    const msgtext shifted(" " + std::string(msg0.view().substr(0, msgtext::size - 1)));
    result s;
    coding::genvesk(shifted, 0, s.msgsent, s.i4tones, s.text);
    require(s.msgsent == r.msgsent && s.i4tones == r.i4tones && s.text == r.text,
            "genvesk: a leading blank changes the result");
  }

  const msgtext decoded = decodetones(r.i4tones);
  if (r.msgsent.view().find("000AAA ") != std::string_view::npos)
    require(decoded.blank(), "decode9: the reserved callsign was not refused");
  else
    require(decoded == r.msgsent, "decode9: the tones do not decode to msgsent");
  return 0;
}
