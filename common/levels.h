// Signal levels: the convention of the sample files and the one receivers
// report.
#pragma once

namespace vesk {

// What to add to a level in the files' convention to give the SNR in a
// 2500 Hz bandwidth that receivers report. A level L dB is a sine of
// amplitude a = 10^(L/20) in noise of unit variance per sample at 12000 Hz,
// which spreads that variance over 6000 Hz. The sine's power is a^2 / 2 and
// the noise in 2500 Hz is 2500 / 6000 of the variance, so the SNR in 2500 Hz
// is L + 10 log10(6000 / (2 x 2500)) = L + 0.792 dB, rounded to 0.8 dB as
// receivers round it.
inline constexpr double snr2500_offset_db = 0.8;

}  // namespace vesk
