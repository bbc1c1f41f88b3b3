// vesksim's layout written by writeraw44: 44 zero bytes, then every sample
// little-endian, whatever the length against the writer's blocks, the header
// going out with the first block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "samples/raw44.h"

namespace vesk::samples {
namespace {

// Keeps the size of each write beside the bytes, so that the test can check how the output was
// divided as well as what it holds.
struct collector {
  std::string bytes;
  std::vector<std::size_t> writes;
  void write(const void* data, std::size_t n) {
    bytes.append(static_cast<const char*>(data), n);
    writes.push_back(n);
  }
};

TEST(Raw44, HeaderThenLittleEndianSamplesAcrossBlocks) {
  // In samples, not bytes: the write counts below hold only while this equals the writer's own
  // block.
  constexpr std::size_t block = 32768;
  for (const std::size_t n :
       {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block + 5}) {
    std::vector<std::int16_t> s(n);
    // Both extremes recur every seven samples, the rest spread over the range: i = 2 gives 81006 %
    // 65536 - 32768 = -17298.
    for (std::size_t i = 0; i < n; ++i)
      s[i] = static_cast<std::int16_t>(i % 7 == 0   ? -32768
                                       : i % 7 == 1 ? 32767
                                                    : static_cast<int>(i * 40503 % 65536) - 32768);
    collector c;
    writeraw44(c, s);
    ASSERT_EQ(c.bytes.size(), 44 + 2 * n) << n;
    EXPECT_EQ(c.bytes.substr(0, 44), std::string(44, '\0')) << n;
    for (std::size_t i = 0; i < n; ++i) {
      const auto u = static_cast<std::uint16_t>(s[i]);
      // Shifts and masks give the expected bytes whatever the host's byte order: -32768 is 0x8000,
      // so 0x00 then 0x80.
      ASSERT_EQ(static_cast<unsigned char>(c.bytes[44 + 2 * i]), u & 0xff) << n << " at " << i;
      ASSERT_EQ(static_cast<unsigned char>(c.bytes[45 + 2 * i]), u >> 8) << n << " at " << i;
    }
    // Rounded up, but no samples still take one write for the header; 3 * block + 5 samples take
    // four.
    const std::size_t writes = n == 0 ? 1 : (n + block - 1) / block;
    EXPECT_EQ(c.writes.size(), writes) << n;
    EXPECT_EQ(c.writes[0], 44 + 2 * std::min(n, block)) << n;
  }
}

}  // namespace
}  // namespace vesk::samples
