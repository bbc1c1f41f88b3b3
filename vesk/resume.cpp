#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "coding/periods.h"
#include "outfile/outfile.h"
#include "samples/names.h"
#include "signals/signals.h"
#include "vesk/commands.h"
#include "vesk/resuming.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

std::string readwhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw failure("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) throw failure("cannot read " + p.string());
  return s.str();
}

// The rows of a planned file as its truth holds them, when `lines` (from
// `at`) begin with them: each row as the plan tells it, with the columns only
// making the file gives taken from the line. Returns the bytes they take, or
// none.
std::optional<std::size_t> plannedrows(const corpus::options& o, const corpus::fileplan& p,
                                       std::string_view truth, std::size_t at) {
  const std::string header = corpus::truthheader(corpus::air(o));
  std::size_t from = at;
  for (std::size_t s = 0; s < p.signals.size(); ++s) {
    const std::size_t end = truth.find('\n', from);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = truth.substr(from, end + 1 - from);
    std::istringstream in(header + std::string(line));
    std::vector<corpus::truthrow> read;
    try {
      read = corpus::readtruth(in, "truth.csv");
    } catch (const corpus::badtruth&) {
      return std::nullopt;
    }
    if (read.size() != 1) return std::nullopt;
    corpus::truthrow r = corpus::plannedrow(o, p, s);
    r.realised_snr_db = read[0].realised_snr_db;
    r.first_sample = read[0].first_sample;
    r.last_sample = read[0].last_sample;
    r.file_first_sample = read[0].file_first_sample;
    r.file_last_sample = read[0].file_last_sample;
    r.clipped = read[0].clipped;
    if (corpus::truthline(r) != line) return std::nullopt;
    from = end + 1;
  }
  return from - at;
}

// A folder of its own in the temporary folder, removed with all in it.
class scratchfolder {
 public:
  scratchfolder() {
    std::string t = (fs::temp_directory_path() / "vesk-verify-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr)
      throw failure("--verify: cannot make a folder in " + fs::temp_directory_path().string() +
                    ": " + std::strerror(errno));
    dir_ = t;
  }
  ~scratchfolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  scratchfolder(const scratchfolder&) = delete;
  scratchfolder& operator=(const scratchfolder&) = delete;
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// File `p` made again, in `dir`: its bytes as written and its truth rows.
// The folder of the corpus is not touched, so that nothing in it changes
// and kept files need not be writable.
std::pair<std::string, std::string> remade(const corpus::options& o, const corpus::fileplan& p,
                                           const fs::path& dir, corpus::workspace& ws) {
  const std::vector<corpus::truthrow> rows = corpus::makefile(o, p, ws);
  std::string lines;
  for (const corpus::truthrow& r : rows)
    lines += corpus::truthline(r);
  outfile::pending f((dir / p.name).string());
  corpus::writesample(f, o, ws);
  return {readwhole(f.temppath()), lines};
}

}  // namespace

resumed resumefolder(const fs::path& out, const corpus::options& o, const corpus::planner& plan,
                     std::span<const std::int64_t> files, bool verify, const std::string& record) {
  resumed r;
  std::error_code ec;
  const std::optional<std::uint64_t> samplebytes = corpus::samplebytes(o);
  std::map<std::string, fs::path> samples;  // in place, of a sample file's size
  std::vector<fs::path> temporaries;
  std::map<std::string, fs::path> metas;  // SigMF records in place
  bool hastruth = false;
  for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    const bool regular = fs::is_regular_file(fs::symlink_status(p, ec));
    corpus::ownfile kind = regular ? corpus::corpusfile(o, name) : corpus::ownfile::none;
    if (kind == corpus::ownfile::sample && samplebytes && fs::file_size(p, ec) != *samplebytes)
      kind = corpus::ownfile::none;
    switch (kind) {
      case corpus::ownfile::none:
        r.others.push_back(name);
        break;
      case corpus::ownfile::temporary:
        temporaries.push_back(p);
        break;
      case corpus::ownfile::sample:
        samples.emplace(name, p);
        break;
      case corpus::ownfile::record:
        hastruth = hastruth || name == "truth.csv";
        break;
      case corpus::ownfile::meta:
        metas.emplace(name, p);
        break;
    }
  }
  if (ec) throw failure("cannot read the folder " + out.string() + ": " + ec.message());
  if (!r.others.empty()) return r;

  // The kept files: those in place whose rows follow one another in the
  // truth, from the first file on.
  const std::string truth = hastruth ? readwhole(out / "truth.csv") : std::string();
  const std::string header = corpus::truthheader(corpus::air(o));
  if (truth.compare(0, header.size(), header) == 0) {
    std::size_t at = header.size();
    r.truthbytes = at;
    for (const std::int64_t k : files) {
      const corpus::fileplan p = plan.plan(k);
      if (samples.count(p.name) == 0) break;
      if (o.sigmf && metas.count(p.name + ".sigmf-meta") == 0) break;
      const std::optional<std::size_t> n = plannedrows(o, p, truth, at);
      if (!n) break;
      at += *n;
      ++r.kept;
      r.signals += static_cast<std::int64_t>(p.signals.size());
      r.truthbytes = at;
    }
  }

  if (verify) {
    const scratchfolder dir;
    corpus::workspace ws;
    std::size_t at = header.size();
    for (std::int64_t i = 0; i < r.kept; ++i) {
      if (const int sig = signals::stoprequested()) throw interrupted{sig};
      const corpus::fileplan p = plan.plan(files[static_cast<std::size_t>(i)]);
      const auto [bytes, rows] = remade(o, p, dir.dir(), ws);
      if (bytes != readwhole(samples.at(p.name)))
        throw failure("--verify: " + (out / p.name).string() +
                      " differs from the file its plan makes; it was changed after it was "
                      "made, so remove it (with the files after it) or make the corpus again "
                      "with --force");
      if (truth.compare(at, rows.size(), rows) != 0)
        throw failure("--verify: the rows of " + p.name + " in " + (out / "truth.csv").string() +
                      " differ from those its plan makes; they were changed after they were "
                      "written, so make the corpus again with --force");
      at += rows.size();
    }
  }

  const auto nfiles = static_cast<std::int64_t>(files.size());
  if (r.kept == nfiles && temporaries.empty() && truth.size() == r.truthbytes) {
    std::string now;
    try {
      now = readwhole(out / "corpus.json");
    } catch (const failure&) {
    }
    r.complete = now == record;
    if (r.complete) return r;
  }

  // What a whole run would not leave: the temporary files, and the files in
  // place past the kept ones (made again).
  for (std::int64_t i = r.kept; i < nfiles; ++i) {
    const auto at = samples.find(corpus::samplename(o, files[static_cast<std::size_t>(i)]));
    if (at != samples.end()) temporaries.push_back(at->second);
    const auto meta =
        metas.find(corpus::samplename(o, files[static_cast<std::size_t>(i)]) + ".sigmf-meta");
    if (meta != metas.end()) temporaries.push_back(meta->second);
  }
  for (const fs::path& p : temporaries)
    if (!fs::remove(p, ec) && ec)
      throw failure("cannot remove " + p.string() + ": " + ec.message());
  return r;
}

}  // namespace vesk::cli
