// The ending signals: what they tidy (the temporary files registered and no
// other, the progress line on its descriptor), how the program then ends,
// a stop in good order, a signal ignored from the start, and the slots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../runprogram.h"
#include "signals/signals.h"

namespace vesk::signals {
namespace {

using folder = vesk::testing::workdir;
using vesk::testing::readall;

// A registered file is removed, a forgotten one kept, the line's descriptor
// gets the erasing bytes, and the program ends by the signal.
TEST(EndingSignal, RemovesTheRegisteredFilesErasesTheLineAndEndsTheProgram) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    folder d;
    d.write("held", "x");
    d.write("forgotten", "x");
    d.write("line", "");
    EXPECT_EXIT(
        {
          installcleanup();
          const int fd = open(d.path("line").c_str(), O_WRONLY | O_APPEND);
          int held = -1;
          int forgotten = -1;
          {
            const hold h;
            held = holdtemporary(d.path("held").c_str());
            forgotten = holdtemporary(d.path("forgotten").c_str());
          }
          if (held < 0 || forgotten < 0 || held == forgotten) std::_Exit(3);
          forgettemporary(forgotten);
          showingline(fd);
          raise(sig);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(sig), "")
        << strsignal(sig);
    EXPECT_EQ(d.names(), (std::vector<std::string>{"forgotten", "line"})) << strsignal(sig);
    EXPECT_EQ(readall(d / "line"), "\r\033[K") << strsignal(sig);
  }
}

// No line shown, nothing written for it; a signal held back acts when the
// hold ends.
TEST(EndingSignal, HeldBackActsWhenTheHoldEnds) {
  folder d;
  d.write("line", "");
  EXPECT_EXIT(
      {
        installcleanup();
        const int fd = open(d.path("line").c_str(), O_WRONLY | O_APPEND);
        showingline(fd);
        showingline(-1);
        {
          const hold h;
          raise(SIGTERM);
          if (write(fd, "held", 4) != 4) std::_Exit(3);
        }
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(readall(d / "line"), "held");
}

// The first signal only asks the run to stop; a second ends it at once; and
// endbysignal ends it by the signal given, tidying as a signal does.
TEST(Stop, FirstAsksSecondEnds) {
  folder d;
  d.write("held", "x");
  EXPECT_EXIT(
      {
        installstop();
        if (stoprequested() != 0) std::_Exit(3);
        raise(SIGHUP);
        if (stoprequested() != SIGHUP) std::_Exit(4);
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        installstop();
        {
          const hold h;
          if (holdtemporary(d.path("held").c_str()) < 0) std::_Exit(3);
        }
        raise(SIGINT);
        endbysignal(stoprequested());
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(d.names().empty());
}

// A signal ignored when the program starts (nohup) stays ignored.
TEST(EndingSignal, IgnoredFromTheStartStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        installcleanup();
        raise(SIGHUP);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

// Every slot can be taken, the next is refused, a forgotten one is taken
// again; a path too long for a slot is refused.
TEST(Slots, AllTakenThenOneFreed) {
  EXPECT_EXIT(
      {
        std::vector<int> slots;
        for (int i = 0; i < maxtemporaries; ++i) {
          const int s = holdtemporary(("/nonexistent/" + std::to_string(i)).c_str());
          if (s < 0) std::_Exit(3);
          slots.push_back(s);
        }
        if (holdtemporary("/nonexistent/more") != -1) std::_Exit(4);
        forgettemporary(slots[17]);
        if (holdtemporary("/nonexistent/again") != slots[17]) std::_Exit(5);
        forgettemporary(-1);
        forgettemporary(slots[3]);
        if (holdtemporary(std::string(longestpath, 'a').c_str()) != -1) std::_Exit(6);
        if (holdtemporary(("/" + std::string(longestpath - 2, 'a')).c_str()) != slots[3])
          std::_Exit(7);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vesk::signals
