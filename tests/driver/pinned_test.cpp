// Whole runs whose sample files and listing are pinned, byte for byte, by the
// SHA-256 digests of today's build (its output was checked independently).
// The other program tests compare paths of the program with each other; these
// compare it with what it wrote when it was known to be right, so that a
// changed constant, precision or bound in any helper shows.
//
// The digests are in pinned.txt beside this file: for each row and each of its
// outputs (the listing, then every file the run leaves), the size, the
// SHA-256 of the whole, and the first 8 hex digits of the SHA-256 of each
// block (64 KiB of a sample file, 64 bytes of the listing). The whole digest
// is the pin; the block digests only place a difference: a failure names the
// row, the output and the first block that differs, so the first differing
// byte to within a block (exactly, when one output is a prefix of the other),
// and gives the command that reproduces the run, so that `cmp` against a
// known-good build names the byte itself.
//
// After a deliberate change to the output, and only then, new digests are
// written by
//   VESKSIM_PIN_WRITE=/tmp/pinned.txt build/test/driver_tests --gtest_filter='Pinned*'
// and, once checked, replace the lines of pinned.txt.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../casename.h"
#include "progrun.h"
#include "sha256.h"

namespace vesk::testing {
namespace {

using vesk::testing::PrintTo;

struct pinrow {
  const char* name;
  std::vector<std::string> args;
  const char* threads;  // VESKSIM_THREADS, or nullptr for the default
};

// What each row guards, besides the whole of the synthesis it goes through.
const std::vector<pinrow> rows = {
    // The README's example: amplitude and sine precision at an ordinary level.
    {"ReadmeExample", {"CQ K1ABC FN42", "200", "20", "2", "-28", "1"}, nullptr},
    // The same with 1024 threads, the most VESKSIM_THREADS accepts.
    {"ReadmeExample1024Threads", {"CQ K1ABC FN42", "200", "20", "2", "-28", "1"}, "1024"},
    // High levels: the sine's precision (60 dB), the amplitude's (62 dB).
    {"Level60", {"CQ K1ABC FN42", "0", "1", "1", "60", "1"}, nullptr},
    {"Level62", {"CQ K1ABC FN42", "0", "1", "1", "62", "1"}, nullptr},
    // At saturation: samples beyond the 16-bit range hold at 32767 / -32767.
    {"Saturated70", {"CQ K1ABC FN42", "0", "1", "1", "70", "1"}, nullptr},
    // SNR of exactly 90 dB: no noise at all.
    {"Snr90NoNoise", {"CQ K1ABC FN42", "0", "1", "1", "90", "1"}, nullptr},
    // The first signal at -600 Hz: the wrap of a negative phase.
    {"NegativeFrequency", {"CQ K1ABC FN42", "4000", "2", "1", "-10", "1"}, nullptr},
    // Pure-tone mode: the tone's frequency read from the 4th character on.
    {"PureTone1500", {"sin1500", "0", "1", "1", "-10", "1"}, nullptr},
    // A 10-minute period: the tone spacing of the long periods.
    {"TenMinutes", {"CQ K1ABC FN42", "0", "1", "10", "-10", "1"}, nullptr},
    // More than 64 signals, so more than one group of them, in two files.
    {"SixtyFiveSignalsTwoFiles", {"CQ K1ABC FN42", "200", "65", "1", "-10", "2"}, nullptr},
    // Messages from the list.
    {"MessageList", {"", "300", "5", "1", "-15", "1"}, nullptr},
    // Noise only, 50 files: file 50 holds the candidate pair 20,342,641 of the
    // noise, whose rsq is exactly 1.0f and which must be refused.
    {"NoiseOnlyFiftyFiles", {"", "0", "0", "1", "-28", "50"}, nullptr},
};

const char* const messagelist =
    "CQ K1ABC FN42\nK1ABC W9XYZ -15\nTNX BOB 73 GL\nW9XYZ K1ABC RRR\nQRZ VE3/W9XYZ EN37\n";

constexpr std::size_t fileblock = 65536;
constexpr std::size_t listingblock = 64;
// A run that has not ended by then has hung (the slowest row takes well under
// a second in an optimised build).
constexpr auto runlimit = std::chrono::seconds(120);

struct pin {
  std::size_t size = 0;
  std::size_t blocksize = 0;
  std::string digest;
  std::string blocks;  // 8 hex digits per block
};

std::string blockdigests(const std::string& bytes, std::size_t blocksize) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += blocksize)
    out += sha256(std::string_view(bytes).substr(at, blocksize)).substr(0, 8);
  return out;
}

// The pins of one row, by output name ("listing" or a file name), in order.
std::vector<std::pair<std::string, pin>> pinsof(const std::string& row) {
  std::ifstream f(sourcedir() + "/tests/driver/pinned.txt");
  std::vector<std::pair<std::string, pin>> v;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, output;
    pin p;
    in >> name >> output >> p.size >> p.blocksize >> p.digest >> p.blocks;
    if (name == row) v.emplace_back(output, p);
  }
  return v;
}

std::string command(const pinrow& r) {
  std::string c = r.threads != nullptr ? std::string("VESKSIM_THREADS=") + r.threads + " " : "";
  c += "vesksim";
  for (const std::string& a : r.args)
    c += " \"" + a + "\"";
  return c;
}

// Where `got` first differs from the pinned output, as text for a failure;
// empty when it is the pinned output.
std::string difference(const std::string& output, const std::string& got, const pin& p) {
  if (got.size() == p.size && sha256(got) == p.digest) return "";
  std::ostringstream m;
  m << output << ": " << got.size() << " bytes, SHA-256 " << sha256(got) << "; pinned " << p.size
    << " bytes, " << p.digest << ". ";
  const std::string blocks = blockdigests(got, p.blocksize);
  const std::size_t n = std::min(got.size(), p.size), bs = p.blocksize;
  std::size_t b = 0;
  while ((b + 1) * bs <= n && blocks.compare(8 * b, 8, p.blocks, 8 * b, 8) == 0)
    ++b;
  const std::size_t from = b * bs;
  if (from == n) {
    m << "The first " << n << " bytes agree: the first differing byte is byte " << n
      << " (from 0), where the shorter one ends.";
    return m.str();
  }
  // The block holds the first difference; a block cut short by the end of the
  // shorter output may agree up to that end.
  const std::size_t last = from + bs <= n ? from + bs - 1 : got.size() == p.size ? n - 1 : n;
  if (from > 0) m << "Bytes 0 to " << from - 1 << " agree; ";
  m << "the first differing byte is one of bytes " << from << " to " << last << " (block " << b
    << " of " << bs << " bytes).";
  if (output == "listing") {
    const std::size_t start = from == 0 ? std::string::npos : got.rfind('\n', from - 1);
    const std::size_t at = start == std::string::npos ? 0 : start + 1;
    m << " The line there: \"" << got.substr(at, got.find('\n', at) - at) << "\".";
  } else if (from >= 44) {
    m << " That is from sample " << (from - 44) / 2 << ", "
      << static_cast<double>((from - 44) / 2) / 12000.0 << " s into the file.";
  }
  return m.str();
}

// Each row by the fast paths and by the plain ones (VESKSIM_PLAIN=1: the C
// library's sine, the noise drawn in order): the same pinned bytes.
class Pinned : public ::testing::TestWithParam<std::tuple<pinrow, bool>> {};

TEST_P(Pinned, FilesAndListingAreTheOnesPinned) {
  const pinrow& r = std::get<0>(GetParam());
  scratch s;
  s.write("msgs.txt", messagelist);
  std::map<std::string, std::string> env = {{"VESKSIM_MSGS", (s / "msgs.txt").string()},
                                            {"VESKSIM_PLAIN", std::get<1>(GetParam()) ? "1" : "0"}};
  if (r.threads != nullptr) env["VESKSIM_THREADS"] = r.threads;
  bool killed = false;
  const outcome o = s.run(r.args, env, {nullptr, [&](pid_t pid) {
                                          const auto end =
                                              std::chrono::steady_clock::now() + runlimit;
                                          while (!ended(pid)) {
                                            if (std::chrono::steady_clock::now() > end) {
                                              kill(pid, SIGKILL);
                                              killed = true;
                                              return;
                                            }
                                            usleep(2000);
                                          }
                                        }});
  ASSERT_FALSE(killed) << command(r) << " had not ended after " << runlimit.count() << " s";
  ASSERT_EQ(o.status, 0) << command(r) << ": " << o.err;

  std::vector<std::pair<std::string, std::string>> got = {{"listing", o.out}};
  for (const std::string& name : s.names())
    if (name != "msgs.txt") got.emplace_back(name, readall(s / name));

  if (const char* w = std::getenv("VESKSIM_PIN_WRITE"); w != nullptr && *w != '\0') {
    if (std::get<1>(GetParam())) GTEST_SKIP() << "the plain paths are checked, not written";
    std::ofstream f(w, std::ios::app);
    for (const auto& [name, bytes] : got) {
      const std::size_t bs = name == "listing" ? listingblock : fileblock;
      f << r.name << ' ' << name << ' ' << bytes.size() << ' ' << bs << ' ' << sha256(bytes) << ' '
        << blockdigests(bytes, bs) << '\n';
    }
    GTEST_SKIP() << "digests written to " << w;
  }

  const std::vector<std::pair<std::string, pin>> pins = pinsof(r.name);
  ASSERT_FALSE(pins.empty()) << "pinned.txt has no digests for " << r.name;
  std::vector<std::string> pinnednames, gotnames;
  for (const auto& [name, p] : pins)
    pinnednames.push_back(name);
  for (const auto& [name, bytes] : got)
    gotnames.push_back(name);
  EXPECT_EQ(gotnames, pinnednames) << command(r) << " left other files than those pinned";
  for (const auto& [name, p] : pins) {
    const auto it =
        std::find_if(got.begin(), got.end(), [&](const auto& g) { return g.first == name; });
    if (it == got.end()) continue;
    const std::string d = difference(name, it->second, p);
    if (!d.empty()) ADD_FAILURE() << "row " << r.name << " (" << command(r) << "), " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, Pinned,
                         ::testing::Combine(::testing::ValuesIn(rows), ::testing::Bool()),
                         [](const auto& tested) {
                           return std::string(std::get<0>(tested.param).name) +
                                  (std::get<1>(tested.param) ? "Plain" : "");
                         });

}  // namespace
}  // namespace vesk::testing
