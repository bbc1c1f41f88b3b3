// Files under temporary names: invisible until committed, removed when
// abandoned, and removed by an ending signal whichever thread made them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "../runprogram.h"
#include "outfile/outfile.h"

namespace vesk::outfile {
namespace {

namespace fs = std::filesystem;

using folder = vesk::testing::workdir;

TEST(Pending, AppearsUnderItsNameOnlyWhenCommitted) {
  folder d;
  {
    pending f(d / "a.csv");
    f.write("x,y\r\n", 5);
    const std::vector<std::string> during = d.names();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].rfind(".a.csv.", 0), 0u) << during[0];
    f.commit();
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"a.csv"});
  EXPECT_EQ(fs::file_size(d / "a.csv"), 5u);
  {
    pending f(d / "b.csv");
    f.write("z", 1);
  }
  EXPECT_EQ(d.names(), std::vector<std::string>{"a.csv"});
}

TEST(Pending, CannotBeCreatedInAMissingFolderAndSaysWhich) {
  folder d;
  try {
    pending f(d / "none/a.csv");
    FAIL();
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find(d / "none/a.csv"), std::string::npos) << e.what();
  }
}

// Files pending on several threads at once, then an ending signal: none is
// left, and the program ends by that signal.
TEST(Pending, AnEndingSignalRemovesEveryPendingFile) {
  folder d;
  EXPECT_EXIT(
      {
        installcleanup();
        std::vector<std::unique_ptr<pending>> files(6);
        std::vector<std::thread> t;
        for (int i = 0; i < 6; ++i)
          t.emplace_back([&, i] { files[i] = std::make_unique<pending>(d / std::to_string(i)); });
        for (auto& th : t)
          th.join();
        files[0]->commit();
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(d.names(), std::vector<std::string>{"0"});
}

// In good order: the first signal only asks the run to stop; the run ends it
// by endbysignal, which removes what is still pending.
TEST(Pending, StopInGoodOrder) {
  folder d;
  EXPECT_EXIT(
      {
        installstop();
        pending kept(d / "kept");
        pending open(d / "open");
        raise(SIGINT);
        if (stoprequested() != SIGINT) std::_Exit(3);
        kept.commit();
        endbysignal(stoprequested());
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EQ(d.names(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace vesk::outfile
