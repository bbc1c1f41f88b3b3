#include <cstdio>
#include <cstring>

#include "common/stdfds.h"
#include "outfile/outfile.h"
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

[[noreturn]] void badvalue(std::string_view option, std::string_view value, std::string_view why) {
  std::string v;
  bool quote = value.empty();
  for (unsigned char c : value) {
    if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      v += buf;
      quote = true;
    } else {
      if (c == ' ' || c == '"') quote = true;
      v += static_cast<char>(c);
    }
  }
  if (quote) v = "\"" + v + "\"";
  throw usageerror(std::string(option) + " " + v + ": " + std::string(why));
}

void setup(CLI::App& app) {
  app.name("vesk");
  app.description(
      "vesk: a test bench for VESK receivers. Makes corpora of sample files with\n"
      "real channel conditions and their truth, and measures receivers against them.");
  app.set_version_flag("--version", "vesk " + std::string(version()));
  app.require_subcommand(1);
  app.footer("Run 'vesk COMMAND --help' for a command's options; see vesk(1).");
}

int run(CLI::App& app, int argc, const char* const* argv) {
  holdstandarddescriptors();
  outfile::installcleanup();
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
    outfile::endbysignal(e.signal);
  } catch (const usageerror& e) {
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), e.what());
    std::fprintf(stderr, "Run '%s --help' for the options.\n", who(app).c_str());
    return exit_usage;
  } catch (const failure& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), e.what());
    return exit_failure;
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e) == 0 ? exit_ok : exit_usage;
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e) == 0 ? exit_ok : exit_usage;
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e) == 0 ? exit_ok : exit_usage;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), e.what());
    std::fprintf(stderr, "Run '%s --help' for the options.\n", who(app).c_str());
    return exit_usage;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", who(app).c_str(), e.what());
    return exit_failure;
  }
}

}  // namespace vesk::cli
