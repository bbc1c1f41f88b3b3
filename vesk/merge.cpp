// vesk merge: the shards of one corpus, each made into a folder of its own
// (vesk make --shard K/N), put together into the folder of the whole corpus,
// as vesk make would have made it in one run.
//
// Everything is checked before anything is written: that every part is a
// complete shard of the same corpus (its corpus.json), that the parts hold
// every file of the corpus once, that each part's truth is what its
// corpus.json plans and that its sample files are there and whole. Then the
// sample files are hard-linked (or copied) into the new folder, its truth
// written from the parts' rows in file order, and its corpus.json last.

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <queue>
#include <sstream>

#include "coding/periods.h"
#include "corpus/corpus.h"
#include "corpus/record.h"
#include "message/message.h"
#include "outfile/outfile.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/progress.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

struct mergeargs {
  std::string out;
  std::vector<std::string> parts;
  bool copy = false;
};

// One part as read and checked.
struct part {
  std::string dir;  // as given
  corpus::record rec;
  std::vector<std::int64_t> files;  // its files, in order
  std::string lines;                // its truth's rows as the merged truth writes them
  std::vector<std::size_t> at;      // where each file's rows begin in `lines`, and the end
};

std::string in(const std::string& dir, const std::string& name) {
  return (fs::path(dir) / name).string();
}

std::string shardname(const corpus::options& o) {
  return std::to_string(o.shardk) + "/" + std::to_string(o.shardn);
}

std::string why(int err) {
  return std::strerror(err);
}

// ---- The command line ----------------------------------------------------

void checkcommandline(const mergeargs& a) {
  if (a.out.empty()) badvalue("OUT", a.out, "names no folder");
  std::error_code ec;
  const fs::file_status out = fs::status(a.out, ec);
  if (fs::exists(out)) {
    if (!fs::is_directory(out)) badvalue("OUT", a.out, "exists and is not a folder");
    if (!fs::is_empty(a.out, ec))
      badvalue("OUT", a.out, "already holds files; vesk merge writes into a new or empty folder");
  }
  std::vector<struct stat> seen;
  for (std::size_t i = 0; i < a.parts.size(); ++i) {
    struct stat st {};
    if (::stat(a.parts[i].c_str(), &st) != 0)
      badvalue("PART", a.parts[i], "cannot open: " + why(errno));
    if (!S_ISDIR(st.st_mode)) badvalue("PART", a.parts[i], "is not a folder");
    for (std::size_t j = 0; j < i; ++j)
      if (seen[j].st_dev == st.st_dev && seen[j].st_ino == st.st_ino)
        badvalue("PART", a.parts[i],
                 a.parts[i] == a.parts[j]
                     ? "is given twice"
                     : "is the same folder as " + a.parts[j] + ", given before");
    seen.push_back(st);
    // The whole corpus is never made inside a shard read, which it would
    // leave holding a folder it did not write.
    const fs::path part = fs::weakly_canonical(a.parts[i], ec);
    const fs::path whole = fs::weakly_canonical(a.out, ec);
    if (std::mismatch(part.begin(), part.end(), whole.begin(), whole.end()).first == part.end())
      badvalue("OUT", a.out,
               "is inside PART " + a.parts[i] + ", a shard read; give a folder outside the shards");
  }
}

// ---- Reading and checking the parts ------------------------------------------

corpus::record readpart(const std::string& dir) {
  const std::string path = in(dir, "corpus.json");
  std::error_code ec;
  if (!fs::exists(path, ec))
    throw failure(dir + ": holds no corpus.json: not a folder vesk make wrote");
  std::ifstream f(path, std::ios::binary);
  if (!f) throw failure(path + ": cannot open: " + why(errno));
  std::ostringstream text;
  text << f.rdbuf();
  try {
    corpus::record r = corpus::readrecord(text.str(), path);
    if (const auto p = corpus::check(r.opts))
      throw failure(path + ": records " + p->option + " " + p->value +
                    ", which vesk make refuses: " + p->why);
    return r;
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
}

// Every part a shard of the first part's corpus, made by the same version.
void checkonecorpus(const std::vector<part>& parts) {
  const part& first = parts.front();
  const std::string firstjson = in(first.dir, "corpus.json");
  for (const part& p : parts) {
    const std::string json = in(p.dir, "corpus.json");
    if (p.rec.version != first.rec.version)
      throw failure(json + ": made by vesk " + p.rec.version + ", where " + firstjson +
                    " was made by vesk " + first.rec.version + ": not shards of one corpus");
    if (const auto d = corpus::firstdifference(p.rec.opts, first.rec.opts))
      throw failure(json + ": options." + d->field + " is " + d->first + ", where " + firstjson +
                    " has " + d->second + ": not shards of one corpus");
  }
}

// Each part holds the whole of its shard, as its corpus.json counts it.
void checkcomplete(const part& p, const corpus::planner& plan) {
  const std::string json = in(p.dir, "corpus.json");
  const auto nfiles = static_cast<std::int64_t>(p.files.size());
  if (p.rec.fileshere != nfiles)
    throw failure(json + ": counts " + std::to_string(p.rec.fileshere) + " of the " +
                  std::to_string(nfiles) + " files of shard " + shardname(p.rec.opts) +
                  ": the part is not complete (an interrupted vesk make?)");
  std::int64_t nsignals = 0;
  for (const std::int64_t k : p.files)
    nsignals += plan.signalcount(k);
  if (p.rec.signalshere != nsignals)
    throw failure(json + ": counts " + std::to_string(p.rec.signalshere) +
                  " signals, where shard " + shardname(p.rec.opts) + " of its options has " +
                  std::to_string(nsignals));
}

// The part that holds each file of the corpus, in file order: every file in
// exactly one part. The parts' files are walked together, smallest first, so
// the first file in no part or in two is found without a table of the whole
// corpus.
std::vector<std::uint32_t> owners(const std::vector<part>& parts, const corpus::options& whole,
                                  std::int64_t total) {
  using next = std::pair<std::int64_t, std::uint32_t>;  // a file, its part
  std::priority_queue<next, std::vector<next>, std::greater<>> queue;
  for (std::uint32_t i = 0; i < parts.size(); ++i)
    queue.push({parts[i].rec.opts.shardk, i});
  std::vector<std::uint32_t> owner;
  owner.reserve(static_cast<std::size_t>(total));
  bool samen = true;
  for (const part& p : parts)
    samen = samen && p.rec.opts.shardn == parts.front().rec.opts.shardn;
  for (std::int64_t k = 1; k <= total; ++k) {
    const std::string name = corpus::samplename(whole, k);
    if (queue.empty() || queue.top().first > k) {
      std::string line = "no part holds file " + name + " (file " + std::to_string(k) + " of " +
                         std::to_string(total) + ")";
      if (samen) {
        const std::int64_t n = parts.front().rec.opts.shardn;
        line +=
            ": shard " + std::to_string((k - 1) % n + 1) + "/" + std::to_string(n) + " is missing";
      }
      throw failure(line);
    }
    const std::uint32_t i = queue.top().second;
    queue.pop();
    if (!queue.empty() && queue.top().first == k) {
      const std::uint32_t j = queue.top().second;
      const part& p = parts[std::min(i, j)];
      const part& q = parts[std::max(i, j)];
      if (shardname(p.rec.opts) == shardname(q.rec.opts))
        throw failure(q.dir + ": shard " + shardname(q.rec.opts) + " is given twice (" + p.dir +
                      " holds it too)");
      throw failure("file " + name + " is in two parts: " + p.dir + " (shard " +
                    shardname(p.rec.opts) + ") and " + q.dir + " (shard " + shardname(q.rec.opts) +
                    ")");
    }
    owner.push_back(i);
    const std::int64_t step = parts[i].rec.opts.shardn;
    if (step <= total - k) queue.push({k + step, i});
  }
  return owner;
}

// The column in which two lines of a truth differ, and each one's value.
std::string firstdiffering(const std::string& have, const std::string& want) {
  std::vector<std::string> h, w;
  std::istringstream hs(have), ws(want);
  corpus::readcsvrecord(hs, h);
  corpus::readcsvrecord(ws, w);
  for (std::size_t c = 0; c < std::size(corpus::truthcolumns); ++c)
    if (c >= h.size() || c >= w.size() || h[c] != w[c])
      return std::string(corpus::truthcolumns[c]) + " is \"" + (c < h.size() ? h[c] : "") +
             "\", where its corpus.json plans \"" + (c < w.size() ? w[c] : "") + "\"";
  return "differs from its plan";
}

// The part's truth, row after row the rows its corpus.json plans: the files
// and signals in order, and in each row every column the plan tells.
void checktruth(part& p, const corpus::planner& plan) {
  const std::string path = in(p.dir, "truth.csv");
  std::vector<corpus::truthrow> rows;
  try {
    rows = corpus::readtruth(path);
  } catch (const corpus::badtruth& e) {
    throw failure(e.what());
  }
  const corpus::options& o = p.rec.opts;
  std::size_t row = 0;
  p.at.reserve(p.files.size() + 1);
  for (const std::int64_t k : p.files) {
    p.at.push_back(p.lines.size());
    const corpus::fileplan fp = plan.plan(k);
    for (std::size_t s = 0; s < fp.signals.size(); ++s, ++row) {
      const std::string where = path + ": row " + std::to_string(row + 1);
      if (row >= rows.size())
        throw failure(path + ": ends after row " + std::to_string(row) +
                      ", where its corpus.json " + "plans file " + fp.name + " signal " +
                      std::to_string(s + 1) + " next");
      const corpus::truthrow& r = rows[row];
      if (r.file != fp.name || r.signal != static_cast<std::int64_t>(s + 1))
        throw failure(where + " is file " + r.file + " signal " + std::to_string(r.signal) +
                      ", where its corpus.json plans file " + fp.name + " signal " +
                      std::to_string(s + 1));
      corpus::truthrow want = corpus::plannedrow(o, fp, s);
      want.realised_snr_db = r.realised_snr_db;
      want.first_sample = r.first_sample;
      want.last_sample = r.last_sample;
      want.file_first_sample = r.file_first_sample;
      want.file_last_sample = r.file_last_sample;
      want.clipped = r.clipped;
      const std::string line = corpus::truthline(r);
      const std::string planned = corpus::truthline(want);
      if (line != planned)
        throw failure(where + " (file " + fp.name + " signal " + std::to_string(s + 1) +
                      "): " + firstdiffering(line, planned));
      p.lines += line;
    }
  }
  p.at.push_back(p.lines.size());
  if (row < rows.size())
    throw failure(path + ": row " + std::to_string(row + 1) + " (file " + rows[row].file +
                  " signal " + std::to_string(rows[row].signal) + ") is beyond the " +
                  std::to_string(row) + " rows its corpus.json plans");
}

// Each of the part's sample files there, a regular file of one period.
void checksamples(const part& p) {
  const int minutes = p.rec.opts.minutes;
  // FLAC files' sizes depend on their samples: any size but none.
  const std::optional<std::uint64_t> size = corpus::samplebytes(p.rec.opts);
  const auto bytes = static_cast<off_t>(size.value_or(0));
  for (const std::int64_t k : p.files) {
    const std::string path = in(p.dir, corpus::samplename(p.rec.opts, k));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw failure(path + ": " + why(errno));
    if (!S_ISREG(st.st_mode)) throw failure(path + ": not a regular file");
    if (!size && st.st_size == 0)
      throw failure(path + ": empty, where a FLAC file of a " + std::to_string(minutes) +
                    "-minute period is expected");
    if (size && st.st_size != bytes)
      throw failure(path + ": " + std::to_string(st.st_size) + " bytes, where a sample file of " +
                    std::to_string(minutes) + "-minute periods has " + std::to_string(bytes));
  }
}

// ---- Writing ----------------------------------------------------------------

// Puts a file written under its temporary name at its own name, which must
// still be free: a file that appeared there meanwhile is not replaced.
void placenew(outfile::pending& f) {
  if (f.fd() >= 0 && close(f.releasefd()) != 0)
    throw failure(f.path() + ": cannot write: " + why(errno));
  if (link(f.temppath().c_str(), f.path().c_str()) == 0) return;  // the temporary name goes
  if (errno == EEXIST) throw failure(f.path() + ": appeared while vesk merge ran; left as it is");
  // A file system without hard links.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(f.path(), ec)))
    throw failure(f.path() + ": appeared while vesk merge ran; left as it is");
  f.commit();
}

struct input {
  int fd;
  ~input() {
    if (fd >= 0) close(fd);
  }
};

// Copies `from` into a new file `to`, under a temporary name until complete.
void copyfile(const std::string& from, const std::string& to) {
  const input src{open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (src.fd < 0) throw failure(from + ": cannot open: " + why(errno));
  outfile::pending f(to);
  for (;;) {
    const ssize_t n = sendfile(f.fd(), src.fd, nullptr, std::size_t{1} << 20);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0) break;
    if (errno != EINVAL && errno != ENOSYS) throw failure(to + ": cannot write: " + why(errno));
    std::vector<char> buf(std::size_t{1} << 16);  // no sendfile here: an ordinary copy
    for (;;) {
      const ssize_t r = read(src.fd, buf.data(), buf.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw failure(from + ": cannot read: " + why(errno));
      if (r == 0) break;
      f.write(buf.data(), static_cast<std::size_t>(r));
    }
    break;
  }
  placenew(f);
}

// A sample file into the merged folder: a hard link, or a copy with --copy
// and where no link can be made (another file system).
void place(const std::string& from, const std::string& to, bool copy) {
  if (!copy) {
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    if (errno == EEXIST) throw failure(to + ": appeared while vesk merge ran; left as it is");
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP)
      throw failure(to + ": cannot link to " + from + ": " + why(errno));
  }
  copyfile(from, to);
}

// The merged truth: the header, then the rows of every file in file order,
// each from its part, written a megabyte at a time.
void writetruth(const std::string& path, const std::vector<part>& parts,
                const std::vector<std::uint32_t>& owner) {
  outfile::pending f(path);
  std::string chunk = corpus::truthheader(corpus::air(parts.front().rec.opts));
  std::vector<std::size_t> next(parts.size(), 0);  // each part's next file
  for (const std::uint32_t i : owner) {
    const part& p = parts[i];
    const std::size_t j = next[i]++;
    chunk.append(p.lines, p.at[j], p.at[j + 1] - p.at[j]);
    if (chunk.size() >= (std::size_t{1} << 20)) {
      f.write(chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  f.write(chunk.data(), chunk.size());
  placenew(f);
}

// The sidecars (impulses.csv, interferers.csv) the corpus has, each with its
// header and the rows of each file from its plan.
struct sidecar {
  const char* name;
  std::string header;
  std::string (*rows)(const corpus::options&, const corpus::fileplan&);
};
std::vector<sidecar> sidecarsof(const corpus::options& o) {
  std::vector<sidecar> v;
  if (corpus::hasimpulses(o))
    v.push_back({"impulses.csv", corpus::impulsesheader(o), corpus::impulserows});
  if (corpus::hasinterferers(o))
    v.push_back({"interferers.csv", corpus::interferersheader(), corpus::interfererrows});
  if (!o.noisefile.empty())
    v.push_back({"noisebed.csv", corpus::noisebedheader(), corpus::noisebedrows});
  return v;
}

// Each part's sidecar is exactly its files' rows, as its truth is.
void checksidecars(const part& p, const corpus::options& whole, const corpus::planner& plan) {
  for (const sidecar& c : sidecarsof(whole)) {
    const std::string path = in(p.dir, c.name);
    std::ifstream f(path, std::ios::binary);
    if (!f) throw failure(path + ": cannot be read: " + why(errno));
    std::ostringstream got;
    got << f.rdbuf();
    std::string want = c.header;
    for (const std::int64_t k : p.files)
      want += c.rows(whole, plan.plan(k));
    if (got.str() != want)
      throw failure(path +
                    ": does not list exactly the rows of the part's files; make the part "
                    "again (vesk make --resume --verify)");
  }
}

void writesidecar(const std::string& path, const sidecar& c, const corpus::options& whole,
                  const corpus::planner& plan, std::int64_t total) {
  outfile::pending f(path);
  std::string chunk = c.header;
  for (std::int64_t k = 1; k <= total; ++k) {
    chunk += c.rows(whole, plan.plan(k));
    if (chunk.size() >= (std::size_t{1} << 20)) {
      f.write(chunk.data(), chunk.size());
      chunk.clear();
    }
  }
  f.write(chunk.data(), chunk.size());
  placenew(f);
}

void writejson(const std::string& path, const std::string& text) {
  outfile::pending f(path);
  f.write(text.data(), text.size());
  placenew(f);
}

void merge(const mergeargs& a) {
  checkcommandline(a);

  std::vector<part> parts;
  for (const std::string& dir : a.parts)
    parts.push_back(part{dir, readpart(dir), {}, {}, {}});
  checkonecorpus(parts);
  corpus::options whole = parts.front().rec.opts;
  whole.shardk = whole.shardn = 1;
  std::unique_ptr<corpus::planner> plan;
  try {
    plan = std::make_unique<corpus::planner>(whole);
  } catch (const message::invalid_character& e) {
    throw failure(in(parts.front().dir, "corpus.json") +
                  ": a message cannot be coded: " + e.line());
  }
  for (part& p : parts) {
    p.files = corpus::shardfiles(p.rec.opts);
    checkcomplete(p, *plan);
  }
  const std::int64_t total = corpus::totalfiles(whole);
  const std::vector<std::uint32_t> owner = owners(parts, whole, total);
  std::int64_t nsignals = 0;
  for (part& p : parts) {
    checktruth(p, *plan);
    checksamples(p);
    checksidecars(p, whole, *plan);
    nsignals += p.rec.signalshere;
  }

  // All is well: the folder is made, and on a failure or an ending signal
  // everything this run put there is removed again (the folder too, when it
  // made it). The corpus.json comes last: a folder that has one is complete.
  signals::installstop();
  std::error_code ec;
  const bool madeout = !fs::exists(a.out, ec);
  fs::create_directories(a.out, ec);
  if (ec) throw failure(a.out + ": cannot create the folder: " + ec.message());
  std::vector<std::string> placed;
  auto undo = [&] {
    for (const std::string& f : placed)
      unlink(f.c_str());
    if (madeout) fs::remove(a.out, ec);
  };
  try {
    progress bar(total, "files", "vesk merge");
    for (std::int64_t k = 1; k <= total && !signals::stoprequested(); ++k) {
      const std::string name = corpus::samplename(whole, k);
      const std::string to = in(a.out, name);
      const std::string from = parts[owner[static_cast<std::size_t>(k - 1)]].dir;
      // The SigMF record first, as vesk make places them.
      if (whole.sigmf) {
        place(in(from, name + ".sigmf-meta"), to + ".sigmf-meta", a.copy);
        placed.push_back(to + ".sigmf-meta");
      }
      place(in(from, name), to, a.copy);
      placed.push_back(to);
      bar.update(k);
    }
    bar.clear();
    if (!signals::stoprequested()) {
      writetruth(in(a.out, "truth.csv"), parts, owner);
      placed.push_back(in(a.out, "truth.csv"));
      for (const sidecar& c : sidecarsof(whole)) {
        writesidecar(in(a.out, c.name), c, whole, *plan, total);
        placed.push_back(in(a.out, c.name));
      }
      writejson(in(a.out, "corpus.json"),
                corpus::corpusjson(whole, parts.front().rec.version, total, nsignals));
      placed.push_back(in(a.out, "corpus.json"));
    }
  } catch (...) {
    undo();
    throw;
  }
  if (const int sig = signals::stoprequested()) {
    undo();
    throw interrupted{sig};
  }
}

}  // namespace

void addmerge(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "merge", "Put the shards of one corpus (vesk make --shard) together into one folder");
  auto a = std::make_shared<mergeargs>();
  cmd->add_option("OUT", a->out, "The folder of the whole corpus (new or empty)")
      ->required()
      ->type_name("DIR");
  cmd->add_option("PART", a->parts, "The shards' folders, each as vesk make wrote it")
      ->required()
      ->type_name("DIR");
  cmd->add_flag("--copy", a->copy, "Copy the sample files rather than hard-link them");
  cmd->callback([a] { merge(*a); });
}

}  // namespace vesk::cli
