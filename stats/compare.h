// Telling two receivers apart on the same signals: McNemar's exact test on
// the signals only one of them decoded, a logistic decode-rate curve fitted
// by maximum likelihood with its 50 % point, and the difference of two
// receivers' 50 % points with a paired bootstrap interval.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "stats/stats.h"

namespace vesk::stats {

// McNemar's exact test: the two-sided p-value of b signals decoded by one
// receiver only and c by the other only, min(1, 2 P[X <= min(b, c)]) with
// X ~ Binomial(b + c, 1/2). 1 when b + c = 0. Negative counts stop the
// program.
double mcnemar(std::int64_t b, std::int64_t c);

// A decode-rate curve p(x) = 1 / (1 + exp(-slope (x - threshold))), x the
// level in dB, fitted by maximum likelihood.
struct logistic {
  double threshold_db = 0;  // the 50 % point
  double slope_per_db = 0;  // the rate rises from 27 % to 73 % over 2 / slope dB
  double loglik = 0;        // the log-likelihood at the fit
  // The 95 % profile-likelihood interval of the 50 % point: the thresholds
  // whose best log-likelihood over the slope lies within z95^2 / 2 (1.92)
  // of the fit's. An end the profile does not reach within 1000 dB of the
  // fit is infinite.
  double low_db = 0, high_db = 0;
};

// The fit to the points (each with signals > 0, in any order; a point may
// hold one signal), or none when it does not exist: no signal decoded or
// none missed, or the levels of the misses all at or below those of the
// decodes (the curve would be a step), or a rate that falls with level.
// `withinterval` false leaves low_db and high_db at the threshold (a
// bootstrap needs the fit only).
std::optional<logistic> fitlogistic(std::span<const point> points, bool withinterval = true);

// One signal as two receivers fared with it.
struct paired {
  double snr_db = 0;
  bool a = false, b = false;  // decoded by each
};

// The 50 % point of B less that of A, fitted on all the signals, with the
// 2.5 and 97.5 percentiles of the same difference over `replicates`
// resamplings of the signals with replacement (each signal keeping both
// outcomes), drawn from `seed`. A resampling on which either curve cannot
// be fitted is drawn again, up to 2 replicates draws in all; none when the
// curves of all the signals cannot be fitted, or fewer than half the draws
// could.
struct difference {
  double diff_db = 0;
  interval range;  // low and high, in dB
};
std::optional<difference> thresholddifference(std::span<const paired> signals, std::uint64_t seed,
                                              int replicates = 1000);

}  // namespace vesk::stats
