// Fewer integration points for element pairs far from their source: the H-matrix route's
// entries only need to hold within its tolerance, and the regular rule's error on an element
// falls as a power of the element's size over its distance from the source. The 7-point rule
// is kept near; beyond the ratios below the 4-point rule (degree 3), and farther the 3-point
// rule (degree 2), take the whole element.
#pragma once

#include <cmath>

#include "../hammer.h"
#include "../integration/regular_batch.h"

namespace bem::hmatrix {

// Where the cheaper rules start: the source's distance to the element's nearest node over the
// element's mean side (the ratio choose_route and nsubel read). 0: never.
struct FarRule {
  double four_point_ratio = 0.0;
  double three_point_ratio = 0.0;
  bool relaxed() const { return four_point_ratio > 0.0 || three_point_ratio > 0.0; }
};

// Measured on the 642-point sphere (Kelvin) and the embedded box (Mindlin), sources in 14
// directions from every element at ratios 4 to 128 (far_rule_test prints the table): the
// largest error of an element's blocks (each of ge and he against its largest entry) is at
// most kFourPointError / ratio^3 for the 4-point rule (measured 0.1 for Kelvin, 0.8 for
// Mindlin, whose image term weighs near the surface) and kThreePointError / ratio^2 for the
// 3-point rule (0.35 and 0.9). The kernel times the element's linear shape function is what
// is integrated, so a rule exact to degree p leaves an error of order ratio^-p, not
// ratio^-(p+1); the 1-point rule (ratio^-1, 4e-3 at 128 mean sides) is of no use here.
inline constexpr double kFourPointError = 1.0;
inline constexpr double kThreePointError = 1.0;

// The share of the tolerance the element errors are kept under by default.
inline constexpr double kFarRuleShare = 0.1;

// The ratios at which those errors reach `share` of the tolerance eps: at the default 1e-3,
// 21.5 mean sides for the 4-point rule and 100 for the 3-point rule.
inline FarRule far_rule_for(double eps, double share = kFarRuleShare) {
  const double budget = eps * share;
  FarRule r;
  r.four_point_ratio = std::cbrt(kFourPointError / budget);
  r.three_point_ratio = std::sqrt(kThreePointError / budget);
  return r;
}

// The points of the n-point Hammer rule (n = 1, 3 or 4) on the whole element, as the batched
// routes take them (the 7-point rule's are regular_points(1, rule)). Built once.
const RegularPoints& whole_element_points(int n);

}  // namespace bem::hmatrix
