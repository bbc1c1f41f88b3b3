// The floor of a run's time: writing its files and nothing else. Reads one
// sample file and writes its samples `nfiles` times, each under the name a
// run gives it (minutes 2), by the program's own samplefile: 44 zero bytes
// and the samples under a temporary name, then the rename.
//
//   vesk_writefloor samplefile nfiles
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/driver.h"
#include "samples/names.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vesk_writefloor samplefile nfiles\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 44 || bytes.size() % 2 != 0) {
    std::fprintf(stderr, "vesk_writefloor: %s is not a sample file\n", argv[1]);
    return 1;
  }
  std::vector<std::int16_t> iwave((bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < iwave.size(); ++i)
    iwave[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[44 + 2 * i]) |
                                         static_cast<unsigned char>(bytes[45 + 2 * i]) << 8);
  const long n = std::atol(argv[2]);
  try {
    for (long k = 1; k <= n; ++k)
      vesk::driver::samplefile(vesk::samples::vesksimname(k, 2)).commit(iwave);
  } catch (const vesk::driver::failure& f) {
    std::fprintf(stderr, "%s\n", f.what());
    return f.status();
  }
  return 0;
}
