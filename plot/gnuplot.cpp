// tempdir and rungnuplot: gnuplot as a separate program.
#include "plot/gnuplot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "outfile/outfile.h"
#include "plot/plot.h"

extern char** environ;

namespace vesk::plot {

tempdir::tempdir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vesk-plot-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr)
    throw error("cannot make a temporary folder for gnuplot: " + std::string(std::strerror(errno)));
  path_ = templ;
}

tempdir::~tempdir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void tempdir::write(const std::string& name, const std::string& contents) const {
  std::ofstream f(path_ + "/" + name, std::ios::binary);
  f << contents;
  f.flush();
  if (!f) throw error("cannot write " + path_ + "/" + name);
}

std::string quoted(const std::string& text) {
  std::string q = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') q += '\\';
    if (c == '\n' || c == '\r') c = ' ';
    q += c;
  }
  return q + "\"";
}

void rungnuplot(const tempdir& dir, const std::string& script, const std::string& png) {
  // gnuplot writes the picture to a temporary file beside its place, which
  // is renamed only when gnuplot has succeeded.
  std::unique_ptr<outfile::pending> out;
  try {
    out = std::make_unique<outfile::pending>(png);
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
  dir.write("plot.gp", "set output " + quoted(out->temppath()) + "\n" + script);

  const std::string log = dir.path() + "/gnuplot.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string prog = "gnuplot", file = dir.path() + "/plot.gp";
  char* argv[] = {prog.data(), file.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw error("cannot run gnuplot (install it: Debian package gnuplot-nox): " +
                std::string(std::strerror(spawned)));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream l(log);
    std::string first;
    std::string line;
    while (std::getline(l, line))
      if (line.find_first_not_of(" ^") != std::string::npos) first = line;
    throw error("gnuplot failed making " + png + (first.empty() ? "" : ": " + first));
  }
  std::error_code ec;
  if (std::filesystem::file_size(out->temppath(), ec) == 0 || ec)
    throw error("gnuplot left no picture for " + png);
  try {
    out->commit();
  } catch (const outfile::error& e) {
    throw error(e.what());
  }
}

}  // namespace vesk::plot
