// Extrapolating a sequence of results on refined meshes to the element size 0 (Richardson), with
// the observed order of convergence and an estimate of the extrapolated value's error in the
// style of the grid convergence index. Pure functions of the numbers.
#ifndef VELDRA_HOSTLIB_CONVERGENCE_H
#define VELDRA_HOSTLIB_CONVERGENCE_H

#include <optional>
#include <string>
#include <vector>

namespace hostlib {

// The order of convergence of the rigid-body stiffness in h = points^(-1/2): element-constant
// tractions on flat triangles under opcao 3, measured on the rigid circle (README, "Converged
// stiffness").
inline constexpr double kExpectedOrder = 1.0;

// The safety factor on the error estimate when three or more levels give an observed order.
inline constexpr double kSafetyFactor = 1.25;

// The least error estimate with three or more levels, as a fraction of the correction
// |value - k_finest|: the levels are different unstructured meshes, whose irregularity three
// levels cannot show (on the rigid circle at 25 / 74 / 252 points the extrapolated vertical
// stiffness was 0.46 % off while the other two measures said 0.26 %).
inline constexpr double kCorrectionFloor = 0.25;

// An observed order within this fraction of the expected one counts as asymptotic.
inline constexpr double kOrderTolerance = 0.5;

struct Extrapolation {
  double value = 0.0;  // the result at h -> 0
  double error = 0.0;  // estimated |value - exact|, absolute
  // From the last three levels; none with two levels, or when their differences change sign
  // or vanish.
  std::optional<double> observed_order;
  bool monotone = true;  // every difference between consecutive levels has one sign
  // Empty when the sequence looks asymptotic; else why it does not (one line).
  std::string warning;
};

// The value at h -> 0 of K(h) = K0 + C h^p through the last two levels (h_c > h_f):
// K_f + (K_f - K_c) / ((h_c / h_f)^p - 1).
double richardson(double h_coarse, double k_coarse, double h_fine, double k_fine, double p);

// The order p with K(h) = K0 + C h^p through three levels h0 > h1 > h2 (any ratios): the root of
// (h0^p - h1^p) / (h1^p - h2^p) = (k0 - k1) / (k1 - k2), searched in [-10, 20] (clamped there).
// None when the two differences have opposite signs or one is zero.
std::optional<double> observed_order(const std::vector<double>& h, const std::vector<double>& k);

// The levels from coarse to fine: sizes h strictly decreasing, one result k each, two or more
// levels; throws std::invalid_argument otherwise. The value is Richardson's with the expected
// order p_e through the last two levels. The error estimate:
//   two levels:  |value - k_finest| (the whole correction; the order is not observed);
//   three+:      kSafetyFactor * max(|value - value with the observed order|,
//                                    |value - the same extrapolation one level coarser|),
//                at least kCorrectionFloor * |value - k_finest|,
// with the observed order clamped to [p_e / 4, 4 p_e]; when the levels are not monotone, the
// larger of the second term and |value - k_finest|, times the factor. `scale` is the size of
// the quantity (such as the largest diagonal term of the matrix it belongs to): a sequence whose
// differences all lie below 1e-9 of it counts as converged, without warnings.
Extrapolation extrapolate(const std::vector<double>& h,
                          const std::vector<double>& k,
                          double expected_order = kExpectedOrder,
                          double scale = 0.0);

}  // namespace hostlib

#endif
