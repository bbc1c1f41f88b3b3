// Outputs of the measuring commands.
#include "vesk/measuring.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corpus/corpus.h"
#include "outfile/outfile.h"
#include "vesk/commands.h"

namespace vesk::cli {

// The library's error becomes a failure, the commands' own kind, with its text unchanged.
void writeoutput(const std::string& path, const std::string& contents) {
  try {
    outfile::writewhole(path, contents);
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }
}

// The file joins the list only when it is written and closed; an error before that destroys it
// here and leaves the list as it was.
void heldoutputs::add(const std::string& path, const std::string& contents) {
  try {
    auto f = std::make_unique<outfile::pending>(path);
    f->write(contents.data(), contents.size());
    f->close();
    files_.push_back(std::move(f));
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }
}

// Until this runs, nothing added is seen under its final name. The list is emptied only after the
// last rename, so a second call has nothing to do; after an error the files not yet renamed are
// still held.
void heldoutputs::commit() {
  try {
    for (const std::unique_ptr<outfile::pending>& f : files_)
      f->commit();
  } catch (const outfile::error& e) {
    throw failure(e.what());
  }
  files_.clear();
}

void refuseinput(std::string_view option, const std::string& output,
                 std::span<const std::string> inputs) {
  if (output.empty()) return;
  if (const std::optional<std::string> in = outfile::sameinput(output, inputs))
    badvalue(option, output, "is the same file as the input " + *in + "; give another file");
}

// Starts from the two names every corpus has and returns just those when corpus.json cannot be
// opened or parsed. Otherwise the folder's entries are added, so those two may be listed twice,
// which does no harm to a search for a match.
std::vector<std::string> corpusinputs(const std::string& folder) {
  const std::filesystem::path dir(folder);
  std::vector<std::string> files = {(dir / "truth.csv").string(), (dir / "corpus.json").string()};
  std::ifstream in(dir / "corpus.json", std::ios::binary);
  if (!in) return files;
  std::ostringstream text;
  text << in.rdbuf();
  corpus::options o;
  try {
    o = corpus::readcorpusjson(text.str(), files[1]);
  } catch (const corpus::badtruth&) {
    return files;
  }
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir, ec)) {
    // Other kinds, such as temporary files, are left out: an output may replace them.
    const corpus::ownfile k = corpus::corpusfile(o, e.path().filename().string());
    if (k == corpus::ownfile::record || k == corpus::ownfile::sample || k == corpus::ownfile::meta)
      files.push_back(e.path().string());
  }
  return files;
}

std::string truthfolder(const std::string& truthpath) {
  const std::string folder = std::filesystem::path(truthpath).parent_path().string();
  // The parent of a bare "truth.csv" is empty, which would not open as a folder;
  // "runs/a/truth.csv" gives "runs/a".
  return folder.empty() ? "." : folder;
}

void checkoutputs(std::span<const output> outputs) {
  // Compares each pair once, and blames the later output while naming the earlier. All pairs are
  // checked before any path is tried for writing.
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (outfile::sameoutput(outputs[j].path, outputs[i].path))
        badvalue(outputs[i].option, outputs[i].path,
                 "is the same file as " + std::string(outputs[j].option) + " " + outputs[j].path +
                     "; give each output a file of its own");
  for (const output& o : outputs) {
    if (o.path.empty()) continue;
    std::error_code ec;
    // With an error code, a path that does not exist yet is simply not a folder and nothing is
    // thrown.
    if (std::filesystem::is_directory(o.path, ec))
      badvalue(o.option, o.path, "is a folder; give a file");
    try {
      outfile::checkwritable(o.path);
    } catch (const outfile::error& e) {
      throw failure(std::string(o.option) + ": " + e.what());
    }
  }
}

score::tolerance tolerances(const std::string& df, const std::string& ddt) {
  score::tolerance tol;
  // Both are read before either sign is tested, so a malformed --ddt is reported ahead of a
  // negative --df.
  tol.df_hz = realoption("--df", df);
  tol.ddt_s = realoption("--ddt", ddt);
  if (tol.df_hz < 0) badvalue("--df", df, "must be 0 or more");
  if (tol.ddt_s < 0) badvalue("--ddt", ddt, "must be 0 or more");
  return tol;
}

std::string fitlabel(const score::summary& s) {
  if (!s.fit) return {};
  // An end of the interval may be infinite, and is then written as "-inf" or "inf".
  auto end = [](double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return std::isfinite(v) ? std::string(b) : std::string(v < 0 ? "-inf" : "inf");
  };
  // A threshold of -26.9 with ends of -27.3 and infinity gives ", fit -26.9 dB (-27.3 to inf)".
  char b[64];
  std::snprintf(b, sizeof b, ", fit %.1f dB (", s.fit->threshold_db);
  return b + end(s.fit->low_db) + " to " + end(s.fit->high_db) + ")";
}

}  // namespace vesk::cli
