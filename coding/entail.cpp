// entail: the 72 message bits as 9 bytes, followed by 4 zero bytes. The
// zeros are the tail that drives the encoder's register back to the known
// all-zero state, which is what lets the sequential decoder finish.
#include "coding/coding.h"

namespace vesk::coding {

void entail(const message::words6& i4msg6bitwords, msgbytes& data0) {
  data0.fill(0);
  int k = 0;  // bits placed so far
  for (std::int32_t word : i4msg6bitwords) {
    for (int b = 5; b >= 0; --b, ++k) {
      const auto bit = static_cast<std::uint8_t>((static_cast<std::uint32_t>(word) >> b) & 1u);
      data0[k / 8] |= static_cast<std::uint8_t>(bit << (7 - k % 8));
    }
  }
}

}  // namespace vesk::coding
