// vesksim's layout of a sample file (raw44): 44 zero bytes where a WAV file
// has its header, then the samples, signed 16-bit little-endian. Both
// programs write it by writeraw44: vesksim its files, vesk its raw44 format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk::samples {

inline constexpr std::size_t raw44header = 44;

// The samples as little-endian bytes: bytes[2i], bytes[2i+1] of samples[i].
// Requires bytes twice as long as samples.
void littleendian(std::span<const std::int16_t> samples, std::span<unsigned char> bytes);

// Writes the layout of `samples` through w.write(const void*, std::size_t)
// (an outfile::pending, say), in blocks of 64 KiB, the header with the first,
// so that a 2-minute file takes 42 writes. What w.write throws passes through.
template <class Writer>
void writeraw44(Writer& w, std::span<const std::int16_t> samples) {
  constexpr std::size_t block = 32768;  // samples a write
  std::vector<unsigned char> bytes(raw44header + 2 * block);
  std::size_t from = raw44header;  // the zeros of the header go first
  std::size_t i = 0;
  do {
    const std::size_t n = std::min(block, samples.size() - i);
    littleendian(samples.subspan(i, n), std::span(bytes).subspan(from, 2 * n));
    w.write(bytes.data(), from + 2 * n);
    i += n;
    from = 0;
  } while (i < samples.size());
}

}  // namespace vesk::samples
