// Message source coding: a 22-character message to the 72-bit payload (twelve
// 6-bit words) and back, with the callsign, grid/report, free-text and
// prefix/suffix field coders it is built from.
//
// Texts are fixed-width and blank-padded (vesk::ftext). Routines that rewrite a
// text argument in place take it by non-const reference; that rewrite is part
// of their contract.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/text.h"

namespace vesk::message {

using calltext = ftext<12>;   // a callsign word
using gridtext = ftext<4>;    // a grid or report word
using loctext = ftext<6>;     // a full six-character locator
using affixtext = ftext<4>;   // a prefix or suffix text (`psfx`)
using addpfxtext = ftext<8>;  // the shared add-on prefix `addpfx`
using pfxtext = ftext<5>;     // an entry of the prefix table `pfx`

// `i4msg6bitwords`: the payload, word 1 (index 0) most significant, each 0..63.
using words6 = std::array<std::int32_t, 12>;

// Callsign-field values below `ncalls` are standard callsigns.
inline constexpr std::int32_t ncalls = 262177560;  // 37*36*10*27*27*27
// Grid-field values below `ngrids` are four-character locators.
inline constexpr std::int32_t ngrids = 32400;  // 180*180

// The callsign alphabet `c`: index i is the character whose `nchar` is i.
inline constexpr std::string_view c = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ ";

// The free-text alphabet: a character's code is its index.
inline constexpr std::string_view freetext_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ +-./?";

// Raised by `nchar` for a character with code 0..31. what() is the complete
// line the program prints on standard output before it stops with a failure
// status: " Invalid character in callsign " followed by the character, a
// blank and its numeric code.
// The character itself may be a NUL, which ends what() early: print line()
// to get all of it.
class invalid_character : public std::runtime_error {
 public:
  explicit invalid_character(const std::string& line) : std::runtime_error(line), line_(line) {}
  // The whole line, NUL character included.
  const std::string& line() const noexcept { return line_; }

 private:
  std::string line_;
};

// ---- Message layer ----------------------------------------------------------

// Packs `msg` into the payload. `msg` is normalised in place (upper case,
// surplus blanks removed, "CQ DX " -> "CQ9DX "). `text` is 1 when the message
// went as free text, else 0. Any 22 bytes are accepted; the only failure is
// the nchar stop (invalid_character) for a control character in a "/" prefix
// or suffix. A first callsign with a prefix or suffix while the second has
// none sends its prefix/suffix table code (see getpfx2) in the grid
// field when the prefix is an entry of `pfx` or the suffix a character of
// `sfx` and there is no third word to displace, unless that form would not
// arrive as the normalised message while free text would; otherwise it goes
// as free text (details in packmsg.cpp).
void packmsg(msgtext& msg, words6& i4msg6bitwords, int& text);

// The 22-character text that the twelve words (each 0..63; taken modulo 64)
// stand for: always 22 defined, showable characters, never a NUL. A callsign
// field with no word of its own shows "CQ", "QRZ", "CQ nnn" (and "DE" in the
// second field) when it holds one of those values, and nothing (blanks)
// otherwise.
void unpackmsg(const words6& i4msg6bitwords, msgtext& msg);

// ---- Callsign field ---------------------------------------------------------

// Character value: digits 0-9, letters of either case 10-35, any other
// character with code 32 or above (including 128..255) 36. Throws
// invalid_character for codes 0..31.
int nchar(char ch);

// `callcode` of the first six characters of `callsign` (a callsign, "CQ", "CQ"
// with a three-digit number, "QRZ" or "DE"). Characters 7..12 are neither read
// nor changed. The "3DA0" form is rewritten in place to "3D0". `text` is set
// when the field is none of these; `callcode` is then left unassigned.
void packcall(calltext& callsign, std::int32_t& callcode, bool& text);

// Text of a 28-bit `callcode` (0 .. 2^28-1). `word` is written only for
// standard callsigns (below `ncalls`); `callform` 0..7; `psfx` written only for
// `callform` 1..7 (three characters for 4..6). Callers pass `psfx` as blanks.
void unpackcall(std::int32_t callcode, calltext& word, int& callform, affixtext& psfx);

// ---- Grid and report field --------------------------------------------------

// `gridcode` (0..32464) of a grid word: a locator, a report -50..49 (rewritten
// in place to its "KA" square, or "LA" with a leading R), -01..-30, R-01..R-30,
// "RO", "RRR", "73" or blank. `text` is set when it is none of these; `gridcode`
// and `grid` are then unchanged.
void packgrid(gridtext& grid, std::int32_t& gridcode, bool& text);

// Text of a `gridcode` (0..32767); values that stand for nothing give blanks.
void unpackgrid(std::int32_t gridcode, gridtext& grid);

// Centre of the subsquare of a locator, in single precision; longitude positive
// west. A missing subsquare counts as "mm".
void grid2deg(const loctext& grid0, float& westlon, float& northlat);

// The six-character locator of a position (longitude positive west).
void deg2grid(float westlon, float northlat, loctext& grid);

// Prefix/suffix table code 1..900 of a locator of the band 85..90 N (subsquare
// "ma"), 0 for a locator further south.
void grid2k(const loctext& grid, std::int32_t& tablecode);

// Inverse of grid2k for `tablecode` >= 1 (subsquare always "ma" for 1..900).
void k2grid(std::int32_t tablecode, loctext& grid);

// ---- Free text --------------------------------------------------------------

// The first 13 characters of `msg` as three field values: two 28-bit values and
// the 15-bit third value (without the free-text marker).
void packtext(const msgtext& msg, std::int32_t& callcode1, std::int32_t& callcode2,
              std::int32_t& gridcode);

// 13 characters of the free-text alphabet and 9 blanks; bit 15 of `gridcode`
// (the marker) is ignored.
void unpacktext(std::int32_t callcode1, std::int32_t callcode2, std::int32_t gridcode,
                msgtext& msg);

// ---- Callsign prefixes and suffixes -----------------------------------------

// Splits a compound callsign word: on success `callsign` becomes the base
// callsign. `affixcode` -1 (slash but no usable form), 0 (nothing to code) or
// the base-37 prefix/suffix code; `affixform` 0 none, 1 prefix, 2 suffix.
// Throws invalid_character (through nchar) for a control character in the
// prefix or suffix.
void getpfx1(calltext& callsign, std::int32_t& affixcode, int& affixform);

// Attaches the prefix or suffix that `tablecode` (any value) stands for:
// 1..339 (and 451..789) an entry of `pfx` in front, 401..412 (851..862) a
// character of `sfx` behind, 449 (899) the add-on prefix `addpfx`, which is
// empty and so adds nothing; any other code changes nothing. The result is cut
// to 12 characters.
void getpfx2(std::int32_t tablecode, calltext& callsign);

// The same with an explicit add-on prefix for code 449 (899) in place of the
// shared `addpfx`: an add-on prefix that is all NUL or blank adds nothing, a
// NUL in it counts as a blank. getpfx2(k, cs) is getpfx2(k, cs, addpfx).
void getpfx2(std::int32_t tablecode, calltext& callsign, const addpfxtext& addon);

// The tables of getpfx2 (defined in getpfx2.cpp): `pfx` entry k (table code
// 1..339) is pfx[k - 1], one to four characters and blanks; `sfx` character
// k - 400 (table code 401..412) is sfx.at(k - 400), "P0123456789A".
extern const std::array<pfxtext, 339> pfx;
extern const ftext<12> sfx;
// The shared add-on prefix (block `pfxcom`). Nothing assigns it:
// it holds eight NUL characters for the whole run.
extern const addpfxtext addpfx;

}  // namespace vesk::message
