// The signals that end a run, for both programs: SIGINT, SIGTERM, SIGHUP and
// SIGPIPE. What they tidy before the program ends by the same signal (status
// 128 + signal): the helper program being run is killed, every temporary file
// registered is removed and a line that rewrites itself is erased, all by
// async-signal-safe calls. A run either ends at once (installcleanup) or is
// asked to stop in good order (installstop).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>

namespace vesk::signals {

// The ending signals (unless they are ignored when the program starts: nohup,
// a background job) tidy and end the program by the same signal; SIGXFSZ is
// ignored so that a file-size limit is reported as a write error. Call once,
// early in main, before other threads start.
void installcleanup();

// For a run that stops in good order: the first ending signal only sets the
// flag that stoprequested() returns, and the run is expected to finish what
// it must and then call endbysignal; a second ending signal acts at once as
// with installcleanup.
void installstop();

// 0, or the ending signal received (installstop).
int stoprequested();

// Tidies as an ending signal does and ends the program by `sig`.
[[noreturn]] void endbysignal(int sig);

// Holds the ending signals back in the calling thread while it lives: one
// that arrives meanwhile waits, and acts when the hold ends, unless another
// thread that holds none takes it first. Threads started meanwhile inherit
// the hold. A step that must not be cut in two holds them (in a program whose
// other threads hold them too).
class hold {
 public:
  hold();
  ~hold();
  hold(const hold&) = delete;
  hold& operator=(const hold&) = delete;

 private:
  sigset_t old_;
};

// ---- What an ending signal tidies ---------------------------------------------

// Temporary files registered at one time, at most, and the longest path (with
// its NUL) one may have.
inline constexpr int maxtemporaries = 1024;
inline constexpr std::size_t longestpath = 4096;

// Registers `path` (shorter than longestpath) for removal and returns its
// slot, or -1 when every slot is taken; std::bad_alloc when there is no
// memory for the path. Thread-safe; call it with the ending signals held (see
// hold), right after the file is made, so that no signal falls between the
// two.
int holdtemporary(const char* path);

// Forgets the path of `slot` (-1 forgets nothing).
void forgettemporary(int slot);

// The descriptor on which a line that rewrites itself (a progress line) now
// stands, for an ending signal to erase it; -1 for none.
void showingline(int fd);

// A helper program being run (gnuplot), leader of a process group of its
// own: an ending signal sends the group SIGKILL and waits for the process
// before anything else. 0 for none; one at a time.
void childgroup(pid_t pid);

}  // namespace vesk::signals
