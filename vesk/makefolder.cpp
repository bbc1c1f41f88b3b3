// vesk make: the corpus's folder locked for the run and made ready, an
// earlier corpus there removed only when --force allows it and every file
// there is its own.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>

#include "common/printable.h"
#include "vesk/commands.h"
#include "vesk/making.h"

namespace vesk::cli::making {

namespace fs = std::filesystem;

// Takes the list by value, so the sort leaves the caller's own order alone. Seven names give the
// first five in sorted order and then " and 2 more"; five or fewer give no tail.
std::string listed(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  constexpr std::size_t most = 5;
  std::string s;
  for (std::size_t i = 0; i < names.size() && i < most; ++i)
    s += (i == 0 ? "" : ", ") + printable(names[i]);
  if (names.size() > most) s += " and " + std::to_string(names.size() - most) + " more";
  return s;
}

folderlock::folderlock(const fs::path& out, const std::string& given) {
  // O_DIRECTORY makes the open fail on anything but a folder. The lock lives as long as this open
  // descriptor, and O_CLOEXEC keeps a program started by exec from inheriting it and holding the
  // lock on.
  fd_ = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw failure("cannot open the folder " + given + ": " + std::strerror(errno));
  // LOCK_NB returns at once instead of waiting for the other run to end.
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  const int err = errno;
  if (err == EWOULDBLOCK) {
    // Closed by hand: a constructor that throws never reaches its destructor.
    close(fd_);
    fd_ = -1;
    badvalue("--out", given,
             "another vesk make is making a corpus in this folder now; wait for it to end or "
             "give another folder");
  }
  // A file system without locks (some network ones): the run goes on.
  std::fprintf(stderr,
               "vesk make: cannot lock the folder %s (%s), so a second vesk make into it at "
               "the same time would go unnoticed\n",
               printable(given).c_str(), std::strerror(err));
}

folderlock::~folderlock() {
  if (fd_ >= 0) close(fd_);
}

// Sorts every entry into others, samples and records before it removes anything, so each refusal
// comes while the folder is still untouched. Call it with the folder locked, or another run could
// add files between the sorting and the removal.
void clearfolder(const fs::path& out, const std::string& given, bool force) {
  std::vector<fs::path> entries;
  std::error_code ec;
  // The names are gathered before any removal, since removing entries while iterating leaves it
  // open which ones are still seen. An error ends the loop and is thrown just after it.
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) throw failure("cannot read the folder " + given + ": " + ec.message());
  if (entries.empty()) return;
  auto names = [&] {
    std::vector<std::string> n;
    for (const fs::path& p : entries)
      n.push_back(p.filename().string());
    return listed(n);
  };
  if (!force)
    badvalue("--out", given,
             "holds files already (" + names() +
                 "); give a new or empty folder, or --force to replace an earlier corpus there");

  // The earlier corpus, as its corpus.json records it.
  std::optional<corpus::options> earlier;
  std::string unreadable;
  const fs::path record = out / "corpus.json";
  // symlink_status does not follow links, so a corpus.json that is a link is not read and leaves
  // `earlier` empty.
  if (fs::is_regular_file(fs::symlink_status(record, ec))) {
    try {
      earlier = corpus::readcorpusjson(slurp("--out", record.string()), record.string());
    } catch (const corpus::badtruth& e) {
      // Kept for the refusals below; `earlier` stays empty, so every entry then counts as one of
      // the others.
      unreadable = e.what();
    }
  }
  std::vector<std::string> others;
  std::vector<fs::path> samples, records;
  for (const fs::path& p : entries) {
    const std::string name = p.filename().string();
    const fs::file_status st = fs::symlink_status(p, ec);
    // Without an earlier corpus, or for anything but a regular file, the kind is none: a subfolder
    // or a link is never removed, even under a sample file's name.
    corpus::ownfile kind = earlier && fs::is_regular_file(st) ? corpus::corpusfile(*earlier, name)
                                                              : corpus::ownfile::none;
    // A sample's name with another size counts as someone else's file. file_size gives the largest
    // value of its type on error, so a file whose size cannot be read is kept too. Where
    // samplebytes gives no size, the name alone decides.
    if (kind == corpus::ownfile::sample && corpus::samplebytes(*earlier) &&
        fs::file_size(p, ec) != *corpus::samplebytes(*earlier))
      kind = corpus::ownfile::none;
    // Known files that are not records all go with the samples, and so are removed first.
    if (kind == corpus::ownfile::none)
      others.push_back(name);
    else
      (kind == corpus::ownfile::record ? records : samples).push_back(p);
  }
  // Tested before `earlier`, which is empty in this case as well: the next refusal would wrongly
  // say that there is no corpus.json.
  if (!unreadable.empty())
    badvalue("--out", given,
             "its corpus.json cannot be read (" + unreadable +
                 "), so --force cannot tell an earlier corpus's files from others there");
  if (!earlier)
    badvalue("--out", given,
             "holds files but no earlier corpus (no corpus.json): " + listed(others) +
                 "; --force removes only the files an earlier corpus wrote, so move these or "
                 "give another folder");
  if (!others.empty())
    badvalue("--out", given,
             "holds files that the earlier corpus there did not write: " + listed(others) +
                 "; --force removes only that corpus's files, so move these or give another "
                 "folder");
  // The records last, so that a folder left half cleared is still known.
  std::sort(records.begin(), records.end(), [](const fs::path& x, const fs::path& y) {
    // Only truth.csv is put ahead of the rest; the comparison is false for truth.csv against
    // itself, as std::sort requires.
    return x.filename() == "truth.csv" && y.filename() != "truth.csv";
  });
  samples.insert(samples.end(), records.begin(), records.end());
  // remove gives false with no error for a file already gone, which passes; only a real error
  // stops the clearing.
  for (const fs::path& p : samples)
    if (!fs::remove(p, ec) && ec)
      throw failure("cannot remove " + p.string() + ": " + ec.message());
}

}  // namespace vesk::cli::making
