// decode9: soft-decision decoder for one transmission. It runs the Fano
// decoder over the 72 message bits and the 31-bit zero tail, accepts the result
// only when the search was cheap enough, and turns the decoded bits back into
// the message text; a failed decode yields a blank text.
//
// mettab: the integer branch-metric table of the Fano decoder, built on first
// use from the per-symbol metrics xx0 and kept for the run.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "coding/coding.h"
#include "common/require.h"

namespace vesk::coding {

namespace {

// Branch metric for receiving soft value s when a 0 was sent, before the bias
// and scaling. The entries at 0, 48, 72, 88, 96, 104, 112, 118, 120, 124, 128,
// 129, 132, 136, 138, 144, 152, 160, 164, 165, 176, 192 and from 200 up are
// fixed reference values. The others were filled in: 1.0 below 48; small
// hand-set wobbles between 0.987 and 0.992 for 48..71; linear interpolation
// between the reference values, rounded to three decimals, for 73..164, with
// 73, 79 and 91 then raised 0.002 above their left neighbours to keep the small
// rises of the curve there; and hand-set values for 166..199 that fall
// irregularly, with a few small rises, from -3.768 to the -6.0..-7.4 band.
constexpr std::array<float, 256> xx0 = {
    /*   0 */ 1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    /*   8 */ 1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    /*  16 */ 1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    /*  24 */ 1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    /*  32 */ 1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    /*  40 */ 1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,    1.0f,
    /*  48 */ 0.988f,  0.989f,  0.99f,   0.99f,   0.991f,  0.99f,   0.991f,  0.992f,
    /*  56 */ 0.991f,  0.99f,   0.991f,  0.99f,   0.989f,  0.99f,   0.989f,  0.988f,
    /*  64 */ 0.989f,  0.988f,  0.988f,  0.987f,  0.988f,  0.987f,  0.988f,  0.987f,
    /*  72 */ 0.985f,  0.987f,  0.981f,  0.98f,   0.978f,  0.976f,  0.974f,  0.976f,
    /*  80 */ 0.971f,  0.969f,  0.967f,  0.965f,  0.963f,  0.961f,  0.96f,   0.958f,
    /*  88 */ 0.956f,  0.951f,  0.946f,  0.948f,  0.937f,  0.932f,  0.927f,  0.922f,
    /*  96 */ 0.917f,  0.908f,  0.899f,  0.89f,   0.882f,  0.873f,  0.864f,  0.855f,
    /* 104 */ 0.846f,  0.829f,  0.813f,  0.796f,  0.78f,   0.763f,  0.746f,  0.73f,
    /* 112 */ 0.713f,  0.686f,  0.658f,  0.631f,  0.603f,  0.576f,  0.548f,  0.51f,
    /* 120 */ 0.472f,  0.423f,  0.373f,  0.324f,  0.274f,  0.208f,  0.141f,  0.075f,
    /* 128 */ 0.0f,    -0.079f, -0.165f, -0.252f, -0.338f, -0.43f,  -0.522f, -0.614f,
    /* 136 */ -0.706f, -0.801f, -0.895f, -0.991f, -1.088f, -1.184f, -1.28f,  -1.377f,
    /* 144 */ -1.473f, -1.577f, -1.68f,  -1.784f, -1.887f, -1.991f, -2.094f, -2.198f,
    /* 152 */ -2.301f, -2.409f, -2.517f, -2.625f, -2.733f, -2.84f,  -2.948f, -3.056f,
    /* 160 */ -3.164f, -3.261f, -3.357f, -3.454f, -3.55f,  -3.768f, -3.874f, -3.962f,
    /* 168 */ -3.941f, -4.043f, -4.157f, -4.262f, -4.238f, -4.391f, -4.56f,  -4.702f,
    /* 176 */ -4.822f, -4.955f, -5.073f, -5.041f, -5.236f, -5.391f, -5.512f, -5.466f,
    /* 184 */ -5.702f, -5.861f, -6.012f, -6.153f, -6.287f, -6.14f,  -6.355f, -6.409f,
    /* 192 */ -6.184f, -6.53f,  -6.717f, -6.602f, -6.893f, -7.041f, -6.954f, -7.213f,
    /* 200 */ -9.966f, -6.371f, -9.966f, -7.055f, -9.966f, -6.629f, -6.313f, -9.966f,
    /* 208 */ -5.858f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f,
    /* 216 */ -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f,
    /* 224 */ -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f,
    /* 232 */ -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f,
    /* 240 */ -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f,
    /* 248 */ -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f, -9.966f,
};

// Guards the table against edits that would break what the decoder relies on.
constexpr bool has_expected_shape() {
  for (int s = 0; s < 48; ++s)
    if (xx0[s] != 1.0f) return false;
  for (int s = 48; s < 72; ++s)
    if (xx0[s] < 0.987f || xx0[s] > 1.0f) return false;
  if (!(xx0[73] > xx0[72] && xx0[79] > xx0[78] && xx0[91] > xx0[90])) return false;
  if (xx0[72] != 0.985f || xx0[127] != 0.075f || xx0[128] != 0.0f) return false;
  for (int s = 129; s < 165; ++s)
    if (!(xx0[s + 1] < xx0[s])) return false;
  for (int s = 186; s < 200; ++s)
    if (xx0[s] < -7.4f || xx0[s] > -6.0f) return false;
  int floor = 0;
  for (int s = 200; s < 256; ++s)
    floor += xx0[s] == -9.966f;
  return floor == 51;
}
static_assert(has_expected_shape());

metrictable buildmettab() {
  constexpr float bias = 0.5f;  // the code rate
  constexpr float scale = 10.0f;
  metrictable t{};
  for (int s = 0; s < 256; ++s) {
    // Each step is rounded to single precision on its own; at s = 164 this
    // decides between -41 and -40.
    const float shifted = xx0[s] - bias;
    const float scaled = shifted * scale;
    t[s][0] = static_cast<std::int32_t>(std::lround(scaled));
  }
  // A 1 received as s looks like a 0 received as its mirror image about 128.
  // Soft value 0 has no mirror and keeps metric 0 for a 1.
  for (int s = 1; s < 256; ++s)
    t[s][1] = t[256 - s][0];
  return t;
}

}  // namespace

const metrictable& mettab() {
  static const metrictable table = buildmettab();
  return table;
}

void decode9(std::span<const std::uint8_t> i1softsymbols, int maxcyc, int& ncycbit, msgtext& msg) {
  require("decode9", i1softsymbols.size() >= static_cast<std::size_t>(nsym2),
          "fewer than 206 soft symbols: size", static_cast<long long>(i1softsymbols.size()));
  constexpr int ndelta = 17;  // threshold step of the search
  constexpr int nbytes = (nbits + 7) / 8;

  const metrictable& table = mettab();
  msg = msgtext{};

  msgbytes i1decodedbytes{};
  int ncycles = 0;
  int metric = 0;
  int ierr = 0;
  fano232(i1softsymbols.first(nsym2), nencoded, table, ndelta, maxcyc, i1decodedbytes, ncycles,
          metric, ierr);
  ncycbit = ncycles / nencoded;

  // A search that needed as many cycles as the limit allows for the message
  // bits alone is too likely to have wandered onto a wrong path. A failed
  // search is rejected outright as well: with a negative limit the cycle count
  // would slip under the bound.
  if (ierr != 0 || ncycles >= static_cast<std::int64_t>(nbits) * maxcyc) return;

  std::array<std::int32_t, nbytes> i4decodedbytes;
  for (int i = 0; i < nbytes; ++i)
    i4decodedbytes[i] = i1decodedbytes[i];
  std::array<std::uint8_t, nbits> i1decodedbits;
  unpackbits(i4decodedbytes, nbytes, 8, i1decodedbits);
  message::words6 i4decoded6bitwords;
  packbits(i1decodedbits, 12, 6, i4decoded6bitwords);
  message::unpackmsg(i4decoded6bitwords, msg);

  // Callsign code 0 reads "000AAA", which is what an all-zero decode gives; no
  // real message carries it.
  if (msg.view().find("000AAA ") != std::string_view::npos) msg = msgtext{};
}

}  // namespace vesk::coding
