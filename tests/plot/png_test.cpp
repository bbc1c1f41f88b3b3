// A picture counts as written only when it is a whole PNG file.
#include <gtest/gtest.h>

#include <string>

#include "plot/gnuplot.h"

namespace vesk::plot {
namespace {

std::string chunk(const std::string& type, const std::string& data) {
  std::string c;
  const auto n = static_cast<std::uint32_t>(data.size());
  for (int s = 24; s >= 0; s -= 8)
    c += static_cast<char>(n >> s & 0xff);
  return c + type + data + std::string(4, '\x5a');  // the CRC is not read
}

const std::string signature("\x89PNG\r\n\x1a\n", 8);
const std::string whole = signature + chunk("IHDR", std::string(13, '\1')) +
                          chunk("IDAT", std::string(300, 'x')) + chunk("IEND", "");

TEST(CompletePng, OnlyAWholeFileIsComplete) {
  EXPECT_TRUE(completepng(whole));
  // Cut anywhere, as a full disk cuts it.
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(completepng(whole.substr(0, n))) << "cut to " << n << " bytes";
  EXPECT_FALSE(completepng(whole + "x"));
  std::string unsigned_ = whole;
  unsigned_[0] = '\x88';
  EXPECT_FALSE(completepng(unsigned_));
  // No end chunk, an end chunk with data, one before the last chunk.
  EXPECT_FALSE(completepng(signature + chunk("IHDR", std::string(13, '\1'))));
  EXPECT_FALSE(completepng(signature + chunk("IHDR", std::string(13, '\1')) + chunk("IEND", "x")));
  EXPECT_FALSE(completepng(signature + chunk("IEND", "") + chunk("IDAT", "x")));
  // No header first, or no image data: a picture of nothing (a stand-in's,
  // or a writer's that failed between chunks).
  EXPECT_FALSE(completepng(signature + chunk("IEND", "")));
  EXPECT_FALSE(completepng(signature + chunk("IHDR", std::string(13, '\1')) + chunk("IEND", "")));
  EXPECT_FALSE(completepng(signature + chunk("IDAT", "x") + chunk("IHDR", std::string(13, '\1')) +
                           chunk("IEND", "")));
  EXPECT_FALSE(completepng(signature + chunk("IHDR", std::string(12, '\1')) + chunk("IDAT", "x") +
                           chunk("IEND", "")));
  // A length that runs past the end of the file.
  std::string longer = whole;
  longer[signature.size() + 3] = '\x40';
  EXPECT_FALSE(completepng(longer));
}

}  // namespace
}  // namespace vesk::plot
