// vesk decode: the blind reference receiver. Searches sample files for
// transmissions with no knowledge of the truth and lists its decodes in the
// form vesk score reads.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "audio/audio.h"
#include "common/printable.h"
#include "common/workpool.h"
#include "corpus/truth.h"
#include "outfile/outfile.h"
#include "search/search.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/measuring.h"
#include "vesk/options.h"
#include "vesk/progress.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

struct decodeargs {
  std::vector<std::string> paths;
  std::string from = "1200", to = "1600", dt = "-1:4", drift = "-1:1";
  std::string depth = "2", candidates, maxcyc, passes, guard, threads, csv, minutes = "2";
  std::string channel = "1";
  std::string start;      // --start: the clock time of the recording's first sample
  bool hasstart = false;  // --start given (an empty value is no time)
};

// What each depth tries: candidates per pass, the decoder's cycle limit and
// the passes.
struct depthsetting {
  int candidates;
  int maxcyc;
  int passes;
};
constexpr depthsetting depths[] = {{10, 1000, 1}, {40, 1000, 2}, {150, 10000, 3}};

std::string number(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x == 0 ? 0.0 : x);
  return buf;
}

search::searchparams readparams(const decodeargs& a) {
  search::searchparams p;
  p.freqlo = realoption("--from", a.from, a.from);
  p.freqhi = realoption("--to", a.to, a.to);
  if (p.freqlo < 0 || p.freqlo > 5900) badvalue("--from", a.from, "must be 0 to 5900 Hz");
  if (p.freqhi < p.freqlo || p.freqhi > 5900)
    badvalue("--to", a.to, "must be from --from's value to 5900 Hz");
  std::tie(p.dtlo, p.dthi) = rangeoption("--dt", a.dt);
  if (p.dtlo < -60 || p.dthi > 1800) badvalue("--dt", a.dt, "must lie within -60:1800 s");
  std::tie(p.driftlo, p.drifthi) = rangeoption("--drift", a.drift);
  // Each file's search holds its period's maxdrift; 1-minute periods hold the most.
  const double most = search::maxdrift(1);
  if (p.driftlo < -most || p.drifthi > most)
    badvalue("--drift", a.drift,
             "must lie within -" + number(most, 2) + ":" + number(most, 2) +
                 " Hz/min (1-minute periods; less in longer ones)");
  const depthsetting d = depths[countoption("--depth", a.depth, 1, 3) - 1];
  p.candidates =
      a.candidates.empty() ? d.candidates : countoption("--candidates", a.candidates, 1, 10000);
  p.maxcyc = a.maxcyc.empty() ? d.maxcyc : countoption("--maxcyc", a.maxcyc, 1, 1000000);
  p.passes = a.passes.empty() ? d.passes : countoption("--passes", a.passes, 1, 10);
  if (!a.guard.empty()) p.minagree = countoption("--guard", a.guard, 1, 85);
  return p;
}

// The files to decode: each FILE as given, and the sample files of each DIR
// (.wav, .flac, .aif(f), .ogg, .oga, .opus and .mp3 in any case, see
// audio::samplefilename) in name order.
std::vector<std::string> listfiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    if (!fs::is_directory(p, ec)) {
      files.push_back(p);
      continue;
    }
    std::vector<std::string> inside;
    for (const fs::directory_entry& e : fs::directory_iterator(p, ec)) {
      const std::string name = e.path().filename().string();
      if (audio::samplefilename(name)) inside.push_back(e.path().string());
    }
    if (ec) throw failure(p + ": cannot read the folder: " + ec.message());
    std::sort(inside.begin(), inside.end());
    files.insert(files.end(), inside.begin(), inside.end());
  }
  return files;
}

// Whether the rows name the files by their bare names: unless more than one
// of the paths given is a folder, when they hold each file's path as given,
// which tells the folders' files apart.
bool barenames(const std::vector<std::string>& paths) {
  std::error_code ec;
  return std::count_if(paths.begin(), paths.end(),
                       [&](const std::string& p) { return fs::is_directory(p, ec); }) <= 1;
}

// What one thread's search of a file of n samples holds at its peak, bytes,
// from the maximum resident size (/usr/bin/time -v) on one thread and on two:
// 30-minute files (21.5 M samples) 230 MB more on the second thread at depth
// 1 and 300 MB at depth 2, and 340 and 430 MB on one; 2-minute files (1.37 M)
// about 36 MB at any depth. So 20 bytes a sample, with room to spare, and the
// plans and buffers every thread has besides.
std::uint64_t threadbytes(std::uint64_t samples) {
  return 20 * samples + (8u << 20);
}

// Memory the system can give without swapping, bytes: MemAvailable of
// /proc/meminfo, else the free physical pages; 0 when neither is known.
std::uint64_t memoryavailable() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr)
      found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    if (found) return static_cast<std::uint64_t>(kb) * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0
             ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size)
             : 0;
}

// The threads asked for (every core by default), no more than there are
// files, and no more than the memory available holds searching the largest
// file (its size in bytes is about twice its samples); at least one.
int threadsfor(const std::string& v, std::int64_t items, std::uint64_t largest) {
  const int asked = threadoption(v, items);
  const std::uint64_t avail = memoryavailable();
  if (avail == 0 || largest == 0) return std::max(1, asked);
  const std::uint64_t fit = avail / threadbytes(largest);
  const int n = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(asked), fit));
  if (n < asked)
    std::fprintf(stderr,
                 "vesk decode: %d threads, not %d: each needs about %llu MB for these files, and "
                 "%llu MB are available\n",
                 std::max(1, n), asked, static_cast<unsigned long long>(threadbytes(largest) >> 20),
                 static_cast<unsigned long long>(avail >> 20));
  return std::max(1, n);
}

std::string row(const std::string& file, const search::decoded& d) {
  return corpus::csvfield(file) + "," + number(d.freq_hz, 3) + "," + number(d.dt_s, 3) + "," +
         corpus::csvfield(d.message.trimmed()) + "," + number(d.snr_db, 1) + "," +
         number(d.drift_hz_per_min, 3) + "," + std::to_string(d.cycles_per_bit) + "\n";
}

// Where the rows go: standard output, or the --csv file. A row is one write
// (finished through an interruption), so that a run ended by a signal leaves
// whole rows.
class sink {
 public:
  explicit sink(const std::string& csv) {
    if (!csv.empty()) file_ = std::make_unique<outfile::pending>(csv);
  }
  void put(const std::string& s) {
    if (file_) {
      file_->write(s.data(), s.size());
      return;
    }
    for (std::size_t done = 0; done < s.size();) {
      const ssize_t w = ::write(1, s.data() + done, s.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        throw failure(std::string("cannot write to standard output: ") + std::strerror(errno));
      done += static_cast<std::size_t>(w);
    }
  }
  void commit() {
    if (file_) file_->commit();
  }
  std::string where() const { return file_ ? file_->path() : "standard output"; }

 private:
  std::unique_ptr<outfile::pending> file_;
};

struct filework {
  std::vector<search::decoded> decodes;
  std::string error;  // empty when the file was read
  bool done = false;
};

// One period to decode: of which file, which of its periods, from where
// (seconds from the recording's first sample to its first period) and how
// long.
struct periodwork {
  std::size_t file = 0;
  std::int64_t period = 0;
  std::int64_t first = 0;
  int minutes = 0;
  std::string error;  // the file cannot be read: its one item
  // The period's start, seconds from the recording's first sample.
  std::int64_t start() const { return first + std::int64_t{60} * minutes * period; }
};

// The periods of the files: a file that is one period is that period; a
// longer recording is cut into periods of `minutes` from its start, or from
// the clock's first period in it when its start is known (see cutrecording).
// A recording of a lossy coding is said on standard error, once.
std::vector<periodwork> periodsof(const std::vector<std::string>& files, int minutes,
                                  std::optional<int> start) {
  std::vector<periodwork> items;
  for (std::size_t f = 0; f < files.size(); ++f) {
    try {
      const audio::recording r(files[f]);
      warnlossy("vesk decode", r);
      const periodcut c = cutrecording(r, minutes, start);
      const int m = c.minutes;
      const std::int64_t n = c.count;
      if (n == 0)
        throw audio::error(files[f] + ": a recording of " +
                           number(static_cast<double>(r.frames()) / r.rate(), 3) +
                           " s, shorter than one " + std::to_string(m) + "-minute period (" +
                           std::to_string(60 * m - 6) + " s; see --minutes)");
      for (std::int64_t k = 0; k < n; ++k)
        items.push_back({f, k, c.first, m, ""});
    } catch (const audio::error& e) {
      items.push_back({f, 0, 0, 0, e.what()});
    }
  }
  return items;
}

// The run's settings, read and checked before anything is written.
struct decodeplan {
  search::searchparams params;
  std::vector<std::string> files;
  std::vector<periodwork> items;  // the periods of the files, in order
  bool cut = false;               // a period starts elsewhere than at its recording's first sample
  int nthreads = 1;
  audio::input channel = audio::input::left;
  bool bare = true;  // rows name the files by their bare names
  const char* noun() const { return cut ? "periods" : "files"; }
};

decodeplan settle(const decodeargs& a) {
  decodeplan p;
  p.params = readparams(a);
  p.channel = inputchanneloption(a.channel);
  p.files = listfiles(a.paths);
  if (p.files.empty()) badvalue("FILE", a.paths.front(), "holds no .wav or .flac files");
  // A folder given is a corpus's: its records are inputs too.
  std::vector<std::string> inputs = p.files;
  for (const std::string& path : a.paths) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) continue;
    const std::vector<std::string> own = corpusinputs(path);
    inputs.insert(inputs.end(), own.begin(), own.end());
  }
  refuseinput("--csv", a.csv, inputs);
  const std::int64_t minutes = wholeoption("--minutes", a.minutes, a.minutes);
  if (minutes != static_cast<int>(minutes) || !coding::samplespersymbol(static_cast<int>(minutes)))
    badvalue("--minutes", a.minutes, "must be " + std::string(coding::periodnames));
  // One start for one recording; the recordings of a folder each have
  // their own, in their names.
  std::optional<int> start;
  if (a.hasstart) {
    start = startoption(a.start);
    if (p.files.size() > 1)
      badvalue("--start", a.start,
               "is the start of one recording, and " + std::to_string(p.files.size()) +
                   " files are given (each recording's start is then read from its name)");
  }
  p.items = periodsof(p.files, static_cast<int>(minutes), start);
  std::uint64_t largest = 0;  // samples of the longest period
  for (const periodwork& w : p.items) {
    p.cut = p.cut || w.start() > 0;
    if (w.minutes != 0)
      largest = std::max<std::uint64_t>(
          largest, static_cast<std::uint64_t>(coding::samplesperfile(w.minutes)));
  }
  p.nthreads = threadsfor(a.threads, static_cast<std::int64_t>(p.items.size()), largest);
  p.bare = barenames(a.paths);
  return p;
}

// The files decoded in any order on the threads, their rows written in file
// order as soon as every earlier file is done.
class decoderun {
 public:
  decoderun(const decodeplan& p, sink& out)
      : p_(p), out_(out), work_(p.items.size()), bar_(nfiles(), p.noun(), "vesk decode") {}

  // Until every file is done, a row cannot be written or a signal asks the
  // run to stop.
  void run() {
    workpool::hooks h;
    h.firstalone = true;  // its plans made before the other threads take memory
    h.stop = [&] {
      std::lock_guard<std::mutex> lock(m_);
      return writeerror_ || signals::stoprequested();
    };
    workpool::run(
        nfiles(), p_.nthreads, [&](std::int64_t i, int) { decodefile(i); }, h);
    bar_.clear();
  }

  std::size_t written() const { return written_; }
  std::int64_t decodes() const { return ndecodes_; }
  std::int64_t failed() const { return nfailed_; }
  const std::exception_ptr& writeerror() const { return writeerror_; }

 private:
  std::int64_t nfiles() const { return static_cast<std::int64_t>(p_.items.size()); }

  void decodefile(std::int64_t i) {
    filework result;
    try {
      const periodwork& w = p_.items[static_cast<std::size_t>(i)];
      if (!w.error.empty()) throw audio::error(w.error);
      const std::vector<float> x =
          audio::recording(p_.files[w.file], p_.channel).period(w.minutes, w.period, w.first);
      result.decodes = search::decodeperiod(x, w.minutes, p_.params);
    } catch (const audio::error& e) {
      result.error = e.what();
    }
    std::lock_guard<std::mutex> lock(m_);
    filework& w = work_[static_cast<std::size_t>(i)];
    w = std::move(result);
    w.done = true;
    ++finished_;
    flush();
    bar_.update(static_cast<std::int64_t>(finished_));
  }

  // The rows of the files done, from the first not yet written; with m_ held.
  void flush() {
    while (written_ < work_.size() && work_[written_].done) {
      filework& w = work_[written_];
      const periodwork& item = p_.items[written_];
      const std::string& file = p_.files[item.file];
      const std::string name = p_.bare ? fs::path(file).filename().string() : file;
      if (!w.error.empty()) {
        bar_.clear();
        std::fprintf(stderr, "vesk decode: %s\n", printable(w.error).c_str());
        ++nfailed_;
      }
      if (!writeerror_) try {
          for (const search::decoded& d : w.decodes) {
            std::string r = row(name, d);
            if (p_.cut) r.insert(r.size() - 1, "," + std::to_string(item.start()));
            out_.put(r);
          }
        } catch (...) {
          writeerror_ = std::current_exception();
        }
      ndecodes_ += static_cast<std::int64_t>(w.decodes.size());
      w.decodes.clear();
      w.decodes.shrink_to_fit();
      ++written_;
    }
  }

  const decodeplan& p_;
  sink& out_;
  std::vector<filework> work_;
  progress bar_;
  std::mutex m_;
  std::size_t written_ = 0, finished_ = 0;
  std::int64_t ndecodes_ = 0, nfailed_ = 0;
  std::exception_ptr writeerror_;
};

// The rows kept whole and the output committed, also when a signal stopped
// the run (which then ends by it, saying what is kept).
void finish(const decodeplan& p, const decoderun& r, sink& out) {
  if (r.writeerror()) {
    if (const int sig = signals::stoprequested()) throw interrupted{sig};  // SIGPIPE: said enough
    std::rethrow_exception(r.writeerror());
  }
  try {
    out.commit();
  } catch (const std::exception& e) {
    const int sig = signals::stoprequested();
    if (sig == 0) throw;
    std::fprintf(stderr, "vesk decode: %s\n", printable(e.what()).c_str());
    throw interrupted{sig};
  }
  if (const int sig = signals::stoprequested()) {
    std::fprintf(stderr,
                 "vesk decode: interrupted with %zu %s finished of %zu; their decodes are "
                 "written to %s\n",
                 r.written(), p.noun(), p.items.size(), printable(out.where()).c_str());
    throw interrupted{sig};
  }
}

void decode(const decodeargs& a) {
  const decodeplan p = settle(a);
  const auto start = std::chrono::steady_clock::now();

  // An ending signal stops the run in good order: the files being decoded
  // are finished, and the rows of every file finished are kept, whole, and
  // the file committed; a second one ends the program at once.
  signals::installstop();
  sink out(a.csv);
  // A period that starts elsewhere than at its recording's first sample (a
  // recording of more than one period, or cut at the clock's periods) adds
  // the column period_start.
  out.put(std::string("file,freq_hz,dt_s,message,snr_db,drift_hz_per_min,cycles_per_bit") +
          (p.cut ? ",period_start\n" : "\n"));
  decoderun r(p, out);
  r.run();
  finish(p, r, out);

  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "vesk decode: %zu %s, %lld decodes, %.1f s (%.1f %s/s, %d threads)\n",
               p.items.size(), p.noun(), static_cast<long long>(r.decodes()), secs,
               secs > 0 ? static_cast<double>(p.items.size()) / secs : 0.0, p.noun(), p.nthreads);
  if (r.failed() > 0)
    throw failure(std::to_string(r.failed()) + " of " + std::to_string(p.items.size()) + " " +
                  p.noun() + " could not be read");
}

}  // namespace

void adddecode(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "decode", "Search sample files for transmissions, blind, and list the decodes");
  auto a = std::make_shared<decodeargs>();
  cmd->add_option(
         "paths", a->paths,
         "Sample files or recordings (WAV, FLAC, AIFF, Ogg, MP3 or raw44), or folders of them")
      ->required()
      ->type_name("FILE|DIR");
  cmd->add_option("--from", a->from, "Lowest frequency of tone 0 searched, Hz [1200]")
      ->type_name("HZ");
  cmd->add_option("--to", a->to, "Highest frequency of tone 0 searched, Hz [1600]")
      ->type_name("HZ");
  cmd->add_option("--dt", a->dt, "Starts searched, s from the period's start [-1:4]")
      ->type_name("LO:HI");
  cmd->add_option("--drift", a->drift,
                  "Drifts searched, Hz per minute, within what the period holds [-1:1]")
      ->type_name("LO:HI");
  cmd->add_option("--depth", a->depth,
                  "1: 10 candidates, one pass; 2: 40 per pass, two passes; 3: 150 per pass, "
                  "a 10-times cycle limit, three passes [2]")
      ->type_name("1|2|3");
  cmd->add_option("--candidates", a->candidates, "Candidates tried per pass [by --depth]")
      ->type_name("N");
  cmd->add_option("--maxcyc", a->maxcyc, "Decoder's cycle limit per bit [by --depth]")
      ->type_name("N");
  cmd->add_option("--passes", a->passes,
                  "Searches per file, each after taking out the decodes of the one before "
                  "[by --depth]")
      ->type_name("N");
  cmd->add_option("--guard", a->guard,
                  "Least symbols of 85 whose strongest tone is the decode's own [" +
                      std::to_string(search::defaultminagree) + "]")
      ->type_name("N");
  cmd->add_option("--csv", a->csv, "Write the decodes to FILE, not standard output")
      ->type_name("FILE");
  cmd->add_option("--threads", a->threads, "Threads [every core]")->type_name("N");
  cmd->add_option("--minutes", a->minutes,
                  "Period of a recording longer than one period, cut into periods [2]")
      ->type_name("M");
  cmd->add_option("--input-channel", a->channel,
                  "The channel of a stereo file read: 1 (left), 2 (right) or mix [1]")
      ->type_name("1|2|mix");
  CLI::Option* start =
      cmd->add_option("--start", a->start,
                      "Clock time (UTC) of a recording's first sample, its periods the clock's "
                      "[the time in its name, else none]")
          ->type_name("HH:MM:SS");
  cmd->callback([a, start] {
    a->hasstart = start->count() > 0;
    decode(*a);
  });
}

}  // namespace vesk::cli
