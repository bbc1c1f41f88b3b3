/*
 * Checks the agwords generator from several sides: its start state against the C library's rand(),
 * one long fill against several short ones, and agjump against plain stepping. agjump(d) returns a
 * function that maps one state to another, so jumps too long to step are checked by chaining two
 * of them. The stepped reference comes from agfill, so the jump test leans on the fill tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace vesk::platform {
namespace {

TEST(Ag, StartIsTheSequenceOfAnUnseededRand) {
  agwords s = agstart();
  std::vector<std::int32_t> v(200000);
  agfill(s, v);
  std::srand(1);  // the state of a program that never seeds
  for (std::size_t i = 0; i < v.size(); ++i)
    ASSERT_EQ(v[i], std::rand()) << "value " << i;
}

TEST(Ag, FillInPiecesIsFillInOne) {
  agwords a = agstart(), b = agstart();
  std::vector<std::int32_t> whole(10000), pieces(10000);
  agfill(a, whole);
  // Pieces grow 1, 4, 13, 40 and so on; the ninth, 9841, is cut to the 5084 words left after 4916.
  for (std::size_t at = 0, n = 1; at < pieces.size(); at += n, n = n * 3 + 1)
    agfill(b, std::span<std::int32_t>(pieces).subspan(at, std::min(n, pieces.size() - at)));
  EXPECT_EQ(whole, pieces);
  EXPECT_EQ(a, b);
}

// The jumped state against the state stepped there word by word.
TEST(Ag, JumpLandsWhereSteppingDoes) {
  const std::uint64_t distances[] = {0,     1,       2,       3,        27,       28,    30,
                                     31,    32,      61,      62,       1000,     65536, 65537,
                                     99991, 1 << 20, 3141593, 20000003, 100000000};
  agwords stepped = agstart();
  std::uint64_t at = 0;
  std::vector<std::int32_t> skip;
  for (std::uint64_t d : distances) {
    // Stepping resumes from the previous distance (32 to 61 fills 29 words), so the distances must
    // ascend or this unsigned difference wraps.
    skip.resize(d - at);
    agfill(stepped, skip);
    at = d;
    EXPECT_EQ(agjump(d)(agstart()), stepped) << "distance " << d;
  }
}

// Far beyond what can be stepped: jumps compose.
TEST(Ag, JumpsCompose) {
  // No sum may pass 64 bits; the third pair adds up to exactly 2^64 - 1.
  const std::uint64_t pairs[][2] = {{1ull << 40, 3},
                                    {(1ull << 62) + 12345, (1ull << 62) - 1},
                                    {0xfedcba9876543210ull, 0x0123456789abcdefull},
                                    {4294967296ull, 4294967295ull}};
  const agwords s = agstart();
  for (const auto& p : pairs)
    EXPECT_EQ(agjump(p[0])(agjump(p[1])(s)), agjump(p[0] + p[1])(s)) << p[0] << " + " << p[1];
}

TEST(Ag, TheLibraryCheckPasses) {
#if defined(__GLIBC__)
  EXPECT_TRUE(agmatcheslibrary());
#else
  EXPECT_FALSE(agmatcheslibrary());
#endif
}

}  // namespace
}  // namespace vesk::platform
