// Sample files under their temporary names when the run is ended by a signal,
// the mode of the files, and the umask while other threads create files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include "../casename.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "progrun.h"
#include "signals/signals.h"

namespace vesk::driver {
namespace {

using vesk::testing::PrintTo;

struct pendingcase {
  const char* name;
  bool commitfirst;
  bool commitsecond;
  std::vector<std::string> left;
};

class SignalWhileWriting : public ::testing::TestWithParam<pendingcase> {};

// One file is written while the next is made: a signal must remove every
// temporary file, whichever of them is still pending.
TEST_P(SignalWhileWriting, RemovesEveryTemporaryFile) {
  const pendingcase& c = GetParam();
  vesk::testing::scratch s;
  EXPECT_EXIT(
      {
        if (chdir(s.dir().c_str()) != 0) std::_Exit(1);
        signals::installcleanup();
        const std::vector<std::int16_t> iwave(100);
        auto first = std::make_unique<samplefile>("000000_0000.wav");
        auto second = std::make_unique<samplefile>("000000_0001.wav");
        if (c.commitfirst) first->commit(iwave);
        if (c.commitsecond) second->commit(iwave);
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(s.names(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalWhileWriting,
                         ::testing::ValuesIn(std::vector<pendingcase>{
                             {"BothPending", false, false, {}},
                             {"FirstCommitted", true, false, {"000000_0000.wav"}},
                             {"SecondCommitted", false, true, {"000000_0001.wav"}},
                         }),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The files get the mode the umask leaves of 0666, as any file a program
// creates. The mode itself is looked at: the tests may run as root, who reads
// and writes any file whatever its mode.
TEST(SampleFileMode, IsWhatTheUmaskLeavesOf0666) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    vesk::testing::scratch s;
    const vesk::testing::outcome o =
        s.run({"", "0", "0", "1", "-10", "2"},
              {{"VESKSIM_MSGS", vesk::testing::sourcedir() + "/examples/msgs.txt"}},
              {[mask] { umask(mask); }, nullptr});
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(s.names(), (std::vector<std::string>{"000000_0000.wav", "000000_0001.wav"}));
    for (const std::string& name : s.names()) {
      struct stat st {};
      ASSERT_EQ(stat((s / name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << name << ", umask 0" << std::oct << mask;
    }
  }
}

// The process's umask as the kernel reports it, without setting it.
std::string currentumask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:")) return line.substr(6);
  return "";
}

// Making a sample file never changes the process's umask, not even for a
// moment, in which a file made by another thread would get the wrong mode.
TEST(SampleFile, LeavesTheUmaskAlone) {
  if (currentumask().empty()) GTEST_SKIP() << "no umask in /proc/self/status";
  vesk::testing::scratch s;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(s.dir());
  const std::string before = currentumask();
  std::atomic<bool> done = false;
  int changes = 0;
  std::thread watcher([&] {
    while (!done)
      if (currentumask() != before) ++changes;
  });
  for (int i = 0; i < 3000; ++i)
    samplefile file("000000_0000.wav");
  done = true;
  watcher.join();
  std::filesystem::current_path(was);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace vesk::driver
