// vesksim: writes sample files of simulated VESK transmissions in Gaussian
// noise, with a listing of every signal on standard output.
#include <cstdio>
#include <exception>
#include <span>
#include <string>

#include "driver/driver.h"
#include "message/message.h"

int main(int argc, char** argv) {
  using namespace vesk::driver;
  if (argc != 7) {
    std::fputs(usagetext().c_str(), stdout);
    return exit_ok;
  }
  try {
    const runparams p = readargs(std::span<const char* const>(argv, argc));
    installsignalhandlers();
    run(p, stdout);
    return std::fflush(stdout) == 0 ? exit_ok : exit_failure;
  } catch (const failure& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return e.status();
  } catch (const vesk::message::invalid_character& e) {
    // The message cannot be coded at all; its line belongs to the listing.
    const std::string& line = e.line();  // may hold a NUL
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return exit_failure;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vesksim: %s\n", e.what());
    return exit_failure;
  }
}
