// Recordings as vesk decode and vesk waterfall read them: cut into the
// clock's periods, and a lossy coding said.
#include <cstdio>
#include <filesystem>

#include "common/printable.h"
#include "vesk/measuring.h"

namespace vesk::cli {
namespace {

// "07:32:00" for seconds since 00:00 (a day later the same).
std::string clock(std::int64_t s) {
  s %= 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return buf;
}

}  // namespace

periodcut cutrecording(const audio::recording& r, int minutes, std::optional<int> start) {
  // A recording that is itself one period is taken whole from its start, whatever minutes and
  // start say.
  if (r.minutes() != 0) return {r.minutes(), 0, 1};
  // Kept before start is filled in from the name, so that the error can tell where the time came
  // from.
  const bool given = start.has_value();
  if (!given) start = audio::nametime(std::filesystem::path(r.path()).filename().string());
  // With 2-minute periods a start at 07:31:30 puts the first period 30 s in; with no start known,
  // the cut begins at 0.
  periodcut c{minutes, start ? coding::toboundary(*start, minutes) : 0, 0};
  c.count = r.periods(minutes, c.first);
  // Without a start no error is thrown here, and the caller gets a count of 0. In the error, a
  // first period 30 s in with 2 minutes is told to end 30 + 120 - 6 = 144 s in.
  if (c.count == 0 && start) {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.3f s", static_cast<double>(r.frames()) / r.rate());
    throw audio::error(r.path() + ": a recording of " + secs + " from " + clock(*start) + " (" +
                       (given ? "--start" : "the time in its name") + "), no whole " +
                       std::to_string(minutes) + "-minute period of the clock: the first from " +
                       clock(*start + c.first) + ", " + std::to_string(c.first) +
                       " s in, would end " + std::to_string(c.first + 60 * minutes - 6) +
                       " s in (see --minutes and --start)");
  }
  return c;
}

void warnlossy(std::string_view command, const audio::recording& r) {
  if (r.lossy().empty()) return;
  // The view need not end in a null character, so its length is passed along.
  std::fprintf(stderr, "%.*s: warning: %s: %s, a lossy coding: it may change weak signals\n",
               static_cast<int>(command.size()), command.data(), printable(r.path()).c_str(),
               printable(r.lossy()).c_str());
}

}  // namespace vesk::cli
