// completepng: whether a PNG file is whole.
#include <cstdint>

#include "plot/gnuplot.h"

namespace vesk::plot {

bool completepng(std::string_view bytes) {
  static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.substr(0, signature.size()) != signature) return false;
  std::size_t at = signature.size();
  // Each chunk: its length (big-endian), its type, its data and a CRC; the
  // header first, and image data before the end.
  bool first = true, data = false;
  while (bytes.size() - at >= 12) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
      length = length << 8 | static_cast<unsigned char>(bytes[at + i]);
    if (length > bytes.size() - at - 12) return false;
    const std::string_view type = bytes.substr(at + 4, 4);
    if (first && (type != "IHDR" || length != 13)) return false;
    first = false;
    data = data || type == "IDAT";
    at += 12 + length;
    if (type == "IEND") return data && length == 0 && at == bytes.size();
  }
  return false;
}

}  // namespace vesk::plot
