// Free text.
#include <gtest/gtest.h>

#include "helpers.h"

namespace vesk::message {
namespace {

using testing::padded;

// The thirteen characters become base 42 numbers of 5, 5 and 3 characters. " GL" is (36*42 +
// 16)*42 + 21 = 64197, too large for the 15 bits of the third value: 31429 stays there and the
// remaining 32768 becomes the low bit of the first, 2*92002943 + 1 = 184005887.
TEST(PackText, TnxBob73GlGivesItsThreeValuesAndBack) {
  std::int32_t a = 0, b = 0, t = 0;
  packtext(msgtext("TNX BOB 73 GL"), a, b, t);
  EXPECT_EQ(a, 184005887);
  EXPECT_EQ(b, 151118946);
  EXPECT_EQ(t, 31429);
  msgtext m;
  unpacktext(a, b, t, m);
  EXPECT_EQ(m.str(), padded("TNX BOB 73 GL"));
  unpacktext(a, b, t + 32768, m);  // the marker is ignored
  EXPECT_EQ(m.str(), padded("TNX BOB 73 GL"));
}

TEST(PackText, ThirteenBlanks) {
  std::int32_t a = 0, b = 0, t = 0;
  packtext(msgtext(""), a, b, t);
  EXPECT_EQ(a, 229506553);
  EXPECT_EQ(b, 229506552);
  EXPECT_EQ(t, 32284);
  // Filled beforehand, so that the blanks after the thirteenth character have to be written too.
  msgtext m("XXXXXXXXXXXXXXXXXXXXXX");
  unpacktext(a, b, t, m);
  EXPECT_EQ(m.str(), padded(""));
}

TEST(PackText, OutsideTheAlphabetIsABlank) {
  auto roundtrip = [](std::string_view s) {
    std::int32_t a = 0, b = 0, t = 0;
    packtext(msgtext(s), a, b, t);
    msgtext m;
    unpacktext(a, b, t, m);
    return m.str();
  };
  EXPECT_EQ(roundtrip("HELLO WORLD!"), padded("HELLO WORLD"));
  EXPECT_EQ(roundtrip("hello"), padded(""));
  EXPECT_EQ(roundtrip("1234567890123456789012"), padded("1234567890123"));
  EXPECT_EQ(roundtrip("+-./?,!\x01\x7f\x80\xff"), padded("+-./?"));
  EXPECT_EQ(roundtrip(std::string_view("A\0B", 3)), padded("A B"));
  // Every alphabet character in every position.
  const std::string_view alpha = freetext_alphabet;
  // The step of 5 shares no factor with 42, so the thirteen characters of a text differ, and as i
  // runs each position meets the whole alphabet.
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    std::string s;
    for (std::size_t p = 0; p < 13; ++p)
      s += alpha[(i + 5 * p) % alpha.size()];
    EXPECT_EQ(roundtrip(s), padded(s));
  }
}

// 2*42^5 - 1 = 261382463 is the largest first value that packing can give; the next one already
// has a surplus high part, and 268435455 is 28 bits all set.
TEST(UnpackText, AnyFieldValuesGiveAlphabetCharacters) {
  for (std::int32_t a : {0, 1, 261382463, 261382464, 268435455})
    for (std::int32_t b : {0, 7, 268435455})
      for (std::int32_t t : {0, 32767, 65535}) {
        msgtext m;
        unpacktext(a, b, t, m);
        for (std::size_t p = 1; p <= 13; ++p)
          ASSERT_NE(freetext_alphabet.find(m.at(p)), std::string_view::npos);
        for (std::size_t p = 14; p <= 22; ++p)
          ASSERT_EQ(m.at(p), ' ');
      }
  // The surplus high part is dropped: 2*42^5 more in callcode1 changes nothing.
  msgtext m1, m2;
  unpacktext(100, 200, 300, m1);
  unpacktext(100 + 2 * 130691232, 200, 300, m2);
  EXPECT_EQ(m1, m2);
}

}  // namespace
}  // namespace vesk::message
