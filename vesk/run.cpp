#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/printable.h"
#include "common/stdfds.h"
#include "outfile/outfile.h"
#include "signals/signals.h"
#include "vesk/commands.h"

namespace vesk::cli {
namespace {

// "vesk" or "vesk COMMAND" for the error line.
std::string who(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands())
    return "vesk " + sub->get_name();
  return "vesk";
}

}  // namespace

std::string_view version() {
  return VESK_VERSION;
}

namespace {

// A value as an error line shows it: control characters and what is not
// UTF-8 written \xHH, and quoted when it holds blanks, quotes or such
// characters, or is empty.
std::string shown(std::string_view value) {
  std::string v = printable(value);
  const bool quote = value.empty() || v != value || value.find_first_of(" \"") != value.npos;
  return quote ? "\"" + v + "\"" : v;
}

}  // namespace

[[noreturn]] void badvalue(std::string_view option, std::string_view value, std::string_view why) {
  throw usageerror(std::string(option) + " " + shown(value) + ": " + std::string(why));
}

[[noreturn]] void badpair(std::string_view option1, std::string_view value1,
                          std::string_view option2, std::string_view value2, std::string_view why) {
  throw usageerror(std::string(option1) + " " + shown(value1) + " with " + std::string(option2) +
                   " " + shown(value2) + ": " + std::string(why));
}

void refusegiven(const CLI::App& cmd, std::initializer_list<const char*> options,
                 std::string_view why) {
  for (const char* opt : options) {
    if (cmd.count(opt) == 0) continue;
    const CLI::Option* op = cmd.get_option(opt);
    if (op->get_expected_min() == 0) throw usageerror(std::string(opt) + ": " + std::string(why));
    badvalue(opt, op->results().empty() ? "" : op->results().back(), why);
  }
}

void setup(CLI::App& app) {
  app.name("vesk");
  app.description(
      "vesk: a test bench for VESK receivers. Makes corpora of sample files with\n"
      "real channel conditions and their truth, and measures receivers against them.");
  app.set_version_flag("-V,--version", "vesk " + std::string(version()));
  app.require_subcommand(1);
  // vesk help [COMMAND]: the help of vesk --help, or of vesk COMMAND --help.
  CLI::App* help =
      app.add_subcommand("help", "Print this help, or a command's (vesk help COMMAND)");
  auto topic = std::make_shared<std::string>();
  help->add_option("command", *topic, "The command whose help is printed")->type_name("COMMAND");
  help->callback([&app, help, topic] {
    if (topic->empty()) {
      std::fputs(app.get_formatter()->make_help(&app, "vesk", CLI::AppFormatMode::Normal).c_str(),
                 stdout);
      return;
    }
    for (CLI::App* sub : app.get_subcommands({}))
      if (sub != help && sub->get_name() == *topic) {
        const std::string text =
            sub->get_formatter()->make_help(sub, "vesk " + *topic, CLI::AppFormatMode::Normal);
        std::fputs(text.c_str(), stdout);
        return;
      }
    badvalue("COMMAND", *topic,
             "not a command of vesk (make, check, score, waterfall, curve, decode)");
  });
  app.footer("Run 'vesk COMMAND --help' for a command's options; see vesk(1).");
}

namespace {

std::vector<std::string>& words() {
  static std::vector<std::string> w;
  return w;
}

// An error's text for the terminal: a value put in it as it was given (a
// file name, a receiver's standard error) can hold control characters,
// which are written \xHH here; its line breaks and tabs stay.
std::string told(const std::exception& e) {
  return printable(e.what(), "\n\t");
}

}  // namespace

const std::vector<std::string>& commandline() {
  return words();
}

int run(CLI::App& app, int argc, const char* const* argv) {
  words().assign(argv + std::min(argc, 1), argv + argc);
  holdstandarddescriptors();
  signals::installcleanup();
  try {
    app.parse(argc, argv);
    std::fflush(stdout);
    if (std::ferror(stdout)) {
      std::fprintf(stderr, "%s: cannot write to standard output\n", who(app).c_str());
      return exit_failure;
    }
    return exit_ok;
  } catch (const worseresult&) {
    std::fflush(stdout);
    return exit_worse;
  } catch (const interrupted& e) {
    std::fflush(stdout);
    signals::endbysignal(e.signal);
  } catch (const outfile::stopped& e) {
    // Stopped waiting for a FIFO's reader: unwound as an interrupted run is.
    std::fflush(stdout);
    signals::endbysignal(e.signal);
  } catch (const usageerror& e) {
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), told(e).c_str());
    std::fprintf(stderr, "Run '%s --help' for the options.\n", who(app).c_str());
    return exit_usage;
  } catch (const failure& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), told(e).c_str());
    return exit_failure;
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e) == 0 ? exit_ok : exit_usage;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? exit_ok : exit_usage;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e) == 0 ? exit_ok : exit_usage;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), told(e).c_str());
    std::fprintf(stderr, "Run '%s --help' for the options.\n", who(app).c_str());
    return exit_usage;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: out of memory\n", who(app).c_str());
    return exit_failure;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), told(e).c_str());
    return exit_failure;
  }
}

}  // namespace vesk::cli
