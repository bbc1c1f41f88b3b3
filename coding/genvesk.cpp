// genvesk: one message to the 85 tones of a transmission. The message is
// packed and at once unpacked, so the caller learns what a receiver will
// really show; the payload then runs through the zero tail, the encoder, the
// interleaver, the grouping into 3-bit symbols and the Gray code, and the
// symbols fill the data positions of the frame around the fixed sync tones.
#include "coding/coding.h"

namespace vesk::coding {

void genvesk(const msgtext& msg0, int ncheck, msgtext& msgsent, tones& i4tones, int& text) {
  // A text handed over from C-style storage may end with a NUL; whatever
  // follows it is not part of the message.
  msgtext message = msg0;
  bool ended = false;
  for (char& ch : message.c) {
    ended = ended || ch == '\0';
    if (ended) ch = ' ';
  }

  // A leading blank would give packmsg an empty first word and turn the
  // message into free text.
  std::size_t lead = 0;
  while (lead < msgtext::size && message[lead] == ' ')
    ++lead;
  message = msgtext(message.view().substr(lead));

  message::words6 i4msg6bitwords{};
  message::packmsg(message, i4msg6bitwords, text);
  message::unpackmsg(i4msg6bitwords, msgsent);
  if (ncheck != 0) return;

  msgbytes i1msg8bitbytes{};
  entail(i4msg6bitwords, i1msg8bitbytes);

  std::array<std::uint8_t, nsym2> i1encodedbits{};
  encode232(i1msg8bitbytes, nsym2, i1encodedbits);

  // 207 bits fill the 69 symbols: the channel bits and one 0.
  std::array<std::uint8_t, 3 * ndata> i1scrambledbits{};
  interleave9(i1encodedbits, 1, std::span<std::uint8_t, nsym2>(i1scrambledbits.data(), nsym2));
  i1scrambledbits[nsym2] = 0;

  std::array<std::int32_t, ndata> i4datasymbols{};
  packbits(i1scrambledbits, ndata, 3, i4datasymbols);

  std::array<std::int32_t, ndata> i4graycodedsymbols{};
  graycode(i4datasymbols, ndata, 1, i4graycodedsymbols);

  // Tone 0 is reserved for sync, so data tones are the Gray value plus one.
  int j = 0;
  for (int i = 0; i < nframe; ++i)
    i4tones[i] = isync[i] != 0 ? 0 : i4graycodedsymbols[j++] + 1;
}

}  // namespace vesk::coding
