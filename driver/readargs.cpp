#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>

#include "common/readnum.h"
#include "driver/driver.h"

namespace vesk::driver {
namespace {

// A numeric argument is read from its first 8 characters only.
std::string_view field(const char* arg) {
  return std::string_view(arg).substr(0, 8);
}

[[noreturn]] void unreadable(const char* name, const char* arg, const char* what) {
  throw failure(exit_badvalue,
                std::string("vesksim: ") + name + ": cannot read " + quoted(arg) + " as " + what);
}

std::int32_t intarg(const char* name, const char* arg) {
  std::int32_t v = 0;
  if (readint(field(arg), v) != readstatus::value) unreadable(name, arg, "a whole number (32-bit)");
  return v;
}

template <typename T>
T realarg(const char* name, const char* arg) {
  T v = 0;
  if (readreal(field(arg), v) != readstatus::value) unreadable(name, arg, "a number");
  return v;
}

// A signal's phase advances by 2 pi f / 12000 a sample (less 2 pi when it
// passes 2 pi) and is taken to single precision for its sine. At a frequency
// so high that the phase can leave single precision's range within a
// transmission, every sample from there on would be NaN, written as 0: a
// silent file under a listing that claims signals. The highest frequency
// whose phase stays in range over 85 symbols of nsps samples:
double highestfrequency(std::int32_t nsps) {
  constexpr double twopi = 2 * std::numbers::pi;
  const double samples = 85.0 * nsps;
  return (std::numeric_limits<float>::max() - twopi) / (twopi / 12000.0 * samples);
}

std::string toohigh(const runparams& p) {
  char text[96];
  std::snprintf(text, sizeof text,
                "a signal's phase would leave single precision (up to %.3g Hz in %d-minute "
                "periods)",
                highestfrequency(p.nsps), p.minutes);
  return text;
}

}  // namespace

runparams readargs(std::span<const char* const> args) {
  runparams p;
  p.message = msgtext(args[1]);
  p.fspan = realarg<double>("fspan", args[2]);
  if (!std::isfinite(p.fspan))
    throw failure(exit_badvalue, "vesksim: fspan: cannot use " + quoted(args[2]) +
                                     " as a frequency span: not a finite number");
  p.nsigs = intarg("nsigs", args[3]);
  // The products (s - 1) * fspan of the frequencies grow with s: when the top
  // signal's frequency is a finite number, so are all the others'.
  if (p.nsigs > 1 && !std::isfinite(signalfrequency(p.nsigs, p.nsigs, p.fspan)))
    throw failure(exit_badvalue, "vesksim: fspan: cannot spread " + std::to_string(p.nsigs) +
                                     " signals over " + quoted(args[2]) +
                                     " Hz: their frequencies are not finite numbers");
  p.minutes = intarg("minutes", args[4]);
  p.snr = realarg<float>("SNR", args[5]);
  p.nfiles = intarg("nfiles", args[6]);

  std::optional<std::int32_t> nsps = samplespersymbol(p.minutes);
  if (!nsps) throw failure(exit_badvalue, "Bad value for minutes.");
  p.nsps = *nsps;
  p.npts = samplesperfile(p.minutes);

  if (p.message.view().substr(0, 3) == "sin") {
    p.puretone = true;
    std::string_view rest = p.message.view().substr(3);
    if (readreal(rest, p.puretonefreq) != readstatus::value)
      throw failure(exit_badvalue, "vesksim: pure-tone message " + quoted(args[1]) +
                                       ": no frequency after \"sin\"");
    if (!std::isfinite(p.puretonefreq))
      throw failure(exit_badvalue, "vesksim: pure-tone message " + quoted(args[1]) +
                                       ": the frequency is not a finite number");
    if (p.nsigs >= 1 && std::fabs(p.puretonefreq) > highestfrequency(p.nsps))
      throw failure(exit_badvalue, "vesksim: pure-tone message " + quoted(args[1]) +
                                       ": the frequency is too high: " + toohigh(p));
  } else if (p.nsigs > 1) {
    // The lowest and the highest signal are the farthest from 0 Hz; the data
    // tones lie up to 8 tone spacings above the sync tone.
    const double top = 8 * 12000.0 / p.nsps;
    const double farthest = std::max(std::fabs(signalfrequency(1, p.nsigs, p.fspan)),
                                     std::fabs(signalfrequency(p.nsigs, p.nsigs, p.fspan))) +
                            top;
    if (farthest > highestfrequency(p.nsps))
      throw failure(exit_badvalue, "vesksim: fspan: cannot spread " + std::to_string(p.nsigs) +
                                       " signals over " + quoted(args[2]) + " Hz: " + toohigh(p));
  }
  return p;
}

}  // namespace vesk::driver
