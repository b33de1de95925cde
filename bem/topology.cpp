#include "topology.h"

#include <algorithm>
#include <string>
#include <vector>

#include "constants.h"
#include "numerics/errors.h"

namespace bem {
namespace {

struct EdgeUse {
  int low, high;  // point numbers, low < high
  index_t element;
  bool forward;  // traversed from low to high
};

double signed_volume(const Problem& p) {
  double volume = 0.0;
  for (index_t e = 1; e <= p.nelem; ++e) {
    double dot = 0.0;
    for (int c = 1; c <= 3; ++c) {
      const double centroid_offset = (p.node(e, 1, c) - p.coord(1, c)) / 3.0 +
                                     (p.node(e, 2, c) - p.coord(1, c)) / 3.0 +
                                     (p.node(e, 3, c) - p.coord(1, c)) / 3.0;
      dot += centroid_offset * p.normal(e, c);
    }
    volume += p.area(e, 1) * dot;
  }
  return volume / 3.0;
}

}  // namespace

Region boundary_region(const Problem& p, const char* routine) {
  std::vector<EdgeUse> uses;
  uses.reserve(static_cast<std::size_t>(3 * p.nelem));
  for (index_t e = 1; e <= p.nelem; ++e) {
    for (int k = 1; k <= 3; ++k) {
      const int a = p.inc(e, k), b = p.inc(e, k % 3 + 1);
      uses.push_back({std::min(a, b), std::max(a, b), e, a < b});
    }
  }
  std::sort(uses.begin(), uses.end(), [](const EdgeUse& x, const EdgeUse& y) {
    if (x.low != y.low) return x.low < y.low;
    if (x.high != y.high) return x.high < y.high;
    return x.element < y.element;
  });
  bool closed = true;
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    while (j < uses.size() && uses[j].low == uses[i].low && uses[j].high == uses[i].high) ++j;
    if (j - i != 2) closed = false;
    i = j;
  }
  if (!closed) return {RegionKind::open, 0.0};
  for (std::size_t i = 0; i < uses.size(); i += 2) {
    const EdgeUse& x = uses[i];
    const EdgeUse& y = uses[i + 1];
    if (x.forward == y.forward) {
      numerics::stop(
          numerics::Severity::fatal, kCodeInput, routine,
          "Invalid input: elements " + std::to_string(x.element) + " and " +
              std::to_string(y.element) + " both traverse their common edge from point " +
              std::to_string(x.forward ? x.low : x.high) + " to point " +
              std::to_string(x.forward ? x.high : x.low) +
              ": one of them is flipped, so the closed boundary has no consistent side.");
    }
  }
  const double volume = signed_volume(p);
  return {volume > 0.0 ? RegionKind::closed_bounded : RegionKind::closed_unbounded, volume};
}

}  // namespace bem
