// The rigid-body stiffness K6 of a foundation by hierarchical matrices, without rigidez:
// g (and h where rigidez holds it) compressed from the core's element integration, h's
// diagonal blocks by the rigid-body rule from products with the boundary translations, the
// six motions' tractions X from g X = h T (g X = T where rigidez leaves h out) by GMRES with
// the block-diagonal preconditioner, and K6 = T' M X with the sparse mtrans.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "../hammer.h"
#include "../platform/platform.h"
#include "../progress.h"
#include "block_diagonal.h"
#include "block_tree.h"
#include "cluster_tree.h"
#include "element_entries.h"
#include "gmres.h"
#include "hmatrix.h"
#include "point_elements.h"
#include "rigid_diagonal.h"
#include "rigid_stiffness.h"
#include "route_options.h"
#include "storage_estimate.h"

namespace bem::hmatrix {

struct RouteTimes {         // seconds
  double clustering = 0.0;  // cluster and block trees, the storage estimate
  double compression = 0.0;
  double preconditioner = 0.0;
  double iterations = 0.0;  // the right-hand sides, GMRES and K6 = T' M X
};

struct RouteResult {
  Stiffness6 k{};  // K6 of the six motions of one rigid body (rigid_body_stiffness_hmatrix)
  // K = T' M X of the motions given, count x count, row-major: [force i][motion j].
  std::vector<double> stiffness;
  // M X: the nodal forces of the motions, 3 npt x count (column j motion j).
  std::vector<double> forces;
  std::vector<int> iterations;  // GMRES products for each motion
  int restarts = 0;
  double residual = 0.0;   // the largest final relative residual
  double mean_rank = 0.0;  // over the low-rank leaves of g (and h)
  index_t largest_rank = 0;
  double compression = 0.0;       // storage of g (and h) over their dense storage
  std::size_t storage_bytes = 0;  // g (and h) and the preconditioner
  std::size_t dense_bytes = 0;    // of which the near-field leaves (and dense fallbacks)
  double estimated_bytes = 0.0;   // the estimate before the build
  // The seconds estimated before the build: clustering as measured, compression from the
  // cost of this mesh's entries timed on the estimate's samples, iterations from the
  // estimated storage, a product's cost per byte timed on all the threads at once,
  // kAssumedProducts per motion, each with the preconditioner's solve, and the rigid-body
  // rule's diagonal blocks.
  RouteTimes estimated;
  double estimated_seconds = 0.0;  // their sum
  index_t low_rank_leaves = 0;
  index_t dense_leaves = 0;
  RouteTimes times;

  int largest_iterations() const;
};

namespace route_detail {

// GMRES products per motion the time estimate assumes, the residuals' products at the start
// and the end included (14 to 24 measured from 2,000 to 20,000 points; 16 to 21 at 5,000).
inline constexpr double kAssumedProducts = 20.0;

// An entry generator that counts the entries it gives in the progress's current phase.
class CountingGenerator final : public EntryGenerator {
 public:
  explicit CountingGenerator(const EntryGenerator& inner) : inner_(inner) {}
  index_t row_points() const override { return inner_.row_points(); }
  index_t column_points() const override { return inner_.column_points(); }
  void row_block(index_t i, std::span<const index_t> cols, double* out) const override;
  void column_block(index_t j, std::span<const index_t> rows, double* out) const override;
  void dense_block(std::span<const index_t> rows,
                   std::span<const index_t> cols,
                   double* out) const override;
  std::int64_t counted() const { return counted_; }

 private:
  void count(std::int64_t entries) const;

  const EntryGenerator& inner_;
  mutable std::atomic<std::int64_t> counted_{0};
};

// The same for a paired generator: each call counted once.
class CountingPairGenerator final : public PairedEntryGenerator {
 public:
  explicit CountingPairGenerator(const PairedEntryGenerator& inner) : inner_(inner) {}
  index_t row_points() const override { return inner_.row_points(); }
  index_t column_points() const override { return inner_.column_points(); }
  void row_block(index_t i, std::span<const index_t> cols, double* g, double* h) const override;
  void column_block(index_t j, std::span<const index_t> rows, double* g, double* h) const override;
  void dense_block(std::span<const index_t> rows,
                   std::span<const index_t> cols,
                   double* g,
                   double* h) const override;
  std::int64_t counted() const { return counted_; }

 private:
  void count(std::int64_t entries) const;

  const PairedEntryGenerator& inner_;
  mutable std::atomic<std::int64_t> counted_{0};
};

// The estimated seconds of the compression and the iterations (count motions; h products
// too where h_in_rigidez; single: the factors' precision; diagonal_seconds: the rigid-body
// rule's diagonal blocks) into result.estimated.
void estimate_seconds(const StorageEstimate& estimate,
                      index_t count,
                      bool h_in_rigidez,
                      bool single,
                      double diagonal_seconds,
                      RouteResult& result);

// The seconds of one thread for every boundary point's diagonal block of g and h, from
// `samples` points evenly spread (timed on this mesh).
template <class Traits>
double diagonal_seconds(const Problem& p, const ElementEntries<Traits>& entries, int samples) {
  const index_t n = std::min<index_t>(p.ncont, samples);
  if (n <= 0) return 0.0;
  double block[2][9];
  const double t0 = platform::wall_clock();
  for (index_t k = 0; k < n; ++k) {
    const index_t i = (2 * k + 1) * p.ncont / (2 * n);
    entries.block({&i, 1}, {&i, 1}, block[0], 3, block[1], 3);
  }
  return (platform::wall_clock() - t0) * static_cast<double>(p.ncont) / static_cast<double>(n);
}

// An operator that counts each right-hand side it is applied to in the current phase.
class CountingOperator final : public LinearOperator {
 public:
  explicit CountingOperator(const LinearOperator& inner) : inner_(inner) {}
  index_t rows() const override { return inner_.rows(); }
  index_t columns() const override { return inner_.columns(); }
  void apply(const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const override;
  std::int64_t counted() const { return counted_; }

 private:
  const LinearOperator& inner_;
  mutable std::atomic<std::int64_t> counted_{0};
};

// The storage limit in force: the option, else the memory available (0 when unknown).
std::size_t storage_limit(const RouteOptions& options);

// Refuses, before any leaf is built, a pair of H-matrices whose estimated storage exceeds the
// limit, with the storage message.
void check_estimate(double estimated_bytes, std::size_t limit, index_t npt);

// GMRES on g X = rhs for the motions (rhs.size() / g.rows() of them) with the block-diagonal
// preconditioner of g; throws std::runtime_error naming the motion when one does not reach the
// tolerance.
void solve_motions(const HMatrix& g,
                   const BlockDiagonalPreconditioner& preconditioner,
                   const std::vector<double>& rhs,
                   std::vector<double>& x,
                   const RouteOptions& options,
                   RouteResult& result);

// The figures of the H-matrices into the result.
void gather_stats(const HMatrix& g, const HMatrix* h, RouteResult& result);

// Refuses options out of range and opcao 2: its sources moved off the boundary leave g too
// ill-conditioned for GMRES with the block-diagonal preconditioner (on the embedded box,
// 1,000 products short of 1e-4).
void check_options(const RouteOptions& options, int opcao);

}  // namespace route_detail

// K = T' M X for `count` rigid motions T given (3 npt x count, column-major: e.g. the six
// motions of each of several bodies, zero off the body) for a problem set up by
// set_up_problem<Traits> (base: the rigid-body rule's base it returned), under opcao 1 or 3.
// Deterministic: the same K bit for bit for any thread count. Throws StorageError when the
// H-matrices would not fit, and std::runtime_error when GMRES does not converge,
// std::invalid_argument for opcao 2, options out of range or motions of the wrong size.
template <class Traits>
RouteResult motions_stiffness_hmatrix(const Problem& p,
                                      double base,
                                      std::span<const double> motions,
                                      index_t count,
                                      const RouteOptions& options = {}) {
  route_detail::check_options(options, p.opcao);
  if (count < 1 ||
      motions.size() != static_cast<std::size_t>(count) * static_cast<std::size_t>(p.ngl)) {
    throw std::invalid_argument("the rigid motions are not 3 npt x count values");
  }
  const progress::CallScope records;
  RouteResult result;
  const index_t n = p.ngl;
  double t0 = platform::wall_clock();

  // Clustering: one tree for rows and columns (the block-diagonal preconditioner needs it),
  // each item boxed with its unknown's elements and its source point.
  progress::phase("clustering", 3);
  const PointElements around(p);
  std::vector<Box> extents = support_boxes(p, around);
  std::vector<Point> centres(static_cast<std::size_t>(p.npt));
  for (index_t q = 0; q < p.npt; ++q) {
    double s[3];
    source_point(p, q + 1, s);
    extents[static_cast<std::size_t>(q)].add(Point{s[0], s[1], s[2]});
    centres[static_cast<std::size_t>(q)] = {p.coord(q + 1, 1), p.coord(q + 1, 2),
                                            p.coord(q + 1, 3)};
  }
  const ClusterTree tree(centres, extents, options.leaf_size);
  progress::advance(1);
  // Half-space kernels are singular at the source's image in x3 = 0 as well.
  const BlockTree blocks(tree, tree,
                         Admissibility{options.eta, Traits::mesh_lies != HalfSpaceMesh::anywhere});
  progress::advance(1);
  const HammerRule rule = hammer7();
  const ElementEntries<Traits> entries(p, rule, around,
                                       options.far_rule ? far_rule_for(options.eps) : FarRule{});
  // g alone, or g and h together: each element pair integrated once for both.
  const ElementEntryGenerator<Traits> g_entries(entries, Influence::g);
  const ElementPairGenerator<Traits> pair(entries);
  BuildOptions build;
  build.aca.eps = options.eps;
  const StorageEstimate estimate = Traits::h_in_rigidez
                                       ? estimate_storage(blocks, pair, build)
                                       : estimate_storage(blocks, g_entries, build);
  result.estimated_bytes = estimate.total_bytes();
  const std::size_t limit = route_detail::storage_limit(options);
  route_detail::check_estimate(result.estimated_bytes, limit, p.npt);
  route_detail::estimate_seconds(
      estimate, count, Traits::h_in_rigidez, single_precision_factors(build),
      Traits::h_in_rigidez ? route_detail::diagonal_seconds(p, entries, 32) : 0.0, result);
  progress::advance(1);
  double t1 = platform::wall_clock();
  result.times.clustering = t1 - t0;
  result.estimated.clustering = result.times.clustering;
  result.estimated_seconds =
      result.estimated.clustering + result.estimated.compression + result.estimated.iterations;
  if (options.on_estimate != nullptr) {
    options.on_estimate(options.estimate_context, result.estimated_bytes, result.estimated_seconds);
  }

  // Compression, counted in the entries integrated against the estimate's.
  const double entries_planned = estimate.entries;
  progress::phase("compression", static_cast<std::int64_t>(entries_planned));
  build.storage_limit = limit;
  std::optional<HMatrix> g_built, h;
  std::int64_t counted = 0;
  if constexpr (Traits::h_in_rigidez) {
    const route_detail::CountingPairGenerator pair_counted(pair);
    auto both = HMatrix::build_pair(blocks, pair_counted, build);
    g_built.emplace(std::move(both.first));
    h.emplace(std::move(both.second));
    counted = pair_counted.counted();
  } else {
    const route_detail::CountingGenerator g_counted(g_entries);
    g_built.emplace(blocks, g_counted, build);
    counted = g_counted.counted();
  }
  const HMatrix& g = *g_built;
  // Where the estimate counted more entries than the build took, the phase ends at its total.
  progress::advance(
      std::max<std::int64_t>(static_cast<std::int64_t>(entries_planned) - counted, 0));
  t0 = platform::wall_clock();
  result.times.compression = t0 - t1;

  progress::phase("preconditioner", 1);
  const BlockDiagonalPreconditioner preconditioner(g);
  progress::advance(1);
  t1 = platform::wall_clock();
  result.times.preconditioner = t1 - t0;

  // The right-hand sides: the motions T, or h T with h's diagonal blocks by the rigid-body
  // rule, from h T_b formed with the blocks as integrated and those blocks corrected after.
  std::vector<double> rhs(motions.begin(), motions.end());
  if constexpr (Traits::h_in_rigidez) {
    h->apply(motions.data(), n, rhs.data(), n, count);
    {
      std::vector<double> t(static_cast<std::size_t>(3 * n));
      boundary_translations(p, t.data(), n);
      std::vector<double> products(static_cast<std::size_t>(3 * n));
      h->apply(t.data(), n, products.data(), n, 3);
      std::vector<double> assembled(static_cast<std::size_t>(9 * p.ncont));
      for (index_t i = 0; i < p.ncont; ++i) {
        entries.block({&i, 1}, {&i, 1}, nullptr, 3, assembled.data() + 9 * i, 3);
      }
      std::vector<double> diagonal(assembled.size());
      rigid_diagonal(p, base, products.data(), n, assembled.data(), diagonal.data());
      // rhs += (diagonal - assembled) T on each boundary point's three rows.
      for (index_t i = 1; i <= p.ncont; ++i) {
        for (index_t j = 0; j < count; ++j) {
          for (int c = 1; c <= 3; ++c) {
            double sum = 0.0;
            for (int d = 1; d <= 3; ++d) {
              const auto at = static_cast<std::size_t>(9 * (i - 1) + (c - 1) + 3 * (d - 1));
              sum += (diagonal[at] - assembled[at]) *
                     motions[static_cast<std::size_t>(dof(i, d) - 1 + n * j)];
            }
            rhs[static_cast<std::size_t>(dof(i, c) - 1 + n * j)] += sum;
          }
        }
      }
    }
  }
  std::vector<double> x(rhs.size(), 0.0);
  route_detail::solve_motions(g, preconditioner, rhs, x, options, result);
  const SparseMtrans m(p, around);
  result.forces.resize(rhs.size());
  m.multiply(count, x.data(), n, result.forces.data(), n);
  result.stiffness = motion_stiffness(p, m, motions.data(), n, count, x.data(), n);
  t0 = platform::wall_clock();
  result.times.iterations = t0 - t1;
  route_detail::gather_stats(g, h ? &*h : nullptr, result);
  result.storage_bytes += preconditioner.bytes();
  progress::finish("done");
  return result;
}

// K6 about `about`: the six motions of one rigid body, as motions_stiffness_hmatrix.
template <class Traits>
RouteResult rigid_body_stiffness_hmatrix(const Problem& p,
                                         double base,
                                         const double about[3],
                                         const RouteOptions& options = {}) {
  std::vector<double> motions(static_cast<std::size_t>(6 * p.ngl));
  rigid_motions(p, about, motions.data(), p.ngl);
  RouteResult result = motions_stiffness_hmatrix<Traits>(p, base, motions, 6, options);
  for (std::size_t i = 0; i < 6; ++i) {
    for (std::size_t j = 0; j < 6; ++j) result.k[i][j] = result.stiffness[i * 6 + j];
  }
  return result;
}

}  // namespace bem::hmatrix
