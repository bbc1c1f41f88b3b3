#include "vesk/commands.h"

namespace vesk::cli {

void addmake(CLI::App& app) {
  CLI::App* make = app.add_subcommand("make", "Make a corpus of sample files and its truth");
  make->callback([] { throw failure("not built yet"); });
}

}  // namespace vesk::cli
