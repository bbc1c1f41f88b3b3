// Fast copies of C library routines the sample files depend on to the bit: a
// vector sine and a vector logarithm that return exactly what the library's
// sinf and log return, and the jump-ahead of the additive feedback generator
// behind rand. Each is
// used only when a check at start finds it equal to the library in this very
// process; otherwise the callers use the library itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vesk::platform {

// ---- Sine ----------------------------------------------------------------

// How a vector of sines is evaluated.
enum class sinepath {
  library,  // the C library's sinf, one value at a time
  unfused,  // the vector copy of its evaluation without fused multiply-add
  fused,    // the vector copy with fused multiply-add
};

// The inputs the vector evaluation handles itself: |x| < 120, where the C
// library's sinf reduces the argument by one multiple of pi/2. Every other
// input (larger, infinite, not a number) goes to sinf one by one.
inline constexpr float vectordomain = 120.0f;

// The version of the GNU C library the vector sine was proven against, by
// comparing it with sinf for every input of its domain.
inline constexpr const char* provenlibc = "2.36";

// The path `sines` takes in this process, decided once at first use: the
// vector evaluation whose results equal sinf's on the check inputs, when the C
// library is the proven version and the processor has vectors; else library.
sinepath chosensine();

// out[i] = sinf(x[i]) for every i, to the bit, by the chosen path.
// x and out have the same size; they may be the same span.
void sines(std::span<const float> x, std::span<float> out);

// The same by a given path (for tests and benchmarks). A vector path the
// processor cannot run (fused without fused multiply-add) gives the library's
// results.
void sines(sinepath path, std::span<const float> x, std::span<float> out);

// Whether the vector evaluation is available for `path` on this processor.
bool runnable(sinepath path);

// The name of the vector instruction set the evaluation runs on ("AVX2", ...).
std::string vectortarget();

// The inputs checked at start: hard cases of the evaluation (results close to
// the middle between two floats, inputs where fused and unfused evaluations
// round differently) and inputs spread over the domain, both signs.
std::span<const float> sinecheckinputs();

// Whether `path` gives sinf's results for every check input.
bool passescheck(sinepath path);

// ---- Logarithm ------------------------------------------------------------

// How a vector of natural logarithms (double precision) is evaluated.
enum class logpath {
  library,  // the C library's log, one value at a time
  fused,    // the vector copy of its evaluation with fused multiply-add
};

// The path `logs` takes in this process, decided once at first use: the
// vector evaluation when the C library is the proven version and its log
// gives the same results on the check inputs; else library.
logpath chosenlog();

// out[i] = log(x[i]) for every i, to the bit, by the chosen path. The vector
// evaluation takes positive normal inputs outside [1 - 2^-4, 1 + 0x1.09p-4)
// itself and gives every other input to log. x and out have the same size;
// they may be the same span.
void logs(std::span<const double> x, std::span<double> out);
void logs(logpath path, std::span<const double> x, std::span<double> out);
bool runnable(logpath path);

// Whether `path` gives log's results for the check inputs: the floats of
// (0, 1) spread over every piece of the library's table, and the edges of
// its cases.
bool passescheck(logpath path);

// ---- The additive feedback generator --------------------------------------

// The state of the GNU C library's default random generator (random_r with a
// 128-byte state): its 31 most recent words w[0] (oldest) .. w[30] (newest).
// The next word is w[0] + w[28] (the words 31 and 3 places back) modulo 2^32,
// and each output is that word shifted right by one (0 .. 2147483647).
using agwords = std::array<std::uint32_t, 31>;

// The state of an unseeded rand() (seed 1) after the 310 words discarded at
// seeding: the next output is rand()'s first value.
agwords agstart();

// Fills `out` with the next outputs of the generator and advances `state`
// past them.
void agfill(agwords& state, std::span<std::int32_t> out);

// The jump by a fixed number of words: the generator is linear over 32-bit
// integers, so the word `steps` places ahead is a fixed combination of the
// current 31 words, with the coefficients of x^steps modulo the generator's
// characteristic polynomial x^31 - x^28 - 1 (wrap-around arithmetic).
class agjump {
 public:
  explicit agjump(std::uint64_t steps);
  // The state `steps` words after `state`.
  agwords operator()(const agwords& state) const;
  std::uint64_t steps() const { return steps_; }

 private:
  std::uint64_t steps_;
  agwords coef_{};  // x^steps mod the characteristic polynomial
};

// Whether the C library's own generator (random_r, seeded with 1 on a 128-byte
// state) gives the sequence of agstart and agfill, and whether agjump lands
// where the library's sequence, stepped there, is: for several distances
// including odd ones. Checked once; false without the GNU C library.
bool agmatcheslibrary();

}  // namespace vesk::platform
