// Channel coding and symbols: bit packing, the constraint-length-32 rate-1/2
// convolutional code, the interleaver, the Gray code and the 85-symbol frame
// on the transmit side; the Fano sequential decoder and the soft-decision
// message decoder on the receive side.
//
// Bit arrays hold one bit (0 or 1) per byte. Every packing step puts the
// earliest bit in the most significant position.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/text.h"
#include "message/message.h"

namespace vesk::coding {

inline constexpr int nbits = 72;      // message bits
inline constexpr int ntail = 31;      // zero tail bits encoded after them
inline constexpr int nencoded = 103;  // nbits + ntail: bits through the encoder
inline constexpr int nsym2 = 206;     // channel bits
inline constexpr int nframe = 85;     // channel symbols of one transmission
inline constexpr int ndata = 69;      // data symbols (207 bits: 206 + one 0)

// Generator polynomials. Bit j taps the input bit that entered j steps
// earlier; both have bits 0 and 31 set.
inline constexpr std::uint32_t poly1 = 0xf2d05351u;
inline constexpr std::uint32_t poly2 = 0xe4613c47u;

// `partab`: entry i is 1 when i has an odd number of one bits.
inline constexpr std::array<std::uint8_t, 256> partab = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int p = 0;
    for (int b = i; b != 0; b >>= 1)
      p ^= b & 1;
    t[i] = static_cast<std::uint8_t>(p);
  }
  return t;
}();
static_assert(partab[0] == 0 && partab[1] == 1 && partab[3] == 0 && partab[255] == 0);

// Parity of a 32-bit value in two folds and a table lookup.
constexpr int parity(std::uint32_t x) {
  x ^= x >> 16;
  return partab[(x ^ (x >> 8)) & 255];
}

// `isync`: 1 at the 16 sync positions of the frame, 0 at the 69 data
// positions. Index 0 is frame position 1.
inline constexpr std::array<std::int32_t, nframe> isync = [] {
  std::array<std::int32_t, nframe> t{};
  for (int p : {1, 2, 5, 10, 16, 23, 33, 35, 51, 52, 55, 60, 66, 73, 83, 85})
    t[p - 1] = 1;
  return t;
}();

using msgbytes = std::array<std::uint8_t, 13>;   // `data0`: 72 message bits + zero tail
using tones = std::array<std::int32_t, nframe>;  // `i4tones`: 0 sync, 1..8 data
using metrictable = std::array<std::array<std::int32_t, 2>, 256>;  // `mettab`[s][b]

// ---- Bit packing --------------------------------------------------------------

// Groups bits 1..n*m into words `sym`(1..n) of m bits (1 <= m <= 31), the first
// bit of each group most significant. n <= 0 does nothing. A width outside
// 1..31 or an array too short for n words of m bits stops the program.
void packbits(std::span<const std::uint8_t> bits, int n, int m, std::span<std::int32_t> sym);

// Spreads the low m bits of `sym`(1..n) into bits 1..n*m, most significant
// first. n <= 0 does nothing. Misuse stops the program as for packbits.
void unpackbits(std::span<const std::int32_t> sym, int n, int m, std::span<std::uint8_t> bits);

// ---- Convolutional encoder ----------------------------------------------------

// The twelve words as 9 bytes of message bits (word 1 bit 5 first, most
// significant) and 4 zero bytes.
void entail(const message::words6& i4msg6bitwords, msgbytes& data0);

// Encodes the bits of `dat` (byte 1 bit 7 first) into `nsym` channel bits (two
// per input bit, first polynomial first). nsym <= 0 writes nothing; an odd nsym
// completes its last pair, writing nsym + 1 bits. An nsym above 208, or more
// bits than `symbol` holds, stops the program.
void encode232(const msgbytes& dat, int nsym, std::span<std::uint8_t> symbol);

// ---- Interleaver --------------------------------------------------------------

// direction > 0: ib(j0(i)) = ia(i); direction <= 0: ib(i) = ia(j0(i)), with j0
// the bit-reversal permutation of 0..205. Overlapping ia and ib stop the
// program.
void interleave9(std::span<const std::uint8_t, nsym2> ia, int direction,
                 std::span<std::uint8_t, nsym2> ib);

// ---- Gray code ----------------------------------------------------------------

// direction > 0: binary to Gray; direction <= 0: Gray to binary. A negative
// value stops the program.
int igray(int value, int direction);

// ib(i) = igray(in(i), direction) for i = 1..n; n <= 0 writes nothing. Arrays
// shorter than n stop the program.
void graycode(std::span<const std::int32_t> in, int n, int direction, std::span<std::int32_t> ib);

// ---- Channel symbol generation ------------------------------------------------

// The 85 tones of one message. `msg0` may end early with a NUL. `msgsent` is the
// text a receiver will show; `text` the free-text flag of packmsg. With a
// non-zero `ncheck` only `msgsent` and `text` are set and `i4tones` is left as
// it was. Throws message::invalid_character (see nchar).
void genvesk(const msgtext& msg0, int ncheck, msgtext& msgsent, tones& i4tones, int& text);

// ---- Fano sequential decoder --------------------------------------------------

// Decodes n bits (n <= 103, the last 31 known to be zero) from the soft symbols
// `symbol`(0 .. 2n-1) with the metric table, threshold step `ndelta` and a
// budget of `maxcycles` * n cycles. `dat` receives (n+7)/8 bytes; `ncycles` the
// cycles used plus one; `metric` the final path metric; `ierr` 0 on completion
// within the budget, -1 otherwise (then `dat` means nothing).
void fano232(std::span<const std::uint8_t> symbol, int n, const metrictable& mettab, int ndelta,
             int maxcycles, msgbytes& dat, int& ncycles, int& metric, int& ierr);

// ---- Soft-decision message decoder --------------------------------------------

// The metric table, built from `xx0` on first use and kept for the run.
const metrictable& mettab();

// Decodes the 206 soft symbols (entries beyond 206 are not read) into `msg`, or
// 22 blanks when decoding fails. `ncycbit` is the decoder's cycles per bit.
void decode9(std::span<const std::uint8_t> i1softsymbols, int maxcyc, int& ncycbit, msgtext& msg);

}  // namespace vesk::coding
