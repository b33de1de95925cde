#include "hmatrix.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>

#include "../parallel.h"

namespace bem::hmatrix {

namespace {

std::size_t at(index_t ld, index_t i, index_t j) {
  return static_cast<std::size_t>(i + ld * j);
}

std::string megabytes(double bytes) {
  return std::to_string(static_cast<long long>(bytes / 1048576.0 + 0.5)) + " MiB";
}

// Row clusters that are leaves, in tree order.
std::vector<int> leaf_clusters(const ClusterTree& tree) {
  std::vector<int> out;
  for (std::size_t k = 0; k < tree.clusters().size(); ++k) {
    if (tree.clusters()[k].leaf()) {
      out.push_back(static_cast<int>(k));
    }
  }
  return out;
}

// Whether every stored number of the leaf is finite.
bool finite(const HLeaf& leaf) {
  auto all_finite = [](const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
  };
  return all_finite(leaf.entries) && all_finite(leaf.low_rank.u) && all_finite(leaf.low_rank.v) &&
         std::all_of(leaf.entries_single.begin(), leaf.entries_single.end(),
                     [](float x) { return std::isfinite(x); }) &&
         std::all_of(leaf.u_single.begin(), leaf.u_single.end(),
                     [](float x) { return std::isfinite(x); }) &&
         std::all_of(leaf.v_single.begin(), leaf.v_single.end(),
                     [](float x) { return std::isfinite(x); });
}

std::vector<float> to_single(std::vector<double>& v) {
  std::vector<float> out(v.size());
  std::transform(v.begin(), v.end(), out.begin(), [](double x) { return static_cast<float>(x); });
  v.clear();
  v.shrink_to_fit();
  return out;
}

// y[0, n) += a[0, n) * f for the stored factor column a, double or single.
template <class T>
void add_scaled(index_t n, const T* a, double f, double* y) {
  for (index_t i = 0; i < n; ++i) {
    y[i] += static_cast<double>(a[i]) * f;
  }
}

template <class T>
double dot(index_t n, const T* a, const double* x) {
  double s = 0.0;
  for (index_t i = 0; i < n; ++i) {
    s += static_cast<double>(a[i]) * x[i];
  }
  return s;
}

}  // namespace

bool single_dense(const BuildOptions& options, const BlockLeaf& leaf) {
  return leaf.row_cluster != leaf.column_cluster && single_precision_factors(options);
}

bool single_precision_factors(const BuildOptions& options) {
  switch (options.factors) {
    case FactorPrecision::single_precision:
      return true;
    case FactorPrecision::double_precision:
      return false;
    case FactorPrecision::automatic:
      break;
  }
  return options.aca.eps >= kSingleFactorTolerance;
}

double StorageStats::compression() const {
  return full_bytes == 0.0 ? 0.0 : static_cast<double>(total_bytes()) / full_bytes;
}

double StorageStats::mean_rank() const {
  const index_t n = low_rank_leaves - dense_fallbacks;
  return n <= 0 ? 0.0 : static_cast<double>(rank_sum) / static_cast<double>(n);
}

template <class LeafFn>
void HMatrix::build_leaves(HMatrix* const* out,
                           int count,
                           const BuildOptions& options,
                           LeafFn&& compute) {
  const BlockTree& tree = *out[0]->tree_;
  const ClusterTree& rt = tree.rows();
  const ClusterTree& ct = tree.columns();
  const auto& blocks = tree.leaves();
  // The near field's storage is known before any entry: refuse it at once when too large.
  double dense_needed = 0.0;
  for (const BlockLeaf& b : blocks) {
    if (!b.low_rank) {
      dense_needed +=
          9.0 * static_cast<double>(rt.clusters()[static_cast<std::size_t>(b.row_cluster)].size()) *
          static_cast<double>(ct.clusters()[static_cast<std::size_t>(b.column_cluster)].size()) *
          (single_dense(options, b) ? sizeof(float) : sizeof(double)) * count;
    }
  }
  const std::size_t limit = options.storage_limit;
  if (limit != 0 && dense_needed > static_cast<double>(limit)) {
    throw StorageError("H-matrix: the near field alone takes " + megabytes(dense_needed) +
                       ", more than the " + megabytes(static_cast<double>(limit)) + " allowed");
  }
  for (int m = 0; m < count; ++m) {
    out[m]->stats_.full_bytes = 9.0 * static_cast<double>(rt.size()) *
                                static_cast<double>(ct.size()) *
                                static_cast<double>(sizeof(double));
    out[m]->leaves_.resize(blocks.size());
  }
  std::vector<double> evaluated(blocks.size(), 0.0);
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> over{false};
  parallel_for(
      static_cast<std::int64_t>(blocks.size()),
      [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end && !over.load(); ++k) {
          const auto b = static_cast<std::size_t>(k);
          HLeaf* leaves[2] = {nullptr, nullptr};
          for (int m = 0; m < count; ++m) {
            leaves[m] = &out[m]->leaves_[b];
            leaves[m]->where = blocks[b];
          }
          const auto rows =
              rt.items(rt.clusters()[static_cast<std::size_t>(blocks[b].row_cluster)]);
          const auto cols =
              ct.items(ct.clusters()[static_cast<std::size_t>(blocks[b].column_cluster)]);
          std::size_t bytes = 0;
          try {
            evaluated[b] = compute(b, rows, cols, leaves);
            for (int m = 0; m < count; ++m) bytes += leaves[m]->bytes();
          } catch (const std::bad_alloc&) {
            over = true;
            throw StorageError("H-matrix: storage could not be obtained after " +
                               megabytes(static_cast<double>(taken.load())) + " of leaves");
          }
          for (int m = 0; m < count; ++m) {
            if (!finite(*leaves[m])) {
              throw std::runtime_error("H-matrix: the block of the " + std::to_string(rows.size()) +
                                       " row points from point " + std::to_string(rows[0] + 1) +
                                       " against the " + std::to_string(cols.size()) +
                                       " column points from point " + std::to_string(cols[0] + 1) +
                                       " (counted from 1) has entries that are not finite numbers");
            }
          }
          const std::size_t now = taken.fetch_add(bytes) + bytes;
          if (limit != 0 && now > limit) {
            over = true;
          }
        }
      },
      16);
  if (over.load()) {
    throw StorageError("H-matrix: the leaves take more than the " +
                       megabytes(static_cast<double>(limit)) + " allowed (" +
                       megabytes(static_cast<double>(taken.load())) + " when the build stopped)");
  }
  double total = 0.0;
  for (double e : evaluated) {
    total += e;
  }
  for (int m = 0; m < count; ++m) out[m]->index_leaves(total);
}

namespace {

// A converged or fallen-back approximation into its leaf, in the precision asked.
void store(AcaResult&& r, bool single, HLeaf& leaf) {
  leaf.dense = r.dense;
  leaf.entries = std::move(r.dense_entries);
  leaf.low_rank = std::move(r.low_rank);
  if (single && leaf.dense) leaf.entries_single = to_single(leaf.entries);
  if (single) {
    leaf.u_single = to_single(leaf.low_rank.u);
    leaf.v_single = to_single(leaf.low_rank.v);
  } else {
    leaf.low_rank.u.shrink_to_fit();
    leaf.low_rank.v.shrink_to_fit();
  }
}

// Refuses a generator whose points are not the cluster trees'.
void check_points(const BlockTree& tree, index_t rows, index_t columns) {
  const ClusterTree& rt = tree.rows();
  const ClusterTree& ct = tree.columns();
  if (rows != rt.size() || columns != ct.size()) {
    throw std::invalid_argument("H-matrix: the generator has " + std::to_string(rows) + " x " +
                                std::to_string(columns) + " points, the cluster trees " +
                                std::to_string(rt.size()) + " x " + std::to_string(ct.size()));
  }
}

}  // namespace

HMatrix::HMatrix(const BlockTree& tree,
                 const EntryGenerator& generator,
                 const BuildOptions& options)
    : tree_(&tree) {
  check_points(tree, generator.row_points(), generator.column_points());
  const bool single = single_precision_factors(options);
  HMatrix* self = this;
  build_leaves(&self, 1, options,
               [&](std::size_t, std::span<const index_t> rows, std::span<const index_t> cols,
                   HLeaf* const* leaf) {
                 if (!leaf[0]->where.low_rank) {
                   leaf[0]->dense = true;
                   leaf[0]->entries.assign(9 * rows.size() * cols.size(), 0.0);
                   generator.dense_block(rows, cols, leaf[0]->entries.data());
                   const auto entries = static_cast<double>(leaf[0]->entries.size());
                   if (single_dense(options, leaf[0]->where)) {
                     leaf[0]->entries_single = to_single(leaf[0]->entries);
                   }
                   return entries;
                 }
                 AcaResult r = aca(generator, rows, cols, options.aca);
                 const double e = r.entries_evaluated;
                 store(std::move(r), single, *leaf[0]);
                 return e;
               });
}

std::pair<HMatrix, HMatrix> HMatrix::build_pair(const BlockTree& tree,
                                                const PairedEntryGenerator& generator,
                                                const BuildOptions& options) {
  check_points(tree, generator.row_points(), generator.column_points());
  std::pair<HMatrix, HMatrix> built{HMatrix(tree), HMatrix(tree)};
  HMatrix* out[2] = {&built.first, &built.second};
  const bool single = single_precision_factors(options);
  build_leaves(out, 2, options,
               [&](std::size_t, std::span<const index_t> rows, std::span<const index_t> cols,
                   HLeaf* const* leaf) {
                 if (!leaf[0]->where.low_rank) {
                   for (int m = 0; m < 2; ++m) {
                     leaf[m]->dense = true;
                     leaf[m]->entries.assign(9 * rows.size() * cols.size(), 0.0);
                   }
                   generator.dense_block(rows, cols, leaf[0]->entries.data(),
                                         leaf[1]->entries.data());
                   const auto entries = static_cast<double>(leaf[0]->entries.size());
                   if (single_dense(options, leaf[0]->where)) {
                     for (int m = 0; m < 2; ++m) {
                       leaf[m]->entries_single = to_single(leaf[m]->entries);
                     }
                   }
                   return entries;
                 }
                 std::array<AcaResult, 2> r = aca_pair(generator, rows, cols, options.aca);
                 const double e = r[0].entries_evaluated;
                 for (int m = 0; m < 2; ++m) store(std::move(r[m]), single, *leaf[m]);
                 return e;
               });
  return built;
}

void HMatrix::index_leaves(double entries_evaluated) {
  const ClusterTree& rt = tree_->rows();
  stats_.entries_evaluated = entries_evaluated;
  for (const HLeaf& leaf : leaves_) {
    if (leaf.dense) {
      stats_.dense_bytes += leaf.bytes();
      if (leaf.where.low_rank) {
        ++stats_.dense_fallbacks;
        ++stats_.low_rank_leaves;
      } else {
        ++stats_.dense_leaves;
      }
    } else {
      stats_.low_rank_bytes += leaf.bytes();
      ++stats_.low_rank_leaves;
      stats_.rank_sum += leaf.low_rank.rank;
      stats_.largest_rank = std::max(stats_.largest_rank, leaf.low_rank.rank);
    }
  }
  // Which leaves write to each row leaf cluster, in leaf order.
  row_leaf_clusters_ = leaf_clusters(rt);
  contributions_.resize(row_leaf_clusters_.size());
  for (std::size_t b = 0; b < leaves_.size(); ++b) {
    // The leaf clusters below the leaf's row cluster: a run in depth-first (position) order.
    const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaves_[b].where.row_cluster)];
    auto first =
        std::lower_bound(row_leaf_clusters_.begin(), row_leaf_clusters_.end(), r.begin,
                         [&](int cluster, index_t begin) {
                           return rt.clusters()[static_cast<std::size_t>(cluster)].begin < begin;
                         });
    for (; first != row_leaf_clusters_.end(); ++first) {
      const Cluster& l = rt.clusters()[static_cast<std::size_t>(*first)];
      if (l.begin >= r.end) {
        break;
      }
      contributions_[static_cast<std::size_t>(first - row_leaf_clusters_.begin())].push_back(b);
    }
  }
}

void HMatrix::apply(const double* x, index_t ldx, double* y, index_t ldy, index_t nrhs) const {
  const ClusterTree& rt = tree_->rows();
  const ClusterTree& ct = tree_->columns();
  const index_t m = rows();
  const index_t n = columns();
  // X in the column tree's order.
  std::vector<double> xp(static_cast<std::size_t>(n * nrhs));
  const auto& cperm = ct.permutation();
  for (index_t c = 0; c < nrhs; ++c) {
    for (index_t k = 0; k < ct.size(); ++k) {
      for (int d = 0; d < 3; ++d) {
        xp[at(n, 3 * k + d, c)] = x[at(ldx, 3 * cperm[static_cast<std::size_t>(k)] + d, c)];
      }
    }
  }
  // t = V^T X for each low-rank leaf.
  std::vector<std::vector<double>> t(leaves_.size());
  parallel_for(
      static_cast<std::int64_t>(leaves_.size()),
      [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t b = begin; b < end; ++b) {
          const HLeaf& leaf = leaves_[static_cast<std::size_t>(b)];
          if (leaf.dense || leaf.low_rank.rank == 0) {
            continue;
          }
          const LowRank& lr = leaf.low_rank;
          const Cluster& cc = ct.clusters()[static_cast<std::size_t>(leaf.where.column_cluster)];
          const index_t c0 = 3 * cc.begin;
          auto& tb = t[static_cast<std::size_t>(b)];
          tb.assign(static_cast<std::size_t>(lr.rank * nrhs), 0.0);
          for (index_t c = 0; c < nrhs; ++c) {
            const double* xc = &xp[at(n, c0, c)];
            for (index_t k = 0; k < lr.rank; ++k) {
              const std::size_t o = at(lr.columns, 0, k);
              const double s = leaf.v_single.empty() ? dot(lr.columns, &lr.v[o], xc)
                                                     : dot(lr.columns, &leaf.v_single[o], xc);
              tb[at(lr.rank, k, c)] = s;
            }
          }
        }
      },
      8);
  // Y in the row tree's order, each row leaf cluster summed over its leaves in order.
  std::vector<double> yp(static_cast<std::size_t>(m * nrhs), 0.0);
  parallel_for(
      static_cast<std::int64_t>(row_leaf_clusters_.size()),
      [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t k = begin; k < end; ++k) {
          const Cluster& l = rt.clusters()[static_cast<std::size_t>(
              row_leaf_clusters_[static_cast<std::size_t>(k)])];
          const index_t r0 = 3 * l.begin;
          const index_t nr = 3 * l.size();
          for (std::size_t b : contributions_[static_cast<std::size_t>(k)]) {
            const HLeaf& leaf = leaves_[b];
            const Cluster& rc = rt.clusters()[static_cast<std::size_t>(leaf.where.row_cluster)];
            const Cluster& cc = ct.clusters()[static_cast<std::size_t>(leaf.where.column_cluster)];
            const index_t offset = r0 - 3 * rc.begin;  // first row of l within the leaf
            const index_t lm = 3 * rc.size();
            // Each stored column read once for all the right-hand sides; every entry of Y
            // still takes the columns in increasing order.
            if (leaf.dense) {
              const index_t ln = 3 * cc.size();
              const index_t c0 = 3 * cc.begin;
              for (index_t j = 0; j < ln; ++j) {
                const std::size_t o = at(lm, offset, j);
                for (index_t c = 0; c < nrhs; ++c) {
                  const double f = xp[at(n, c0 + j, c)];
                  double* yc = &yp[at(m, r0, c)];
                  if (leaf.entries_single.empty()) {
                    add_scaled(nr, &leaf.entries[o], f, yc);
                  } else {
                    add_scaled(nr, &leaf.entries_single[o], f, yc);
                  }
                }
              }
            } else if (leaf.low_rank.rank > 0) {
              const LowRank& lr = leaf.low_rank;
              const auto& tb = t[b];
              for (index_t q = 0; q < lr.rank; ++q) {
                const std::size_t o = at(lm, offset, q);
                for (index_t c = 0; c < nrhs; ++c) {
                  const double f = tb[at(lr.rank, q, c)];
                  double* yc = &yp[at(m, r0, c)];
                  if (leaf.u_single.empty()) {
                    add_scaled(nr, &lr.u[o], f, yc);
                  } else {
                    add_scaled(nr, &leaf.u_single[o], f, yc);
                  }
                }
              }
            }
          }
        }
      },
      8);
  const auto& rperm = rt.permutation();
  for (index_t c = 0; c < nrhs; ++c) {
    for (index_t k = 0; k < rt.size(); ++k) {
      for (int d = 0; d < 3; ++d) {
        y[at(ldy, 3 * rperm[static_cast<std::size_t>(k)] + d, c)] = yp[at(m, 3 * k + d, c)];
      }
    }
  }
}

}  // namespace bem::hmatrix
