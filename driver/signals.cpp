#include "driver/signals.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vesk::driver {
namespace {

// The signals that end the run removing its temporary files: an interrupt, a
// termination request, the terminal going away, and a reader of the listing
// that has gone.
constexpr int endsignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary files being written, for the signal handler: while one file
// is written the next is already being made, so there can be two. A path is
// copied into a free slot (with the ending signals blocked) when its file is
// created, and the handler only calls async-signal-safe functions.
constexpr int nslots = 4;
char pendingpath[nslots][longestpath];
std::atomic<int> pending[nslots] = {};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads these");

// The descriptor on which a progress line is shown, or -1.
std::atomic<int> progressfd{-1};

void onsignal(int sig) {
  for (int i = 0; i < nslots; ++i)
    if (pending[i]) unlink(pendingpath[i]);
  const int fd = progressfd;
  if (fd >= 0) {
    // Erases the progress line, so that the shell's prompt starts clean.
    const ssize_t written = write(fd, "\r\033[K", 4);
    static_cast<void>(written);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void showprogress(int fd) {
  progressfd = fd;
}

void installsignalhandlers() {
  struct sigaction sa {};
  sa.sa_handler = onsignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : endsignals) {
    // A signal the caller has us ignore (nohup, a background job) stays ignored.
    struct sigaction was {};
    if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

endsignalblock::endsignalblock() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : endsignals)
    sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old_);
}

endsignalblock::~endsignalblock() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int holdtemporary(const char* path) {
  for (int slot = 0; slot < nslots; ++slot)
    if (!pending[slot]) {
      std::memcpy(pendingpath[slot], path, std::strlen(path) + 1);
      pending[slot] = 1;
      return slot;
    }
  return -1;
}

void forgettemporary(int slot) {
  if (slot >= 0 && slot < nslots) pending[slot] = 0;
}

}  // namespace vesk::driver
