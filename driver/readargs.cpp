#include <cmath>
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
  }
  return p;
}

}  // namespace vesk::driver
