// Output files that appear only when complete: each is written under a
// temporary name in its own folder (".NAME.XXXXXX") and renamed into place
// when finished, so a reader never sees a half-written file under its own
// name. A run ended by an ending signal removes every temporary file still
// being written (see installcleanup).
#pragma once

#include <signal.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace vesk::outfile {

// An error that a file could not be created, written or renamed. what() is
// one line naming the file and the reason.
class error : public std::runtime_error {
 public:
  explicit error(const std::string& line) : std::runtime_error(line) {}
};

// Most temporary files pending at one time (one per writing thread and a few
// more); creating one more waits for none, it throws error.
inline constexpr int maxpending = 1024;

// A file being written. The constructor creates the temporary file beside
// `path` (mode 0666 less the umask) and registers it for the signal handler;
// commit() closes it and renames it to `path`. Destroyed without commit(),
// the temporary file is removed. Thread-safe: any number of objects may live
// on any threads at once (up to maxpending).
class pending {
 public:
  explicit pending(const std::string& path);  // throws error
  ~pending();
  pending(const pending&) = delete;
  pending& operator=(const pending&) = delete;

  const std::string& path() const { return path_; }
  const std::string& temppath() const { return temp_; }
  // The open descriptor of the temporary file, until commit() or
  // releasefd(); -1 afterwards.
  int fd() const { return fd_; }
  // Hands the descriptor to a writer that closes it itself (libsndfile).
  int releasefd();
  // Writes `n` bytes at the current position; throws error.
  void write(const void* data, std::size_t n);
  // Flushes, closes (when still open) and renames into place; throws error
  // (the temporary file is then removed by the destructor).
  void commit();

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;
};

// Writes `contents` to `path` under a temporary name and renames it.
void writewhole(const std::string& path, const std::string& contents);  // throws error

// SIGINT, SIGTERM, SIGHUP and SIGPIPE (unless ignored when the program
// starts) remove every pending temporary file and end the program by the same
// signal; SIGXFSZ is ignored so a file-size limit is reported as a write
// error. Call once, early in main.
void installcleanup();

// For a run that stops in good order: the first ending signal only sets the
// flag that stoprequested() returns, and the run is expected to finish what
// it must (its truth of the files completed) and then call endbysignal; a
// second ending signal acts at once as with installcleanup.
void installstop();
// Whether a line that rewrites itself (a progress line) stands on standard
// error, for an ending signal to erase it before the program ends.
void showingline(bool shown);

// Holds the ending signals back in the calling thread while it lives: one
// that arrives meanwhile waits, and acts when the hold ends, unless another
// thread that holds none takes it first. A step that must not be cut in two
// holds them (in a program whose other threads hold them too).
class signalhold {
 public:
  signalhold();
  ~signalhold();
  signalhold(const signalhold&) = delete;
  signalhold& operator=(const signalhold&) = delete;

 private:
  sigset_t old_;
};

// 0, or the ending signal received.
int stoprequested();
// Removes every pending temporary file and ends the program by `sig`.
[[noreturn]] void endbysignal(int sig);

}  // namespace vesk::outfile
