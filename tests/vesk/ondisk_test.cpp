// Files on disk as a user finds them: the mode of every file and folder the
// commands write under the user's umask, and sample files cut a few bytes
// short or whose header lies, given to every command that reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "runvesk.h"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// Every command that writes, each output a new name, run under each mask:
// 022 and 077 take the write bits of group and others either way, so 002
// shows a file made 0644 instead of 0666.
TEST(OnDisk, EveryFileAndFolderWrittenHasTheUmasksMode) {
  const std::vector<std::vector<std::string>> runs = {
      {"make", "--out", "c", "--minutes", "1", "--files", "2", "--snr", "-12", "--threads", "2"},
      {"make", "--out", "p1", "--minutes", "1", "--files", "2", "--shard", "1/2"},
      {"make", "--out", "p2", "--minutes", "1", "--files", "2", "--shard", "2/2"},
      {"merge", "m", "p1", "p2"},
      {"check", "c", "--csv", "check.csv", "--threads", "1"},
      {"decode", "c", "--csv", "decodes.csv", "--threads", "1", "--depth", "1"},
      {"score", "--truth", "c/truth.csv", "--decodes", "decodes.csv", "--csv", "score.csv", "--png",
       "score.png"},
      {"waterfall", "c/000000_0000.wav", "--png", "w.png"},
      {"curve", "--minutes", "1", "--snr", "-10", "--files", "1", "--threads", "1", "--keep", "k",
       "--csv", "curve.csv", "--png", "curve.png"},
  };
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    scratch s;
    for (const auto& args : runs) {
      SCOPED_TRACE(args[0]);
      const outcome o = runin(s.dir(), veskbin(), args, [mask] { umask(mask); });
      ASSERT_EQ(o.status, 0) << o.err;
    }
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(s.dir())) {
      struct stat st {};
      ASSERT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
      const mode_t want = S_ISDIR(st.st_mode) ? 0777 & ~mask : 0666 & ~mask;
      EXPECT_TRUE(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) << e.path();
      EXPECT_EQ(st.st_mode & 07777, want) << e.path();
      files += S_ISREG(st.st_mode) ? 1 : 0;
    }
    // c, p1, p2, m, k/awgn: 2 + 1 + 1 + 2 + 1 sample files, a truth and a
    // record each; the check, decode, score and curve tables, three pictures.
    EXPECT_EQ(files, 7 + 2 * 5 + 4 + 3);
  }
}

std::uint32_t le32(const std::string& b, std::size_t at) {
  return std::uint32_t{static_cast<unsigned char>(b[at])} |
         std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8 |
         std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16 |
         std::uint32_t{static_cast<unsigned char>(b[at + 3])} << 24;
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// A one-minute WAV file spoilt one way, and what every reader says of it:
// check (of a corpus holding it), decode and waterfall name the file and say
// what is wrong, status 1; none crashes or reads it as a period.
TEST(OnDisk, SampleFilesCutShortOrWithALyingHeader) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1", "--files", "1", "--snr", "-10"}).status,
            0);
  const std::string good = readall(s / "c/000000_0000.wav");
  ASSERT_EQ(good.size(), 44u + 2 * 648000);
  ASSERT_EQ(good.substr(36, 4), "data");
  ASSERT_EQ(le32(good, 40), 2u * 648000);
  struct spoilt {
    const char* name;
    std::string bytes;
    const char* says;  // nullptr: read as the period it is
  };
  auto with32 = [&](std::size_t at, std::uint32_t v) {
    std::string b = good;
    put32(b, at, v);
    return b;
  };
  const std::vector<spoilt> cases = {
      {"a sample short", good.substr(0, good.size() - 2),
       "truncated WAV file: its header declares 648000 samples, the file holds 647999"},
      {"three bytes short", good.substr(0, good.size() - 3),
       "truncated WAV file: its header declares 648000 samples, the file holds 647998"},
      {"a byte short", good.substr(0, good.size() - 1),
       "truncated WAV file: its header declares 648000 samples, the file holds 647999"},
      {"data chunk claims a sample more", with32(40, 2 * 648001),
       "truncated WAV file: its header declares 648001 samples, the file holds 648000"},
      {"data chunk claims a sample less", with32(40, 2 * 647999),
       "a recording of 54.000 s"},  // not a period, and shorter than decode's 2 minutes
      {"data chunk claims 4 GB", with32(40, 0xFFFFFFFF), "truncated WAV file"},
      {"no data chunk", with32(36, 0x61746164 ^ 0x20), "not a WAV file: no data chunk"},
      {"header cut at 40 bytes", good.substr(0, 40), "not a WAV file: no data chunk"},
      {"header cut at 20 bytes", good.substr(0, 20), "not a WAV file: no data chunk"},
      {"an empty file", "", "0 bytes, neither a WAV file nor a raw44"},
      {"not RIFF, 20 bytes", std::string(20, 'x'), "20 bytes, neither a WAV file nor a raw44"},
      // Read as a recording at 8000 Hz, whose samples last 81 s: not a period.
      {"8000 Hz in the header", with32(24, 8000), "a recording of 81.000 s"},
      // The RIFF chunk's own size is not what the reader goes by.
      {"RIFF size a sample more", with32(4, le32(good, 4) + 2), nullptr},
  };
  for (const spoilt& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(s / "d");
    fs::copy(s / "c", s / "d");
    std::ofstream(s / "d/000000_0000.wav", std::ios::binary | std::ios::trunc) << c.bytes;
    const std::vector<std::vector<std::string>> runs = {
        {"check", "d", "--threads", "1"},
        {"decode", "d/000000_0000.wav", "--depth", "1"},
        {"waterfall", "d/000000_0000.wav", "--png", "w.png", "--truth", "d/truth.csv"},
    };
    for (const auto& args : runs) {
      SCOPED_TRACE(args[0]);
      const outcome o = s.run(args);
      if (c.says == nullptr) {
        EXPECT_EQ(o.status, 0) << o.err;
        continue;
      }
      EXPECT_EQ(o.status, 1) << o.err;
      EXPECT_NE(o.err.find("vesk " + args[0] + ": d/000000_0000.wav: "), std::string::npos)
          << o.err;
      EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
      EXPECT_FALSE(fs::exists(s / "w.png"));
    }
    fs::remove(s / "w.png");
  }
}

// score reads the truth and the decode list: one cut in the middle of a row,
// or whose header names other columns, is refused naming the file and line.
TEST(OnDisk, TablesCutShortOrWithALyingHeader) {
  scratch s;
  ASSERT_EQ(s.run({"make", "--out", "c", "--minutes", "1", "--files", "2", "--snr", "-10"}).status,
            0);
  ASSERT_EQ(s.run({"decode", "c", "--csv", "d.csv", "--depth", "1"}).status, 0);
  const std::string truth = readall(s / "c/truth.csv");
  const std::string decodes = readall(s / "d.csv");
  ASSERT_GT(std::count(decodes.begin(), decodes.end(), '\n'), 1) << decodes;
  const std::size_t row2 = truth.find('\n', truth.find('\n') + 1) + 1;
  struct table {
    const char* name;
    std::string truth, decodes;
    const char* says;
  };
  const std::string header = truth.substr(0, truth.find('\n'));
  std::string swapped = truth;
  swapped.replace(0, header.size(), [&] {
    std::string h = header;
    h.replace(h.find("freq_hz"), 7, "dt_s#");
    return h;
  }());
  const std::vector<table> cases = {
      {"truth cut in a row", truth.substr(0, row2 + 20), decodes, "t.csv: line 3"},
      {"truth header only a part", truth.substr(0, 30), decodes, "t.csv: line 1"},
      {"truth empty", "", decodes, "t.csv: "},
      {"truth header lies", swapped, decodes, "t.csv: line 1"},
      {"decodes cut in a row", truth, decodes.substr(0, decodes.find('\n') + 10), "x.csv: line 2"},
      {"decodes header only", truth, decodes.substr(0, 12), "x.csv: line 1"},
  };
  for (const table& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(s / "t.csv", std::ios::binary | std::ios::trunc) << c.truth;
    std::ofstream(s / "x.csv", std::ios::binary | std::ios::trunc) << c.decodes;
    const outcome o = s.run({"score", "--truth", "t.csv", "--decodes", "x.csv"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err.rfind(std::string("vesk score: ") + c.says, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_TRUE(o.out.empty()) << o.out;
  }
}

}  // namespace
}  // namespace vesk::testing
