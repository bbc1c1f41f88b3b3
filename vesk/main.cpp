// vesk: makes receiver-test corpora of VESK signals and measures receivers
// against them. One line per command.
#include "vesk/commands.h"

int main(int argc, char** argv) {
  CLI::App app;
  vesk::cli::setup(app);
  vesk::cli::addmake(app);
  vesk::cli::addmerge(app);
  vesk::cli::addcheck(app);
  vesk::cli::addscore(app);
  vesk::cli::addwaterfall(app);
  vesk::cli::addcurve(app);
  vesk::cli::adddecode(app);
  vesk::cli::addcompare(app);
  return vesk::cli::run(app, argc, argv);
}
