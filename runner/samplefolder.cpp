// samplefolder: the folder a receiver is given, holding sample files only.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "outfile/outfile.h"
#include "runner/runner.h"

namespace vesk::runner {

namespace fs = std::filesystem;

samplefolder::samplefolder(const std::string& corpusdir, const std::vector<std::string>& names) {
  std::string templ = (fs::temp_directory_path() / "vesk-receiver-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr)
    throw error("cannot make a temporary folder: " + std::string(std::strerror(errno)));
  root_ = templ;
  try {
    std::error_code ec;
    for (const char* sub : {"/samples", "/out"})
      if (!fs::create_directory(root_ + sub, ec))
        throw error("cannot make " + root_ + sub + ": " + ec.message());
    std::string list;
    for (const std::string& name : names) {
      const std::string from = corpusdir + "/" + name, to = sample(name);
      // A link of its own, not a symbolic one: nothing in the folder leads
      // back to the corpus and its truth.
      if (link(from.c_str(), to.c_str()) != 0 && !fs::copy_file(from, to, ec))
        throw error("cannot link or copy " + from + " to " + to + ": " + ec.message());
      list += to + "\n";
    }
    outfile::writewhole(files(), list);
  } catch (const outfile::error& e) {
    fs::remove_all(root_);
    throw error(e.what());
  } catch (...) {
    std::error_code ec;
    fs::remove_all(root_, ec);
    throw;
  }
}

samplefolder::~samplefolder() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string samplefolder::out(std::size_t k) const {
  char name[32];
  std::snprintf(name, sizeof name, "/out/%06zu.csv", k);
  return root_ + name;
}

}  // namespace vesk::runner
