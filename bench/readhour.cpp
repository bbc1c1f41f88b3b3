// Reading a one-hour recording into periods: a WAVE_FORMAT_EXTENSIBLE file of
// 48000 Hz, 24-bit stereo (1 GB, written sparse in the temporary folder but
// for its header, so its samples are zeros read from the page cache: the
// cost measured is libsndfile's conversion and libsoxr's resampling, not a
// disk's), read as 30 periods of 2 minutes on one thread. Prints the time,
// how many times faster than real time, and the peak resident memory.
//
//   build/bench/vesk_readhour
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/audio.h"

namespace {

void le(std::string& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b += static_cast<char>(v >> (8 * i) & 0xff);
}

}  // namespace

int main() {
  using namespace vesk;
  constexpr int rate = 48000;
  const std::uint64_t frames = 3600ull * rate, data = 6 * frames;
  std::string h = "RIFF";
  le(h, 4 + 8 + 40 + 8 + data, 4);
  h += "WAVEfmt ";
  le(h, 40, 4);
  le(h, 0xfffe, 2);
  le(h, 2, 2);
  le(h, rate, 4);
  le(h, 6ull * rate, 4);
  le(h, 6, 2);
  le(h, 24, 2);
  le(h, 22, 2);
  le(h, 24, 2);
  le(h, 3, 4);
  h += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
  h += "data";
  le(h, data, 4);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vesk-readhour-" + std::to_string(getpid()) + ".wav"))
                               .string();
  {
    std::ofstream f(path, std::ios::binary);
    f << h;
  }
  std::filesystem::resize_file(path, h.size() + data);
  const auto start = std::chrono::steady_clock::now();
  double sum = 0;
  std::int64_t n = 0;
  {
    audio::recording r(path);
    n = r.periods(2);
    for (std::int64_t i = 0; i < n; ++i)
      sum += r.period(2, i)[1000];
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove(path);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf(
      "one hour, 48000 Hz 24-bit stereo WAV, %lld periods of 2 minutes: %.2f s, %.0f times real "
      "time, peak %.0f MB (%g)\n",
      static_cast<long long>(n), secs, 3600 / secs, static_cast<double>(ru.ru_maxrss) / 1024, sum);
}
