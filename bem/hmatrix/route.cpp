#include "route.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../parallel.h"

namespace bem::hmatrix {

int RouteResult::largest_iterations() const {
  return iterations.empty() ? 0 : *std::max_element(iterations.begin(), iterations.end());
}

namespace route_detail {

void CountingGenerator::row_block(index_t i, std::span<const index_t> cols, double* out) const {
  inner_.row_block(i, cols, out);
  count(static_cast<std::int64_t>(9 * cols.size()));
}

void CountingGenerator::column_block(index_t j, std::span<const index_t> rows, double* out) const {
  inner_.column_block(j, rows, out);
  count(static_cast<std::int64_t>(9 * rows.size()));
}

void CountingGenerator::dense_block(std::span<const index_t> rows,
                                    std::span<const index_t> cols,
                                    double* out) const {
  inner_.dense_block(rows, cols, out);
  count(static_cast<std::int64_t>(9 * rows.size() * cols.size()));
}

void CountingGenerator::count(std::int64_t entries) const {
  counted_ += entries;
  progress::advance(entries);
}

void CountingPairGenerator::row_block(index_t i,
                                      std::span<const index_t> cols,
                                      double* g,
                                      double* h) const {
  inner_.row_block(i, cols, g, h);
  count(static_cast<std::int64_t>(9 * cols.size()));
}

void CountingPairGenerator::column_block(index_t j,
                                         std::span<const index_t> rows,
                                         double* g,
                                         double* h) const {
  inner_.column_block(j, rows, g, h);
  count(static_cast<std::int64_t>(9 * rows.size()));
}

void CountingPairGenerator::dense_block(std::span<const index_t> rows,
                                        std::span<const index_t> cols,
                                        double* g,
                                        double* h) const {
  inner_.dense_block(rows, cols, g, h);
  count(static_cast<std::int64_t>(9 * rows.size() * cols.size()));
}

void CountingPairGenerator::count(std::int64_t entries) const {
  counted_ += entries;
  progress::advance(entries);
}

void estimate_seconds(const StorageEstimate& estimate,
                      index_t count,
                      bool h_in_rigidez,
                      bool single,
                      double diagonal_seconds,
                      RouteResult& result) {
  const int threads = thread_count();
  result.estimated.compression = estimate.build_seconds(threads);
  // g's share of the storage: all of it, or about half with h.
  const double share = h_in_rigidez ? 0.5 : 1.0;
  // The costs are of the product on all the threads, timed with them streaming together:
  // one thread's cost over the thread count promised twice the rate that a second thread
  // gives, and the iterations came out at about half the time taken.
  const ProductCost cost = product_cost(single);
  const double per_product =
      share * ((estimate.dense_bytes - estimate.single_dense_bytes) * cost.dense_per_byte +
               estimate.single_dense_bytes * cost.single_dense_per_byte +
               estimate.low_rank_bytes *
                   (single ? cost.single_factor_per_byte : cost.double_factor_per_byte));
  // Each GMRES product comes with the preconditioner's solve, whose LU factors are as large
  // as g's diagonal leaves and are read as a dense leaf is.
  const double per_solve = estimate.diagonal_bytes * cost.dense_per_byte;
  const double products = kAssumedProducts * static_cast<double>(count);
  // h T and h's products with the translations.
  const double h_products = h_in_rigidez ? static_cast<double>(count + 3) : 0.0;
  result.estimated.iterations =
      products * (per_product + per_solve) + h_products * per_product + diagonal_seconds;
}

void CountingOperator::apply(
    const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const {
  inner_.apply(x, ldx, y, ldy, nrhs);
  counted_ += nrhs;
  progress::advance(nrhs);
}

std::size_t storage_limit(const RouteOptions& options) {
  if (options.storage_limit > 0) return options.storage_limit;
  const unsigned long long available = platform::available_memory_bytes();
  return static_cast<std::size_t>(
      std::min<unsigned long long>(available, static_cast<unsigned long long>(SIZE_MAX)));
}

void check_estimate(double estimated_bytes, std::size_t limit, index_t npt) {
  if (limit == 0 || estimated_bytes <= static_cast<double>(limit)) return;
  // In MiB below a GiB, so that two close figures are not printed alike.
  const bool large = estimated_bytes >= 1024.0 * 1024.0 * 1024.0;
  const double unit = large ? 1024.0 * 1024.0 * 1024.0 : 1024.0 * 1024.0;
  const char* name = large ? "GiB" : "MiB";
  char text[320];
  std::snprintf(text, sizeof text,
                "The required storage cannot be allocated: the H-matrices of %lld points need "
                "an estimated %.2f %s, but only %.2f %s are available.",
                static_cast<long long>(npt), estimated_bytes / unit, name,
                static_cast<double>(limit) / unit, name);
  throw StorageError(text);
}

void solve_motions(const HMatrix& g,
                   const BlockDiagonalPreconditioner& preconditioner,
                   const std::vector<double>& rhs,
                   std::vector<double>& x,
                   const RouteOptions& options,
                   RouteResult& result) {
  const index_t n = g.rows();
  const auto count = static_cast<index_t>(rhs.size() / static_cast<std::size_t>(n));
  // Each motion's products, against at most max_iterations each: the true share is not known
  // before GMRES stops, and the products not needed count as done when it does.
  const std::int64_t planned = static_cast<std::int64_t>(count) * options.max_iterations;
  progress::phase("iterations", planned);
  const CountingOperator counted(g);
  GmresOptions o;
  o.tolerance = options.gmres_share * options.eps;
  o.max_iterations = options.max_iterations;
  const GmresResult r = gmres(counted, &preconditioner, rhs.data(), n, x.data(), n, count, o);
  progress::advance(std::max<std::int64_t>(planned - counted.counted(), 0));
  result.iterations = r.iterations;
  result.restarts = r.restarts;
  result.residual = 0.0;
  for (double v : r.residuals) result.residual = std::max(result.residual, v);
  if (!r.converged) {
    static const char* const motion[6] = {"ux", "uy", "uz", "rx", "ry", "rz"};
    for (std::size_t j = 0; j < r.residuals.size(); ++j) {
      if (!(r.residuals[j] <= o.tolerance)) {
        // Six motions per body: "ux", or "ux of body 2" when there are several.
        char name[48];
        if (count == 6) {
          std::snprintf(name, sizeof name, "%s", motion[j]);
        } else {
          std::snprintf(name, sizeof name, "%s of body %zu", motion[j % 6], j / 6 + 1);
        }
        char text[320];
        std::snprintf(text, sizeof text,
                      "The H-matrix route did not converge: GMRES for motion %s stopped after "
                      "%d products at a relative residual of %.2e, above the %.2e asked "
                      "(tolerance %.1e).",
                      name, r.iterations[j], r.residuals[j], o.tolerance, options.eps);
        throw std::runtime_error(text);
      }
    }
    throw std::runtime_error("The H-matrix route did not converge.");
  }
}

void gather_stats(const HMatrix& g, const HMatrix* h, RouteResult& result) {
  const StorageStats* all[2] = {&g.stats(), h != nullptr ? &h->stats() : nullptr};
  index_t rank_sum = 0, low_rank = 0, dense = 0, fallbacks = 0;
  double full = 0.0;
  std::size_t bytes = 0, dense_bytes = 0;
  for (const StorageStats* s : all) {
    if (s == nullptr) continue;
    dense_bytes += s->dense_bytes;
    rank_sum += s->rank_sum;
    low_rank += s->low_rank_leaves;
    dense += s->dense_leaves;
    fallbacks += s->dense_fallbacks;
    result.largest_rank = std::max(result.largest_rank, s->largest_rank);
    full += s->full_bytes;
    bytes += s->total_bytes();
  }
  result.low_rank_leaves = low_rank;
  result.dense_leaves = dense;
  // Over the leaves kept low-rank (as StorageStats::mean_rank).
  const index_t ranked = low_rank - fallbacks;
  result.mean_rank = ranked > 0 ? static_cast<double>(rank_sum) / static_cast<double>(ranked) : 0.0;
  result.compression = full > 0.0 ? static_cast<double>(bytes) / full : 0.0;
  result.storage_bytes = bytes;
  result.dense_bytes = dense_bytes;
}

void check_options(const RouteOptions& options, int opcao) {
  if (opcao == 2) {
    throw std::invalid_argument(
        "The H-matrix route takes opcao 1 or 3, not 2 (sources moved off the boundary leave "
        "its iterative solve unreliable): use opcao 3 or the dense route.");
  }
  if (!(options.eps > 0.0 && options.eps < 1.0)) {
    throw std::invalid_argument("The H-matrix route's tolerance must lie between 0 and 1.");
  }
  if (!(options.eta > 0.0) || options.leaf_size < 1 || options.max_iterations < 1 ||
      !(options.gmres_share > 0.0)) {
    throw std::invalid_argument("The H-matrix route's options are out of range.");
  }
}

}  // namespace route_detail
}  // namespace bem::hmatrix
