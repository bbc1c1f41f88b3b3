// vesksim: writes sample files of simulated VESK transmissions in Gaussian
// noise, with a listing of every signal on standard output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <string>

#include "common/stdfds.h"
#include "driver/driver.h"
#include "message/message.h"
#include "signals/signals.h"

namespace {

// The status of a run that has done its work, once standard output is
// flushed: output that could not be written fails the run, even when the
// stream has since dropped the lost text and now flushes without complaint.
int flushed(const char* what) {
  using namespace vesk::driver;
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return exit_ok;
  const int err = errno;
  std::fprintf(stderr, "vesksim: cannot write the %s to standard output%s%s\n", what,
               err != 0 ? ": " : "", err != 0 ? std::strerror(err) : "");
  return exit_failure;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vesk::driver;
  // A closed standard output would otherwise receive the listing on top of a
  // sample file; held on /dev/null, the listing's write fails and is reported.
  vesk::holdstandarddescriptors();
  if (argc != 7) {
    std::fputs(usagetext().c_str(), stdout);
    return flushed("usage text");
  }
  try {
    const runparams p = readargs(std::span<const char* const>(argv, argc));
    vesk::signals::installcleanup();
    run(p, stdout);
    return flushed("listing");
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
  } catch (const std::bad_alloc&) {
    // In any thread of the run: the sample files being made are gone.
    std::fflush(stdout);
    std::fprintf(stderr, "vesksim: out of memory\n");
    return exit_failure;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "vesksim: %s\n", e.what());
    return exit_failure;
  }
}
