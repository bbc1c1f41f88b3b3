// The signals that end a run of vesksim, for the program's own files and its
// tests: the handlers, the temporary files they remove and the progress line
// they erase, and the block that keeps them to one thread.
#pragma once

#include <signal.h>

#include <cstddef>

namespace vesk::driver {

// SIGINT, SIGTERM, SIGHUP and SIGPIPE (unless they are ignored when the
// program starts) remove the sample files being written, erase the progress
// line and end the program by the same signal; SIGXFSZ is ignored so that a
// file-size limit is reported as a write error.
void installsignalhandlers();

// The descriptor on which a progress line is now shown, for the ending
// signals to erase it; -1 when none is.
void showprogress(int fd);

// Blocks, in the calling thread and for the object's lifetime, the signals
// that end the run. Threads started meanwhile inherit the block, so that
// those signals reach only the thread that registers temporary files.
class endsignalblock {
 public:
  endsignalblock();
  ~endsignalblock();
  endsignalblock(const endsignalblock&) = delete;
  endsignalblock& operator=(const endsignalblock&) = delete;

 private:
  sigset_t old_;
};

// The temporary files an ending signal removes: a few at once (while one file
// is written the next is already being made). A path and its NUL fit in
// longestpath bytes.
inline constexpr std::size_t longestpath = 4096;

// Registers `path` for removal by an ending signal and returns its slot, or
// -1 when every slot is taken. Call with the ending signals blocked, so that
// the handler never sees a half-copied path.
int holdtemporary(const char* path);

// Forgets the path of `slot` (-1 forgets nothing).
void forgettemporary(int slot);

}  // namespace vesk::driver
