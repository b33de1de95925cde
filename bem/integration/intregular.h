// Regular integration of one element for one source point: the element split into nsub
// congruent sub-triangles, each integrated with the 7-point Hammer rule.
#pragma once

#include <type_traits>

#include "../hammer.h"
#include "../kernels/boussinesq_cerruti.h"
#include "../kernels/kelvin.h"
#include "../kernels/mindlin.h"
#include "../subelementacao.h"
#include "element_block.h"
#include "regular_batch.h"

namespace bem {

// Adds into ge and he (zero on entry) the integrals over element e of U(l,m) L_k and
// P(l,m) L_k. a is the element's mean side, dmin the source's distance to its nearest node,
// cteu = area / ((1 - nu) G pi 16).
// The batched route of a kernel, where it has one.
template <class Kernel>
constexpr bool has_batched_route() {
  return std::is_same_v<Kernel, kernels::Kelvin> || std::is_same_v<Kernel, kernels::Mindlin> ||
         std::is_same_v<Kernel, kernels::BoussinesqCerruti>;
}
template <class Kernel>
constexpr BatchKernel batch_kernel() {
  if constexpr (std::is_same_v<Kernel, kernels::Kelvin>) return BatchKernel::kelvin;
  if constexpr (std::is_same_v<Kernel, kernels::Mindlin>) return BatchKernel::mindlin;
  return BatchKernel::boussinesq_cerruti;
}

template <class Kernel>
void intregular(const Problem& p,
                const HammerRule& rule,
                const double s[3],
                double a,
                double cteu,
                index_t e,
                double dmin,
                bool on_node_band,
                ElementBlock& ge,
                ElementBlock& he) {
  const double n[3] = {p.normal(e, 1), p.normal(e, 2), p.normal(e, 3)};
  const Material mat = material(p.pois);
  const double ctep = element_ctep(p, cteu);
  const int nsub = nsubel(a, dmin, p.fator, on_node_band);
  if constexpr (has_batched_route<Kernel>()) {
    RegularElement el{};
    for (int k = 1; k <= 3; ++k) {
      for (int c = 1; c <= 3; ++c) el.d[k - 1][c - 1] = p.node(e, k, c) - s[c - 1];
      el.zk[k - 1] = p.node(e, k, 3);
    }
    el.s3 = s[2];
    for (int c = 0; c < 3; ++c) el.n[c] = n[c];
    el.cteu = cteu;
    el.ctep = ctep;
    if (integrate_regular_batched(batch_kernel<Kernel>(), mat, el, regular_points(nsub, rule), ge,
                                  he)) {
      return;
    }
  }
  const double* subcoord = subtri_table(nsub);
  const double dnsub = nsub;
  double U[9], P[9];
  for (int t = 1; t <= nsub; ++t) {
    for (int q = 1; q <= HammerRule::n; ++q) {
      double L[3];
      mapsub(nsub, t, subcoord, rule, q, L);
      const FieldPoint x = field_point(p, e, L, s);
      evaluate_kernel<Kernel>(mat, s, x, n, cteu, ctep, U, P);
      const double w = rule.peso[q - 1];
      // ((value w) L_k) / nsub, left to right: the order of the stored results.
      accumulate(
          U, P, [&](double v, int k) { return v * w * L[k - 1] / dnsub; }, ge, he);
    }
  }
}

}  // namespace bem
