// Output files that appear only when complete: each is written under a
// temporary name and renamed into place when finished, so a reader never
// sees a half-written file under its own name. A run ended by an ending
// signal removes every temporary file still being written (each is
// registered with signals::holdtemporary).
//
// What the output's name stands for decides how it is replaced:
// - a new name, or a regular file with one name: the temporary file is made
//   beside it (".NAME.XXXXXX") and renamed over it; a file replaced keeps its
//   permission bits (and its owner and group, where the user may set them),
//   and a file the user may not write is not replaced;
// - a symbolic link is followed (link after link) and what it finally names
//   is replaced so; the link stays as it was;
// - a regular file with more than one name (hard links): the temporary file
//   is made beside it and copied into the file in place on commit, so every
//   name sees the new contents (this copy is not atomic);
// - anything else (a device, a FIFO, a socket) and the file standard output
//   or standard error is open on: the temporary file is made in the
//   temporary folder ($TMPDIR, else /tmp) and written through to it on
//   commit, after what the program printed there; the node is never
//   replaced;
// - a folder is refused.
// With naming::byname (vesksim's sample files) the name itself is replaced
// whatever it stands for (see naming).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace vesk::outfile {

// An error that a file could not be created, written or renamed. what() is
// one line, "FILE: cannot write: REASON" (or "cannot create"). An error of
// pending's also tells its parts apart, for a program that words its own line.
class error : public std::runtime_error {
 public:
  enum class fault { other, create, write, toolong };
  explicit error(const std::string& line) : std::runtime_error(line) {}
  error(const std::string& line, fault f, std::string path, std::string reason)
      : std::runtime_error(line), fault_(f), path_(std::move(path)), reason_(std::move(reason)) {}

  // What failed: making the file (create), writing or renaming it (write), a
  // name too long for a temporary name; other for an error made from a line.
  fault kind() const { return fault_; }
  // The file as named, and the system's reason (or what else was wrong).
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  fault fault_ = fault::other;
  std::string path_, reason_;
};

// Thrown by pending's constructor when an ending signal asks the run to stop
// (signals::installstop) while it waits for a FIFO's reader: nothing has been
// made.
struct stopped {
  int signal;
};

// Most temporary files pending at one time (one per writing thread and a few
// more); creating one more waits for none, it throws error.
inline constexpr int maxpending = 1024;

// How a name is replaced: `follow` as above; `byname` replaces the name
// itself, whatever it stands for (a link, a file of other names or modes, a
// device or FIFO), by the temporary file made beside it, which keeps the
// mode of a new file; only a folder is refused ("cannot create").
enum class naming { follow, byname };

// A file being written. The constructor creates the temporary file (mode
// 0666 less the umask as the program started for a new file, the old file's
// mode for one replaced), registers it for the ending signals and, for a
// target written in place or through, opens the target; commit() closes the
// temporary file and renames it to `path` or copies it into the target, as
// above. Destroyed without
// commit(), the temporary file is removed and the target left untouched.
// Thread-safe: any number of objects may live on any threads at once (up to
// maxpending).
class pending {
 public:
  explicit pending(const std::string& path, naming how = naming::follow);  // throws error
  ~pending();
  pending(const pending&) = delete;
  pending& operator=(const pending&) = delete;

  // The name as given.
  const std::string& path() const { return path_; }
  // The temporary file, which a program may write by its name (gnuplot).
  const std::string& temppath() const { return temp_; }
  // The open descriptor of the temporary file, until commit() or
  // releasefd(); -1 afterwards.
  int fd() const { return fd_; }
  // Hands the descriptor to a writer that closes it itself (libsndfile).
  int releasefd();
  // Writes `n` bytes at the current position; throws error.
  void write(const void* data, std::size_t n);
  // Closes the temporary file, written whole, ahead of commit() (by the
  // thread that wrote it); throws error.
  void close();
  // Closes (when still open) and renames into place, or copies into the
  // target; throws error (the temporary file is then removed by the
  // destructor).
  void commit();

 private:
  void maketemporary(const std::string& dir, const std::string& name, bool intemp);
  void copyinto();

  std::string path_;
  std::string dest_;  // what a rename replaces: path_ with its links followed
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;
  int target_ = -1;       // the target written in place or through, else -1
  bool inplace_ = false;  // a regular file overwritten from its start
  bool stdout_ = false;   // target_ is standard output's file
};

// Writes `contents` to `path` under a temporary name and puts it in place
// as pending does.
void writewhole(const std::string& path, const std::string& contents);  // throws error

// Of `inputs`, the first that is the same file as `output` (the same device
// and inode, through any links), for a command to refuse an output that
// would replace one of its inputs. An output that does not exist yet, and an
// input that cannot be looked at, match nothing.
std::optional<std::string> sameinput(const std::string& output,
                                     std::span<const std::string> inputs);

// Whether outputs `a` and `b` are one file, for a command to refuse two
// outputs that would replace each other: the same device and inode when both
// exist, else the same name once symbolic links are followed (a file not yet
// made, by any spelling of its path). A device or FIFO is no such file: each
// output is written through to it, and neither replaces the other.
bool sameoutput(const std::string& a, const std::string& b);

// Checks, before a long run, that `path` could be written as pending writes
// it: a folder is refused, a device or FIFO (opened only when written) must
// be writable, and a temporary file is made where pending would make it and
// removed at once. Throws error as pending's constructor does.
void checkwritable(const std::string& path);

}  // namespace vesk::outfile
