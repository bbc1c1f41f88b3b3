// Any six command-line arguments through the argument reader. The input is
// split at NUL bytes into the six arguments (an argument cannot hold a NUL);
// missing ones are empty. Checked:
// - the only way out besides a result is vesk::driver::failure with the
//   bad-value status and one line (no line break) naming what was wrong;
// - a result has a period of 1, 2, 5, 10 or 30 minutes with its samples per
//   symbol and per file, the message cut to 22 characters, and pure-tone mode
//   exactly when the message begins with "sin";
// - each number comes from the first 8 characters of its argument only.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "driver/driver.h"

namespace {

using namespace vesk;
using fuzz::require;

const char* const names[] = {"fspan", "nsigs", "minutes", "SNR", "nfiles"};

bool sameparams(const driver::runparams& a, const driver::runparams& b) {
  auto samereal = [](double x, double y) { return x == y || (x != x && y != y); };
  return a.message == b.message && samereal(a.fspan, b.fspan) && a.nsigs == b.nsigs &&
         a.minutes == b.minutes && samereal(a.snr, b.snr) && a.nfiles == b.nfiles &&
         a.puretone == b.puretone && samereal(a.puretonefreq, b.puretonefreq) && a.nsps == b.nsps &&
         a.npts == b.npts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::string, 6> text;
  std::size_t n = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (++n == text.size()) break;
    } else {
      text[n].push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<const char*> argv{"vesksim"};
  for (const std::string& t : text)
    argv.push_back(t.c_str());

  driver::runparams p;
  try {
    p = driver::readargs(argv);
  } catch (const driver::failure& e) {
    const std::string_view line = e.what();
    require(e.status() == driver::exit_badvalue, "readargs: failure without the bad-value status");
    require(!line.empty() && line.find('\n') == std::string_view::npos &&
                line.find('\r') == std::string_view::npos,
            "readargs: error is not one line");
    if (line != "Bad value for minutes.") {
      bool named = line.find("pure-tone") != std::string_view::npos;
      for (const char* name : names)
        named = named || line.starts_with(std::string("vesksim: ") + name + ":");
      require(named, "readargs: error does not name the argument");
    }
    return 0;
  }

  const auto nsps = driver::samplespersymbol(p.minutes);
  require(nsps.has_value() && *nsps == p.nsps, "readargs: period without its samples per symbol");
  require(p.npts == driver::samplesperfile(p.minutes) && p.npts > 0,
          "readargs: samples per file do not follow the period");
  require(p.message == msgtext(text[0]), "readargs: message is not the argument cut to 22");
  require(p.puretone == text[0].starts_with("sin"), "readargs: pure-tone mode misread");
  require(std::isfinite(p.fspan) && (!p.puretone || std::isfinite(p.puretonefreq)),
          "readargs: a frequency that is not a finite number");
  require(p.nsigs < 2 || std::isfinite(driver::signalfrequency(p.nsigs, p.nsigs, p.fspan)),
          "readargs: signal frequencies that are not finite numbers");

  // Characters beyond the eighth of a numeric argument change nothing.
  std::array<std::string, 6> cut = text;
  for (std::size_t i = 1; i < cut.size(); ++i)
    if (cut[i].size() > 8) cut[i] = cut[i].substr(0, 8) + "?junk";
  std::vector<const char*> argv2{"vesksim"};
  for (const std::string& t : cut)
    argv2.push_back(t.c_str());
  require(sameparams(driver::readargs(argv2), p), "readargs: reads beyond the eighth character");
  return 0;
}
