// Listing lines held back until their file is in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "driver/heldtext.h"

namespace vesk::driver {
namespace {

// The text `held` gives to a stream, released after adding `parts`.
std::string released(heldtext& held, const std::vector<std::string>& parts) {
  for (const std::string& p : parts)
    held.add(p);
  std::FILE* out = std::tmpfile();
  held.release(out);
  std::string text(static_cast<std::size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  const std::size_t n = std::fread(text.data(), 1, text.size(), out);
  std::fclose(out);
  text.resize(n);
  return text;
}

// In memory and beyond it, in a temporary file, the text comes back whole and
// in order, and once only.
TEST(HeldText, ComesBackWholeAndInOrderOnce) {
  const std::vector<std::string> parts = {"  1   1  1300.000\n", "", std::string(100, 'x') + "\n",
                                          "  1   3\n", std::string(5, 'y')};
  std::string all;
  for (const std::string& p : parts)
    all += p;
  for (std::size_t inmemory : {std::size_t{0}, std::size_t{10}, std::size_t{119}, std::size_t{120},
                               std::size_t{1} << 20}) {
    heldtext held("the listing of 000000_0000.wav", inmemory);
    EXPECT_EQ(released(held, parts), all) << inmemory << " bytes in memory";
    EXPECT_EQ(released(held, {"z"}), "z") << inmemory << " bytes in memory";
  }
}

}  // namespace
}  // namespace vesk::driver
