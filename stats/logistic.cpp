// fitlogistic: a logistic decode-rate curve by maximum likelihood, and the
// profile-likelihood interval of its 50 % point.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/require.h"
#include "stats/compare.h"

namespace vesk::stats {
namespace {

// log(1 / (1 + exp(-eta))), without overflow either way.
double logsigmoid(double eta) {
  return eta >= 0 ? -std::log1p(std::exp(-eta)) : eta - std::log1p(std::exp(eta));
}

double sigmoid(double eta) {
  return eta >= 0 ? 1 / (1 + std::exp(-eta)) : std::exp(eta) / (1 + std::exp(eta));
}

// The log-likelihood of rate sigmoid(a + b x) at every point.
double loglik(std::span<const point> pts, double a, double b) {
  double l = 0;
  for (const point& p : pts) {
    const double eta = a + b * p.snr_db;
    const double k = static_cast<double>(p.decoded), n = static_cast<double>(p.signals);
    if (k > 0) l += k * logsigmoid(eta);
    if (n > k) l += (n - k) * logsigmoid(-eta);
  }
  return l;
}

struct line {
  double a = 0, b = 0, loglik = 0;
};

// Newton's method on (a, b), each step halved until the likelihood does not
// fall; the levels are taken about their mean `x0`.
line fitline(std::span<const point> pts, double x0, double a) {
  line f{a, 0, 0};
  f.loglik = loglik(pts, f.a, f.b);
  for (int iter = 0; iter < 200; ++iter) {
    double ga = 0, gb = 0, haa = 0, hab = 0, hbb = 0;
    for (const point& p : pts) {
      const double x = p.snr_db - x0;
      const double r = sigmoid(f.a + f.b * p.snr_db);
      const double n = static_cast<double>(p.signals);
      const double res = static_cast<double>(p.decoded) - n * r, w = n * r * (1 - r);
      ga += res;
      gb += res * x;
      haa += w;
      hab += w * x;
      hbb += w * x * x;
    }
    const double det = haa * hbb - hab * hab;
    if (!(det > 0)) break;
    // The step in (a', b) for a' = a + b x0, then back to (a, b).
    double da = (hbb * ga - hab * gb) / det, db = (haa * gb - hab * ga) / det;
    bool better = false;
    for (int halve = 0; halve < 60; ++halve) {
      const double nb = f.b + db, na = f.a + da - db * x0;
      const double l = loglik(pts, na, nb);
      if (l >= f.loglik) {
        better = l > f.loglik;
        f = {na, nb, l};
        break;
      }
      da /= 2;
      db /= 2;
    }
    if (!better || (std::abs(da) < 1e-13 && std::abs(db) < 1e-13)) break;
  }
  return f;
}

// The best log-likelihood over the slope s of the curve sigmoid(s (x - t)),
// by Newton's method from `s` (the likelihood is concave in s); `s` is left
// at the best slope.
double profile(std::span<const point> pts, double t, double& s) {
  auto at = [&](double slope) { return loglik(pts, -slope * t, slope); };
  double l = at(s);
  for (int iter = 0; iter < 200; ++iter) {
    double g = 0, h = 0;
    for (const point& p : pts) {
      const double x = p.snr_db - t;
      const double r = sigmoid(s * x);
      const double n = static_cast<double>(p.signals);
      g += (static_cast<double>(p.decoded) - n * r) * x;
      h += n * r * (1 - r) * x * x;
    }
    if (!(h > 0)) break;
    double step = g / h;
    bool better = false;
    for (int halve = 0; halve < 60; ++halve) {
      const double m = at(s + step);
      if (m >= l) {
        better = m > l;
        s += step;
        l = m;
        break;
      }
      step /= 2;
    }
    if (!better || std::abs(step) < 1e-13 * std::max(1.0, std::abs(s))) break;
  }
  return l;
}

// The end of the interval on the side `dir` (+1 or -1) of the fit: where
// the profile falls to `floor`, found by doubling the step out and then
// halving the bracket.
double intervalend(std::span<const point> pts, const logistic& fit, double floor, double dir) {
  constexpr double farthest = 1000;  // dB from the fit
  double s = fit.slope_per_db;
  double inside = 0, step = std::min(farthest, std::max(1e-3, 0.5 / fit.slope_per_db));
  double outside = step;
  for (;;) {
    double slope = s;
    if (profile(pts, fit.threshold_db + dir * outside, slope) < floor) break;
    s = slope;
    inside = outside;
    if (outside >= farthest) return dir * std::numeric_limits<double>::infinity();
    outside = std::min(farthest, outside * 2);
  }
  for (int iter = 0; iter < 200 && outside - inside > 1e-12 * std::max(1.0, outside); ++iter) {
    const double mid = (inside + outside) / 2;
    double slope = s;
    if (profile(pts, fit.threshold_db + dir * mid, slope) < floor) {
      outside = mid;
    } else {
      inside = mid;
      s = slope;
    }
  }
  return fit.threshold_db + dir * (inside + outside) / 2;
}

}  // namespace

std::optional<logistic> fitlogistic(std::span<const point> points, bool withinterval) {
  std::int64_t n = 0, k = 0;
  double hitlo = std::numeric_limits<double>::infinity(), misshi = -hitlo, sum = 0;
  for (const point& p : points) {
    require("fitlogistic", p.signals > 0 && p.decoded >= 0 && p.decoded <= p.signals,
            "a point without signals, or decodes outside 0..signals: decoded, signals", p.decoded,
            p.signals);
    n += p.signals;
    k += p.decoded;
    sum += static_cast<double>(p.signals) * p.snr_db;
    if (p.decoded > 0) hitlo = std::min(hitlo, p.snr_db);
    if (p.decoded < p.signals) misshi = std::max(misshi, p.snr_db);
  }
  // With every miss at or below every decode the likelihood rises without
  // end as the curve steepens into a step: there is no fit.
  if (k == 0 || k == n || misshi <= hitlo) return std::nullopt;
  const double x0 = sum / static_cast<double>(n);
  const double rate = static_cast<double>(k) / static_cast<double>(n);
  const line f = fitline(points, x0, std::log(rate / (1 - rate)));
  if (!(f.b > 0) || !std::isfinite(f.a)) return std::nullopt;
  logistic fit;
  fit.threshold_db = -f.a / f.b;
  fit.slope_per_db = f.b;
  fit.loglik = f.loglik;
  fit.low_db = fit.high_db = fit.threshold_db;
  if (withinterval) {
    const double floor = fit.loglik - z95 * z95 / 2;
    fit.low_db = intervalend(points, fit, floor, -1);
    fit.high_db = intervalend(points, fit, floor, +1);
  }
  return fit;
}

}  // namespace vesk::stats
