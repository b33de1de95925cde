#include "hostlib/convergence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace hostlib {
namespace {

// (h0^p - h1^p) / (h1^p - h2^p), increasing in p; its limit at p = 0 is ln(h0/h1) / ln(h1/h2).
double difference_ratio(double h0, double h1, double h2, double p) {
  if (std::abs(p) < 1e-9) return std::log(h0 / h1) / std::log(h1 / h2);
  return (std::pow(h0, p) - std::pow(h1, p)) / (std::pow(h1, p) - std::pow(h2, p));
}

std::string format(const char* pattern, double a, double b = 0.0) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

}  // namespace

double richardson(double h_coarse, double k_coarse, double h_fine, double k_fine, double p) {
  return k_fine + (k_fine - k_coarse) / (std::pow(h_coarse / h_fine, p) - 1.0);
}

std::optional<double> observed_order(const std::vector<double>& h, const std::vector<double>& k) {
  const std::size_t n = h.size();
  if (n < 3 || k.size() != n) return std::nullopt;
  const double h0 = h[n - 3], h1 = h[n - 2], h2 = h[n - 1];
  const double d1 = k[n - 3] - k[n - 2], d2 = k[n - 2] - k[n - 1];
  if (d1 == 0.0 || d2 == 0.0 || (d1 > 0.0) != (d2 > 0.0)) return std::nullopt;
  const double target = d1 / d2;
  double low = -10.0, high = 20.0;
  if (target <= difference_ratio(h0, h1, h2, low)) return low;
  if (target >= difference_ratio(h0, h1, h2, high)) return high;
  for (int i = 0; i < 200 && high - low > 1e-12; ++i) {
    const double mid = 0.5 * (low + high);
    (difference_ratio(h0, h1, h2, mid) < target ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

Extrapolation extrapolate(const std::vector<double>& h,
                          const std::vector<double>& k,
                          double expected_order,
                          double scale) {
  const std::size_t n = h.size();
  if (n < 2 || k.size() != n) {
    throw std::invalid_argument("extrapolation needs two or more levels, one result each");
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!(h[i] > 0.0) || !std::isfinite(k[i]) || (i > 0 && !(h[i] < h[i - 1]))) {
      throw std::invalid_argument("extrapolation needs sizes falling from level to level");
    }
  }
  Extrapolation e;
  const double p = expected_order;
  e.value = richardson(h[n - 2], k[n - 2], h[n - 1], k[n - 1], p);
  const double correction = std::abs(e.value - k[n - 1]);

  // Differences at the level of rounding: the term has converged (or is zero).
  double largest = 0.0;
  for (std::size_t i = 1; i < n; ++i) largest = std::max(largest, std::abs(k[i] - k[i - 1]));
  if (largest <= 1e-9 * std::abs(scale)) {
    e.value = k[n - 1];
    e.error = largest;
    return e;
  }

  for (std::size_t i = 2; i < n; ++i) {
    const double d1 = k[i - 2] - k[i - 1], d2 = k[i - 1] - k[i];
    if (d1 * d2 <= 0.0) e.monotone = false;
  }
  if (n == 2) {
    e.error = correction;
    return e;
  }
  const double previous = richardson(h[n - 3], k[n - 3], h[n - 2], k[n - 2], p);
  const double spread = std::abs(e.value - previous);
  e.observed_order = observed_order(h, k);
  if (!e.monotone || !e.observed_order) {
    e.error = kSafetyFactor * std::max(spread, correction);
    e.warning = "not monotone: the differences between levels change sign";
    if (e.monotone) e.warning = "no observed order: two levels give the same value";
    return e;
  }
  const double q = std::clamp(*e.observed_order, p / 4.0, 4.0 * p);
  const double with_observed = richardson(h[n - 2], k[n - 2], h[n - 1], k[n - 1], q);
  e.error = std::max(kSafetyFactor * std::max(std::abs(e.value - with_observed), spread),
                     kCorrectionFloor * correction);
  if (std::abs(*e.observed_order - p) > kOrderTolerance * p) {
    e.warning = format("observed order %.2f is far from the expected %.2f", *e.observed_order, p);
  }
  return e;
}

}  // namespace hostlib
