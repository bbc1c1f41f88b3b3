#include <cstdio>
#include <memory>
#include <vector>

#include "driver/driver.h"

namespace vesk::driver {

void run(const runparams& p, std::FILE* out) {
  // The list is opened on every run, whatever the message argument holds.
  msglist list(msglistpath());
  const bool fromlist = p.message.blank();

  std::fputs(listingheader().c_str(), out);
  std::fflush(out);

  // The sample buffers live for the whole run and are sized to the period.
  std::vector<float> dat(static_cast<std::size_t>(p.npts));
  std::vector<std::int16_t> iwave(dat.size());

  msgtext msgsent;
  coding::tones i4tones{};
  int text = 0;
  for (std::int64_t k = 1; k <= p.nfiles; ++k) {
    const std::string name = filename(k, p.minutes);
    samplefile file(name);
    fillperiod(dat, p.snr);
    if (!fromlist) coding::genvesk(p.message, 0, msgsent, i4tones, text);
    list.rewind();
    for (std::int64_t s = 1; s <= p.nsigs; ++s) {
      if (fromlist) coding::genvesk(list.next(), 0, msgsent, i4tones, text);
      const double freq = signalfrequency(s, p.nsigs, p.fspan);
      std::fputs(listingline(k, s, freq, p.snr, msgsent).c_str(), out);
      addsignal(dat, freq, i4tones, p.snr, p.nsps, p.puretone, p.puretonefreq);
    }
    convert(dat, iwave);
    file.commit(iwave);
    if (!fromlist) {
      const std::string line = selfcheck(p.message, i4tones);
      if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
  }
}

}  // namespace vesk::driver
