// The progress line: nothing where its stream is no terminal; on one, the
// bytes of each erasing order, a redraw at most every 250 ms, and the line
// erased once, at clear() or at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../runprogram.h"
#include "progress/line.h"

namespace vesk::progress {
namespace {

// A pseudo-terminal as a stream, and what it has shown since last asked.
class tty {
 public:
  tty() {
    if (!term_.ok()) return;
    const int fd = open(term_.device().c_str(), O_RDWR | O_NOCTTY);
    // Raw, so that the bytes arrive as written.
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    if (fd >= 0) file_ = fdopen(fd, "w");
  }
  ~tty() {
    if (file_ != nullptr) std::fclose(file_);
  }
  tty(const tty&) = delete;
  tty& operator=(const tty&) = delete;

  std::FILE* file() const { return file_; }
  std::string shown() {
    const std::string& all = term_.shown();
    const std::string s = all.substr(seen_);
    seen_ = all.size();
    return s;
  }

 private:
  vesk::testing::terminal term_;
  std::FILE* file_ = nullptr;
  std::size_t seen_ = 0;
};

TEST(Line, NothingWhereTheStreamIsNoTerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    line l(f, erase::before);
    EXPECT_FALSE(l.due());
    l.draw("text");
    l.clear();
    line none(nullptr, erase::after);
    EXPECT_FALSE(none.due());
  }
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
}

struct ordercase {
  erase how;
  const char* drawn;
};

TEST(Line, EachOrderItsBytesErasedOnce) {
  for (const ordercase& c :
       {ordercase{erase::before, "\r\033[Kfile 1"}, ordercase{erase::after, "\rfile 1\033[K"}}) {
    tty t;
    ASSERT_NE(t.file(), nullptr);
    {
      line l(t.file(), c.how);
      const std::optional<double> first = l.due();
      ASSERT_TRUE(first);
      EXPECT_GE(*first, 0);
      EXPECT_LT(*first, 1);
      l.draw("file 1");
      EXPECT_EQ(t.shown(), c.drawn);
      l.clear();
      l.clear();
      EXPECT_EQ(t.shown(), "\r\033[K");
    }
    EXPECT_EQ(t.shown(), "") << "erased again at the end";
    {
      line l(t.file(), c.how);
      l.draw("file 1");
    }
    EXPECT_EQ(t.shown(), std::string(c.drawn) + "\r\033[K") << "erased at the end";
  }
}

// Redraws come at most every 250 ms: none at once after one, and one again
// after that time, with the seconds since the line began.
TEST(Line, AtMostFourRedrawsASecond) {
  tty t;
  ASSERT_NE(t.file(), nullptr);
  line l(t.file(), erase::after);
  ASSERT_TRUE(l.due());
  EXPECT_FALSE(l.due());
  l.clear();
  EXPECT_FALSE(l.due()) << "a clear between does not hurry the next redraw";
  std::this_thread::sleep_for(std::chrono::milliseconds(260));
  const std::optional<double> later = l.due();
  ASSERT_TRUE(later);
  EXPECT_GE(*later, 0.25);
}

}  // namespace
}  // namespace vesk::progress
