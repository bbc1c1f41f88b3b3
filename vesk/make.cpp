// vesk make: a corpus of sample files with the conditions real signals meet,
// and the truth of every signal in truth.csv.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/numbers.h"
#include "common/workpool.h"
#include "corpus/corpus.h"
#include "message/message.h"
#include "outfile/outfile.h"
#include "vesk/commands.h"
#include "vesk/curving.h"
#include "vesk/options.h"
#include "vesk/progress.h"
#include "vesk/resuming.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

// The command line as given, before it is read into corpus options.
struct makeargs {
  std::vector<std::string> message;
  std::string messages;
  bool randommessages = false;
  std::string minutes = "2", files = "1", signals = "1";
  std::string snr, snrrandom;
  std::string freq = "1200:1600", mingap;
  bool even = false;
  std::string dt = "1", drift = "0";
  std::string channel = "awgn", doppler, delay, paths;
  std::string seed = "1", shard = "1/1", format = "wav";
  std::string out, threads, replay;
  bool force = false, resume = false, verify = false;
  // Set for makeoptions: the options are read and checked into it, and
  // nothing is made.
  corpus::options* readonly = nullptr;
};

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    parts.push_back(
        s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

std::string slurp(const std::string& opt, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) badvalue(opt, path, std::string("cannot open: ") + std::strerror(errno));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

corpus::options readoptions(const makeargs& a, const CLI::App& cmd) {
  corpus::options o;
  auto given = [&](const char* name) { return cmd.count(name) > 0; };
  for (const std::string& m : a.message) {
    const std::string sent = m.substr(0, 22);
    if (const std::string why = corpus::messagefault(sent); !why.empty())
      badvalue("--message", m, why);
    o.messages.push_back(sent);
  }
  if (given("--messages")) {
    std::string why;
    const std::vector<std::string> list =
        corpus::readmessages(slurp("--messages", a.messages), why);
    if (!why.empty()) badvalue("--messages", a.messages, why);
    if (list.empty()) badvalue("--messages", a.messages, "holds no message");
    o.messages.insert(o.messages.end(), list.begin(), list.end());
  }
  if (a.randommessages && !o.messages.empty())
    badvalue("--random-messages", "", "goes with neither --message nor --messages");
  o.randommessages = o.messages.empty();

  const std::int64_t minutes = wholeoption("--minutes", a.minutes, a.minutes);
  if (minutes != static_cast<int>(minutes) || !coding::samplespersymbol(static_cast<int>(minutes)))
    badvalue("--minutes", a.minutes, "must be " + std::string(coding::periodnames));
  o.minutes = static_cast<int>(minutes);
  o.files = wholeoption("--files", a.files, a.files);
  if (o.files < 1) badvalue("--files", a.files, "must be 1 or more");
  {
    const auto p = split(a.signals, ':');
    if (p.size() > 2) badvalue("--signals", a.signals, "must be N or A:B");
    o.signalslo = wholeoption("--signals", a.signals, p[0]);
    o.signalshi = p.size() == 2 ? wholeoption("--signals", a.signals, p[1]) : o.signalslo;
  }
  if (given("--snr") && given("--snr-random"))
    badvalue("--snr-random", a.snrrandom, "goes not with --snr");
  if (given("--snr-random")) {
    o.level = corpus::levelmode::random;
    const auto p = split(a.snrrandom, ':');
    if (p.size() != 2) badvalue("--snr-random", a.snrrandom, "must be A:B");
    o.snrlo = realoption("--snr-random", a.snrrandom, p[0]);
    o.snrhi = realoption("--snr-random", a.snrrandom, p[1]);
  } else if (given("--snr")) {
    const auto p = split(a.snr, ':');
    if (p.size() == 1) {
      o.snr = realoption("--snr", a.snr, p[0]);
    } else if (p.size() == 3) {
      o.level = corpus::levelmode::sweep;
      o.snrlo = realoption("--snr", a.snr, p[0]);
      o.snrhi = realoption("--snr", a.snr, p[1]);
      o.snrstep = realoption("--snr", a.snr, p[2]);
    } else {
      badvalue("--snr", a.snr, "must be X or A:B:STEP");
    }
  }
  std::tie(o.freqlo, o.freqhi) = rangeoption("--freq", a.freq);
  if (given("--min-gap")) o.mingap = realoption("--min-gap", a.mingap, a.mingap);
  if (o.mingap < 0 && given("--min-gap")) badvalue("--min-gap", a.mingap, "must be 0 or more Hz");
  o.even = a.even;
  std::tie(o.dtlo, o.dthi) = rangeoption("--dt", a.dt);
  std::tie(o.driftlo, o.drifthi) = rangeoption("--drift", a.drift);

  const std::optional<channel::model> m = channel::preset(a.channel);
  if (!m) badvalue("--channel", a.channel, "must be awgn, good, moderate, poor or flutter");
  o.channel = *m;
  if (given("--doppler") || given("--delay") || given("--paths")) {
    o.channel.name = "custom";
    if (given("--doppler")) o.channel.doppler_hz = realoption("--doppler", a.doppler, a.doppler);
    if (given("--delay")) {
      o.channel.delay_ms = realoption("--delay", a.delay, a.delay);
      if (!given("--paths")) o.channel.paths = 2;
    }
    if (given("--paths")) {
      const std::int64_t p = wholeoption("--paths", a.paths, a.paths);
      if (p != 1 && p != 2) badvalue("--paths", a.paths, "must be 1 or 2");
      o.channel.paths = static_cast<int>(p);
    }
    // One path has no delay; a --delay given with it is refused by the check.
    if (o.channel.paths == 1 && !given("--delay")) o.channel.delay_ms = 0;
  }
  {
    const std::optional<std::uint64_t> s = parsewhole<std::uint64_t>(a.seed);
    if (!s) badvalue("--seed", a.seed, "must be a whole number from 0 to 18446744073709551615");
    o.seed = *s;
  }
  {
    const auto p = split(a.shard, '/');
    if (p.size() != 2) badvalue("--shard", a.shard, "must be K/N");
    o.shardk = wholeoption("--shard", a.shard, p[0]);
    o.shardn = wholeoption("--shard", a.shard, p[1]);
  }
  const auto f = audio::parseformat(a.format);
  if (!f) badvalue("--format", a.format, "must be wav or raw44");
  o.format = *f;
  return o;
}

// A name for an error line: control characters as \xNN.
std::string shown(std::string_view name) {
  std::string s;
  for (const unsigned char c : name) {
    if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

// "a, b, c and 4 more".
std::string listed(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  constexpr std::size_t most = 5;
  std::string s;
  for (std::size_t i = 0; i < names.size() && i < most; ++i)
    s += (i == 0 ? "" : ", ") + shown(names[i]);
  if (names.size() > most) s += " and " + std::to_string(names.size() - most) + " more";
  return s;
}

// The folder locked for the run: flock(2) on the folder itself (no lock file),
// so that a second vesk make into it is refused while this one runs; the
// lock ends with the process, however it ends.
class folderlock {
 public:
  folderlock(const fs::path& out, const std::string& given) {
    fd_ = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw failure("cannot open the folder " + given + ": " + std::strerror(errno));
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int err = errno;
    if (err == EWOULDBLOCK) {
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
                 shown(given).c_str(), std::strerror(err));
  }
  ~folderlock() {
    if (fd_ >= 0) close(fd_);
  }
  folderlock(const folderlock&) = delete;
  folderlock& operator=(const folderlock&) = delete;

 private:
  int fd_ = -1;
};

// Makes the locked folder ready: an empty folder as it is; one that holds
// files only with --force, and then only when every file in it is one that
// the earlier corpus there wrote (its records, the sample files its
// corpus.json names, of a sample file's size, and their temporary files),
// which are removed. Anything else is refused, naming the files.
void clearfolder(const fs::path& out, const std::string& given, bool force) {
  std::vector<fs::path> entries;
  std::error_code ec;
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
  if (fs::is_regular_file(fs::symlink_status(record, ec))) {
    try {
      earlier = corpus::readcorpusjson(slurp("--out", record.string()), record.string());
    } catch (const corpus::badtruth& e) {
      unreadable = e.what();
    }
  }
  std::vector<std::string> others;
  std::vector<fs::path> samples, records;
  for (const fs::path& p : entries) {
    const std::string name = p.filename().string();
    const fs::file_status st = fs::symlink_status(p, ec);
    corpus::ownfile kind = earlier && fs::is_regular_file(st) ? corpus::corpusfile(*earlier, name)
                                                              : corpus::ownfile::none;
    if (kind == corpus::ownfile::sample &&
        fs::file_size(p, ec) !=
            audio::headerbytes +
                2 * static_cast<std::uintmax_t>(coding::samplesperfile(earlier->minutes)))
      kind = corpus::ownfile::none;
    if (kind == corpus::ownfile::none)
      others.push_back(name);
    else
      (kind == corpus::ownfile::record ? records : samples).push_back(p);
  }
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
    return x.filename() == "truth.csv" && y.filename() != "truth.csv";
  });
  samples.insert(samples.end(), records.begin(), records.end());
  for (const fs::path& p : samples)
    if (!fs::remove(p, ec) && ec)
      throw failure("cannot remove " + p.string() + ": " + ec.message());
}

// truth.csv as it grows: the header, then the rows of each file as the file
// is put in place, in file order, in one write each. A write that fails is
// undone, so that the truth always ends with a whole row.
class truthfile {
 public:
  // A new truth, or (keep > 0) the one there cut to its first `keep` bytes.
  explicit truthfile(std::string path, off_t keep = 0) : path_(std::move(path)) {
    const std::string header = corpus::truthheader();
    if (keep == 0) outfile::writewhole(path_, header);
    fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) throw outfile::error("cannot write " + path_ + ": " + std::strerror(errno));
    size_ = keep == 0 ? static_cast<off_t>(header.size()) : keep;
    if (keep > 0 && ftruncate(fd_, keep) != 0) {
      const int err = errno;
      close(fd_);
      throw outfile::error("cannot write " + path_ + ": " + std::strerror(err));
    }
  }
  ~truthfile() {
    if (fd_ >= 0) close(fd_);
  }
  truthfile(const truthfile&) = delete;
  truthfile& operator=(const truthfile&) = delete;

  off_t size() const { return size_; }
  void append(const std::string& rows) {
    const char* p = rows.data();
    std::size_t n = rows.size();
    while (n > 0) {
      const ssize_t w = write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        const int err = errno;
        cut(size_);
        throw outfile::error("cannot write " + path_ + ": " + std::strerror(err));
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    size_ += static_cast<off_t>(rows.size());
  }
  // Back to `size` bytes.
  void cut(off_t size) {
    if (ftruncate(fd_, size) == 0) size_ = size;
  }
  void finish() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw outfile::error("cannot write " + path_ + ": " + std::strerror(errno));
  }

 private:
  std::string path_;
  int fd_ = -1;
  off_t size_ = 0;
};

// A file made and written under its temporary name, with its truth rows,
// waiting for its turn to be put in place.
struct madefile {
  std::unique_ptr<outfile::pending> file;
  std::string rows;
  std::int64_t signals = 0;
  bool done = false;
};

struct worker_state {
  std::mutex m;
  std::condition_variable ready;  // a file is made, or a worker has ended
  std::condition_variable room;   // files were put in place
  std::int64_t next = 0;          // the next file to take
  std::int64_t placed = 0;        // files put in place, in file order
  std::vector<madefile> made;     // file i at i % size while made and not yet placed
  std::atomic<bool> failed{false};
  std::string error;
  int running = 0;
};

// Refuses every option of the corpus given beside `with` (--replay or
// --resume), naming it.
void refusewith(const CLI::App& cmd, const std::string& with) {
  for (const char* opt : {"--message", "--messages",   "--random-messages",
                          "--minutes", "--files",      "--signals",
                          "--snr",     "--snr-random", "--freq",
                          "--min-gap", "--even",       "--dt",
                          "--drift",   "--channel",    "--doppler",
                          "--delay",   "--paths",      "--seed",
                          "--shard",   "--format"}) {
    refusegiven(cmd, {opt},
                "cannot be given with " + with +
                    ", which takes every option of the corpus from its corpus.json");
  }
}

void make(const makeargs& a, const CLI::App& cmd) {
  const auto start = std::chrono::steady_clock::now();
  corpus::options o;
  const fs::path out(a.out);
  std::optional<folderlock> locked;
  if (a.verify && !a.resume) throw usageerror("--verify: goes only with --resume");
  if (a.resume) {
    refusewith(cmd, "--resume");
    if (!a.replay.empty()) badvalue("--replay", a.replay, "cannot be given with --resume");
    if (a.force) throw usageerror("--force: cannot be given with --resume, which keeps the corpus");
    std::error_code ec;
    if (!fs::is_directory(out, ec))
      badvalue("--out", a.out, "is not a folder holding a corpus to resume");
    locked.emplace(out, a.out);
    const std::string path = (out / "corpus.json").string();
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
      badvalue("--out", a.out, "holds no corpus.json, so there is no corpus to resume");
    try {
      o = corpus::readcorpusjson(slurp("--out", path), path);
    } catch (const corpus::badtruth& e) {
      throw usageerror(std::string("--out: ") + e.what());
    }
  } else if (!a.replay.empty()) {
    refusewith(cmd, "--replay");
    try {
      o = corpus::readcorpusjson(slurp("--replay", a.replay), a.replay);
    } catch (const corpus::badtruth& e) {
      throw usageerror(std::string("--replay: ") + e.what());
    }
  } else {
    o = readoptions(a, cmd);
  }
  if (const auto p = corpus::check(o)) badvalue(p->option, p->value, p->why);
  if (a.out.empty()) badvalue("--out", a.out, "an empty name; give the folder for the corpus");

  std::unique_ptr<corpus::planner> plan;
  try {
    plan = std::make_unique<corpus::planner>(o);
  } catch (const message::invalid_character& e) {
    badvalue("--message", "", "cannot be coded: " + e.line());
  }
  const std::vector<std::int64_t> files = corpus::shardfiles(o);
  const auto nfiles = static_cast<std::int64_t>(files.size());
  const int nthreads = threadoption(a.threads, nfiles);
  // The record is made before anything is written, so that nothing in it can
  // stop the run half way.
  const std::string record = corpus::corpusjson(o, version(), 0, 0);
  if (a.readonly != nullptr) {
    *a.readonly = o;
    return;
  }

  // The folder: made when missing, locked, and refused when it holds files
  // that are not an earlier corpus's to replace.
  std::error_code ec;
  if (fs::exists(out, ec) && !fs::is_directory(out, ec))
    badvalue("--out", a.out, "is not a folder (a file of that name is there)");
  outfile::installstop();
  resumed kept;
  if (a.resume) {
    // The files complete are kept, the rest made as a whole run makes them.
    const std::string whole = corpus::corpusjson(
        o, version(), nfiles,
        std::accumulate(files.begin(), files.end(), std::int64_t{0},
                        [&](std::int64_t n, std::int64_t k) { return n + plan->signalcount(k); }));
    kept = resumefolder(out, o, *plan, files, a.verify, whole);
    if (!kept.others.empty())
      badvalue("--out", a.out,
               "holds files that the corpus there did not write: " + listed(kept.others) +
                   "; --resume keeps or remakes only that corpus's files, so move these or "
                   "give another folder");
    if (kept.complete) {
      std::fprintf(stderr, "vesk make: the corpus in %s is complete already (%lld files)\n",
                   shown(a.out).c_str(), static_cast<long long>(nfiles));
      return;
    }
  } else {
    fs::create_directories(out, ec);
    if (ec) throw failure("cannot create the folder " + a.out + ": " + ec.message());
    locked.emplace(out, a.out);
    clearfolder(out, a.out, a.force);
  }

  // corpus.json first, then the truth's header: a folder with sample files
  // always has both. corpus.json's counts are written again as files are put
  // in place (at most once a second) and at the end.
  const std::string recordpath = (out / "corpus.json").string();
  std::unique_ptr<truthfile> truth;
  try {
    if (a.resume)
      outfile::writewhole(recordpath, corpus::corpusjson(o, version(), kept.kept, kept.signals));
    else
      outfile::writewhole(recordpath, record);
    truth = std::make_unique<truthfile>((out / "truth.csv").string(),
                                        static_cast<off_t>(kept.truthbytes));
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }

  worker_state st;
  st.next = st.placed = kept.kept;
  // Files made ahead of the one to be placed next, at most: eight for each
  // thread (so that a thread held up for a while stops no other), within the
  // temporary files that may be open at once.
  const std::int64_t window = std::min<std::int64_t>(8 * nthreads, outfile::maxpending - 8);
  st.made.resize(static_cast<std::size_t>(window));
  auto slot = [&](std::int64_t i) -> madefile& {
    return st.made[static_cast<std::size_t>(i % window)];
  };
  auto work = [&] {
    // Only the main thread takes the ending signals: it puts the files in
    // place, so that a signal never falls between a file and its truth.
    const outfile::signalhold hold;
    corpus::workspace ws;
    for (;;) {
      std::int64_t i = 0;
      {
        std::unique_lock<std::mutex> lock(st.m);
        while (st.next < nfiles && st.next >= st.placed + window && !st.failed &&
               !outfile::stoprequested())
          st.room.wait_for(lock, std::chrono::milliseconds(100));
        if (st.next >= nfiles || st.failed || outfile::stoprequested()) break;
        i = st.next++;
      }
      try {
        const corpus::fileplan p = plan->plan(files[i]);
        const std::vector<corpus::truthrow> r = corpus::makefile(o, p, ws);
        if (outfile::stoprequested()) break;
        auto f = std::make_unique<outfile::pending>((out / p.name).string());
        audio::writefile(*f, ws.iwave, o.format);
        std::string rows;
        for (const corpus::truthrow& row : r)
          rows += corpus::truthline(row);
        std::lock_guard<std::mutex> lock(st.m);
        madefile& m = slot(i);
        m.file = std::move(f);
        m.rows = std::move(rows);
        m.signals = static_cast<std::int64_t>(r.size());
        m.done = true;
        st.ready.notify_all();
      } catch (...) {
        const std::string why = workpool::describe(std::current_exception());
        std::lock_guard<std::mutex> lock(st.m);
        if (!st.failed) st.error = why;
        st.failed = true;
      }
    }
    std::lock_guard<std::mutex> lock(st.m);
    --st.running;
    st.ready.notify_all();
  };

  // The main thread puts the files in place in file order, each with its
  // truth rows, the ending signals held back meanwhile.
  std::int64_t nsignals = kept.signals;
  bool placing = true;
  auto recorded = std::chrono::steady_clock::now();
  std::int64_t recordedfiles = kept.kept;
  auto fail = [&](const std::string& why) {
    std::lock_guard<std::mutex> lock(st.m);
    if (!st.failed) st.error = why;
    st.failed = true;
    placing = false;
  };
  {
    progress bar(nfiles, "files", "vesk make");
    std::vector<std::thread> pool;
    st.running = nthreads;
    {
      // The threads start with the signals held. One that cannot be started
      // (a limit on processes or memory) leaves its files to those that did.
      const outfile::signalhold hold;
      std::string why;
      for (int t = 0; t < nthreads; ++t)
        try {
          pool.emplace_back(work);
        } catch (const std::system_error& e) {
          why = e.what();
          break;
        }
      const int started = static_cast<int>(pool.size());
      if (started < nthreads) {
        std::lock_guard<std::mutex> lock(st.m);
        st.running -= nthreads - started;
      }
      if (started == 0) fail("cannot start a thread to make the files: " + why);
    }
    std::unique_lock<std::mutex> lock(st.m);
    for (;;) {
      if (st.placed < nfiles && slot(st.placed).done) {
        madefile m = std::move(slot(st.placed));
        slot(st.placed) = madefile{};
        lock.unlock();
        if (placing) try {
            const outfile::signalhold hold;
            const off_t before = truth->size();
            truth->append(m.rows);
            try {
              m.file->commit();
            } catch (...) {
              truth->cut(before);
              throw;
            }
            nsignals += m.signals;
          } catch (const outfile::error& e) {
            fail(e.what());
          }
        m.file.reset();
        lock.lock();
        if (!placing) continue;
        ++st.placed;
        st.room.notify_all();
        const std::int64_t now = st.placed;
        lock.unlock();
        bar.update(now);
        lock.lock();
        continue;
      }
      if (st.running == 0) break;
      st.ready.wait_for(lock, std::chrono::milliseconds(100));
      const std::int64_t placed = st.placed;
      lock.unlock();
      if (placing && placed > recordedfiles &&
          std::chrono::steady_clock::now() - recorded > std::chrono::seconds(1)) {
        try {
          outfile::writewhole(recordpath, corpus::corpusjson(o, version(), placed, nsignals));
        } catch (const outfile::error& e) {
          fail(e.what());
        }
        recorded = std::chrono::steady_clock::now();
        recordedfiles = placed;
      }
      lock.lock();
    }
    lock.unlock();
    for (std::thread& t : pool)
      t.join();
  }

  // The truth lists exactly the files put in place, and so does the record.
  const std::int64_t placed = st.placed;
  try {
    truth->finish();
    outfile::writewhole(recordpath, corpus::corpusjson(o, version(), placed, nsignals));
  } catch (const outfile::error& e) {
    if (!st.failed) st.error = e.what();
    st.failed = true;
  }
  if (const int sig = outfile::stoprequested()) throw interrupted{sig};
  if (st.failed) throw failure(st.error);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto count = [](std::int64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  const std::int64_t made = placed - kept.kept;
  std::fprintf(
      stderr, "vesk make: %s, %s in %s%s, %.1f s (%.1f files/s, %s)\n",
      count(placed, "file").c_str(), count(nsignals, "signal").c_str(), shown(a.out).c_str(),
      a.resume ? (" (" + std::to_string(kept.kept) + " kept)").c_str() : "", secs,
      secs > 0 ? static_cast<double>(made) / secs : 0.0, count(nthreads, "thread").c_str());
}

// vesk make, or with `readonly` its options read into it.
void addmakeinto(CLI::App& app, corpus::options* readonly) {
  CLI::App* cmd = app.add_subcommand(
      "make", "Make a corpus of sample files with channel conditions, and its truth.csv");
  auto a = std::make_shared<makeargs>();
  // An option given twice takes its last value, as GNU tools do.
  cmd->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cmd->add_option("--out", a->out, "Folder to make the corpus in (created)")
      ->required()
      ->type_name("DIR");
  cmd->add_option("--message", a->message, "A message to send (repeatable); used in turn")
      ->type_name("TEXT")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_option("--messages", a->messages, "A message list, one a line ('#' lines skipped)")
      ->type_name("FILE");
  cmd->add_flag("--random-messages", a->randommessages,
                "Realistic random traffic from the seed (the default)");
  cmd->add_option("--minutes", a->minutes, "Period: 1, 2, 5, 10 or 30 [2]")->type_name("M");
  cmd->add_option("--files", a->files, "Files (per SNR point of a sweep) [1]")->type_name("N");
  cmd->add_option("--signals", a->signals, "Signals per file, N or a random A:B [1]")
      ->type_name("N|A:B");
  cmd->add_option("--snr", a->snr, "Level in dB, or a sweep A:B:STEP [-20]")
      ->type_name("X|A:B:STEP");
  cmd->add_option("--snr-random", a->snrrandom, "Level uniform in A..B dB, per signal")
      ->type_name("A:B");
  cmd->add_option("--freq", a->freq, "Band for tone 0, Hz [1200:1600]")->type_name("LO:HI");
  cmd->add_option("--min-gap", a->mingap, "Least spacing of signals, Hz [the signal's width]")
      ->type_name("HZ");
  cmd->add_flag("--even", a->even, "Spread the signals evenly over the band");
  cmd->add_option("--dt", a->dt, "Start, s from the period's start [1]")->type_name("LO:HI");
  cmd->add_option("--drift", a->drift, "Linear drift, Hz per minute [0]")->type_name("LO:HI");
  cmd->add_option("--channel", a->channel, "awgn, good, moderate, poor or flutter [awgn]")
      ->type_name("NAME");
  cmd->add_option("--doppler", a->doppler, "Own channel: Doppler spread (2 sigma), Hz")
      ->type_name("HZ");
  cmd->add_option("--delay", a->delay, "Own channel: second path's delay, ms")->type_name("MS");
  cmd->add_option("--paths", a->paths, "Own channel: 1 or 2 paths")->type_name("N");
  cmd->add_option("--seed", a->seed, "Seed of every random choice and the noise [1]")
      ->type_name("S");
  cmd->add_option("--shard", a->shard, "Make files K, K+N, K+2N, ... only [1/1]")->type_name("K/N");
  cmd->add_option("--format", a->format, "wav or raw44 (vesksim's layout) [wav]")->type_name("FMT");
  cmd->add_flag("--force", a->force,
                "Replace an earlier corpus in the folder (only its own files are removed)");
  cmd->add_option("--threads", a->threads, "Threads [every core]")->type_name("N");
  cmd->add_option("--replay", a->replay, "Remake the corpus a corpus.json records")
      ->type_name("FILE");
  cmd->add_flag("--resume", a->resume,
                "Continue an interrupted run in --out (its options from its corpus.json)");
  cmd->add_flag("--verify", a->verify, "With --resume: make each kept file again and compare it");
  a->readonly = readonly;
  cmd->callback([a, cmd] { make(*a, *cmd); });
}

}  // namespace

void addmake(CLI::App& app) {
  addmakeinto(app, nullptr);
}

corpus::options makeoptions(const std::vector<std::string>& args) {
  corpus::options o;
  std::vector<const char*> argv = {"vesk", "make"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  CLI::App app;
  setup(app);
  addmakeinto(app, &o);
  app.parse(static_cast<int>(argv.size()), argv.data());
  return o;
}

}  // namespace vesk::cli
