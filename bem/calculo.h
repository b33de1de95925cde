// Assembly of the influence matrices g and h: every element for every source point, the
// integrator chosen by distance, and the rigid-body rule for the diagonal blocks of h.
#pragma once

#include <algorithm>
#include <cmath>

#include <type_traits>

#include "constants.h"
#include "hammer.h"
#include "integration/intpolar.h"
#include "integration/intregular.h"
#include "integration/intsingular.h"
#include "parallel.h"
#include "progress.h"

namespace bem {

enum class Route { regular, polar, singular };

// Nearest node of element e to s: its distance and local number. A later node replaces an
// earlier one only when it is nearer by more than the tie margin, so that nodes at equal
// distances (symmetric meshes) go to the lowest local number wherever the mesh lies.
struct NearestNode {
  double dmin;
  int knear;
};
inline NearestNode nearest_node(const Problem& p, index_t e, const double s[3]) {
  NearestNode best{0.0, 1};
  for (int k = 1; k <= 3; ++k) {
    const double d1 = s[0] - p.node(e, k, 1), d2 = s[1] - p.node(e, k, 2),
                 d3 = s[2] - p.node(e, k, 3);
    const double d = std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
    if (k == 1 || beyond(best.dmin, d)) best = {d, k};
  }
  return best;
}

// Each third is formed before the sum, in this order: stored results depend on it.
inline double mean_side(const Problem& p, index_t e) {
  return p.lado(e, 1) / 3.0 + p.lado(e, 2) / 3.0 + p.lado(e, 3) / 3.0;
}

// Which integrator serves a pair: regular beyond the mean side. A source on a node (opcao 1
// or 3) goes to the library's singular integrator where it has one; without one, opcao = 1
// keeps the regular rule on the whole element and opcao = 3 integrates in polar coordinates
// about that node, whose radial Jacobian cancels the 1/r singularity. Every other close pair
// goes to the polar integrator about the nearest node.
inline Route choose_route(double dmin, double a, int opcao, bool has_singular_integrator) {
  if (beyond(dmin, a)) return Route::regular;
  if (opcao != 2 && dmin <= kOnNodeDistance * a) {
    if (has_singular_integrator) return Route::singular;
    return opcao == 1 ? Route::regular : Route::polar;
  }
  return Route::polar;
}

template <class Traits>
constexpr bool has_singular_integrator() {
  using Singular = typename Traits::SingularIntegrator;
  if constexpr (std::is_same_v<Singular, NoSingularIntegrator>) {
    return false;
  } else {
    static_assert(std::is_same_v<typename Singular::Kernel, typename Traits::Kernel>,
                  "a singular integrator serves only the kernel it was derived for");
    return true;
  }
}

// The element blocks of source s (the source point of point i) and element e.
template <class Traits>
void element_blocks(const Problem& p,
                    const HammerRule& rule,
                    const double s[3],
                    index_t e,
                    ElementBlock& ge,
                    ElementBlock& he) {
  using Kernel = typename Traits::Kernel;
  const double a = mean_side(p, e);
  const NearestNode near = nearest_node(p, e, s);
  const double cteu = element_cteu(p, e);
  for (double& v : ge.v) v = 0.0;
  for (double& v : he.v) v = 0.0;
  switch (choose_route(near.dmin, a, p.opcao, has_singular_integrator<Traits>())) {
    case Route::regular:
      intregular<Kernel>(p, rule, s, a, cteu, e, near.dmin, Traits::on_node_band, ge, he);
      break;
    case Route::polar:
      intpolar<Kernel>(p, s, e, near.knear, ge, he);
      break;
    case Route::singular:
      if constexpr (has_singular_integrator<Traits>()) {
        Traits::SingularIntegrator::integrate(p, e, near.knear, ge, he);
      }
      break;
  }
}

// Fills el for source s and element e and returns true when the pair goes to the regular rule
// on the whole element (no sub-triangles): the pairs the whole-element route batches. The
// route, the counts and the factors are those element_blocks and intregular use.
template <class Traits>
bool whole_element_pair(const Problem& p, const double s[3], index_t e, RegularElement& el) {
  const double a = mean_side(p, e);
  const NearestNode near = nearest_node(p, e, s);
  if (choose_route(near.dmin, a, p.opcao, has_singular_integrator<Traits>()) != Route::regular ||
      nsubel(a, near.dmin, p.fator, Traits::on_node_band) != 1) {
    return false;
  }
  for (int k = 1; k <= 3; ++k) {
    for (int c = 1; c <= 3; ++c) el.d[k - 1][c - 1] = p.node(e, k, c) - s[c - 1];
    el.zk[k - 1] = p.node(e, k, 3);
  }
  el.s3 = s[2];
  for (int c = 1; c <= 3; ++c) el.n[c - 1] = p.normal(e, c);
  el.cteu = element_cteu(p, e);
  el.ctep = element_ctep(p, el.cteu);
  return true;
}

// The source point of point i: its moved position under opcao = 2, else the point itself.
inline void source_point(const Problem& p, index_t i, double s[3]) {
  const Matrix& from = p.opcao == 2 ? p.fonte : p.coord;
  for (int c = 1; c <= 3; ++c) s[c - 1] = from(i, c);
}

// Sums every element's blocks into g and h (ngl x ngl, column-major; every entry is written,
// so their contents on entry do not matter; h may be null when the library's result leaves
// it out). Rows of different source points are
// independent, so they are shared out among threads without changing any sum; the rows of a
// group of points are gathered in a buffer first, in the same order of additions, and then
// stored together.
// Source points are shared out in this many chunks per thread, taken as threads come free:
// points near many elements cost more, and a thread slowed by other work falls behind less.
inline constexpr int kAssemblyChunksPerThread = 16;
// Source points whose rows go together down the columns of g and h (in the assembly and the
// rigid-body rule): their 24 rows make whole cache lines of a column, where a point's 3 rows
// would use part of one.
inline constexpr index_t kRowGroupPoints = 8;

template <class Traits>
void assemble(const Problem& p, const HammerRule& rule, double* g, double* h) {
  progress::phase("assembly", p.npt);
  using Kernel = typename Traits::Kernel;
  parallel_for(
      p.npt,
      [&](std::int64_t begin, std::int64_t end) {
        const index_t ngl = p.ngl;
        // The rows of a group of points: row r of the group is row r of these.
        Matrix grows(3 * kRowGroupPoints, ngl, "g rows"), hrows(3 * kRowGroupPoints, ngl, "h rows");
        index_t first_row = 0;  // the current point's first row in the group, less one
        ElementBlock ge, he;
        // Runs of pairs for the whole-element route, one element per lane; a run is integrated
        // and added before any later element, so every row still sums the elements in order.
        int lanes = 0;
        if constexpr (has_batched_route<Kernel>())
          lanes = whole_element_lanes(batch_kernel<Kernel>());
        const Material mat = material(p.pois);
        RegularElement run[kMaxWholeElementLanes];
        index_t run_element[kMaxWholeElementLanes];
        ElementBlock run_g[kMaxWholeElementLanes], run_h[kMaxWholeElementLanes];
        int in_run = 0;
        const auto add_element = [&](index_t e, const ElementBlock& eg, const ElementBlock& eh) {
          for (int m = 1; m <= 3; ++m) {
            const index_t nm = p.inc(e, m);
            for (int l = 1; l <= 3; ++l) {
              for (int j = 1; j <= 3; ++j) {
                grows(first_row + j, dof(nm, l)) += eg(j, local_dof(m, l));
                hrows(first_row + j, dof(nm, l)) += eh(j, local_dof(m, l));
              }
            }
          }
        };
        const auto finish_run = [&] {
          if (in_run == 0) return;
          if constexpr (has_batched_route<Kernel>()) {
            integrate_whole_elements_batched(batch_kernel<Kernel>(), mat, run, in_run,
                                             regular_points(1, rule), run_g, run_h);
          }
          for (int r = 0; r < in_run; ++r) add_element(run_element[r], run_g[r], run_h[r]);
          in_run = 0;
        };
        for (index_t i0 = begin + 1; i0 <= end; i0 += kRowGroupPoints) {
          const index_t i1 = std::min<index_t>(end, i0 + kRowGroupPoints - 1);
          grows.fill(0.0);
          hrows.fill(0.0);
          for (index_t i = i0; i <= i1; ++i) {
            first_row = 3 * (i - i0);
            double s[3];
            source_point(p, i, s);
            for (index_t e = 1; e <= p.nelem; ++e) {
              if (lanes > 0 && whole_element_pair<Traits>(p, s, e, run[in_run])) {
                run_element[in_run++] = e;
                if (in_run == lanes) finish_run();
                continue;
              }
              finish_run();
              element_blocks<Traits>(p, rule, s, e, ge, he);
              add_element(e, ge, he);
            }
            finish_run();
            progress::step();
          }
          const index_t rows = 3 * (i1 - i0 + 1);
          for (index_t col = 1; col <= ngl; ++col) {
            const double* from = &grows(1, col);
            std::copy(from, from + rows, g + offset(ngl, dof(i0, 1), col));
            if (h != nullptr) {
              from = &hrows(1, col);
              std::copy(from, from + rows, h + offset(ngl, dof(i0, 1), col));
            }
          }
        }
      },
      kAssemblyChunksPerThread);
}

// Rigid-body rule (opcao 1 and 3): each boundary point's diagonal block of h becomes
// base * I minus the other blocks of its block row over the boundary points' columns, the
// blocks subtracted in the order of their points. The rows of a few points go together down
// the columns, so each column is read in whole cache lines once for them (a row at a time
// would read a line for every entry).
inline void diagonal_blocks(const Problem& p, double base, Matrix& h) {
  const index_t groups = (p.ncont + kRowGroupPoints - 1) / kRowGroupPoints;
  parallel_for(groups, [&](std::int64_t begin, std::int64_t end) {
    for (index_t q = begin; q < end; ++q) {
      const index_t i0 = q * kRowGroupPoints + 1,
                    i1 = std::min<index_t>(p.ncont, i0 + kRowGroupPoints - 1);
      double block[kRowGroupPoints][3][3];
      for (index_t i = i0; i <= i1; ++i) {
        for (int c = 0; c < 3; ++c) {
          for (int d = 0; d < 3; ++d) block[i - i0][c][d] = c == d ? base : 0.0;
        }
      }
      for (index_t m = 1; m <= p.ncont; ++m) {
        for (int d = 1; d <= 3; ++d) {
          for (index_t i = i0; i <= i1; ++i) {
            if (i == m) continue;
            for (int c = 1; c <= 3; ++c) block[i - i0][c - 1][d - 1] -= h(dof(i, c), dof(m, d));
          }
        }
      }
      for (index_t i = i0; i <= i1; ++i) {
        for (int c = 1; c <= 3; ++c) {
          for (int d = 1; d <= 3; ++d) h(dof(i, c), dof(i, d)) = block[i - i0][c - 1][d - 1];
        }
      }
    }
  });
}

}  // namespace bem
