#include "storage_estimate.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "../parallel.h"
#include "../platform/platform.h"

namespace bem::hmatrix {

namespace {

// A leaf's storage as the build keeps it: dense entries, or factors (both halved in single).
double stored_bytes(const AcaResult& a, bool single) {
  const double bytes = static_cast<double>(a.dense_entries.size() * sizeof(double)) +
                       static_cast<double>(a.low_rank.bytes());
  return single ? 0.5 * bytes : bytes;
}

}  // namespace

double StorageEstimate::build_seconds(int threads) const {
  const double near = dense_entries * seconds_per_near_entry;
  const double far = (entries - dense_entries) * seconds_per_far_entry;
  return (near + far) / static_cast<double>(std::max(threads, 1));
}

namespace {

// Wall seconds for a pass over 32 MiB of stored numbers T with six right-hand sides on the
// threads of parallel_for at once, in the product's loop order and its share of the blocks among
// the threads: each stored column read once for all of them, by axpy (y += a x: dense leaves,
// the factors u) or by dot product (v' x: the factors v, a sum in a fixed order that the
// compiler cannot spread over vector lanes). The threads stream at the same time, as in the
// product, so what they share (memory bandwidth, a core's other hardware thread, another
// program's load) is in the time.
template <class T>
double pass_seconds_per_number(bool dot) {
  constexpr std::size_t side = 96;  // a leaf of 32 points
  constexpr std::size_t blocks = (32u << 20) / (side * side * sizeof(T));
  constexpr std::size_t rhs = 6;
  std::vector<T> a(blocks * side * side, static_cast<T>(1e-3));
  std::vector<double> x(side * rhs, 1.0);
  const auto pass = [&](std::int64_t begin, std::int64_t end) {
    std::vector<double> y(side * rhs, 0.0);
    for (auto b = static_cast<std::size_t>(begin); b < static_cast<std::size_t>(end); ++b) {
      const T* ab = a.data() + b * side * side;
      for (std::size_t j = 0; j < side; ++j) {
        const T* aj = ab + side * j;
        for (std::size_t c = 0; c < rhs; ++c) {
          if (dot) {
            double s = 0.0;
            for (std::size_t i = 0; i < side; ++i) {
              s += static_cast<double>(aj[i]) * x[i + side * c];
            }
            y[j % side + side * c] += s;
          } else {
            const double f = x[j + side * c];
            for (std::size_t i = 0; i < side; ++i)
              y[i + side * c] += static_cast<double>(aj[i]) * f;
          }
        }
      }
    }
    // The sums are kept alive so that the loop is not dropped.
    volatile double sink = y[0];
    (void)sink;
  };
  const double t0 = platform::wall_clock();
  parallel_for(static_cast<std::int64_t>(blocks), pass, 8);
  const double seconds = platform::wall_clock() - t0;
  return seconds / (static_cast<double>(a.size()) * rhs);
}

}  // namespace

ProductCost product_cost(bool single_precision) {
  ProductCost c;
  const double dense = pass_seconds_per_number<double>(false);
  c.dense_per_byte = dense / sizeof(double);
  if (single_precision) {
    const double single_dense = pass_seconds_per_number<float>(false);
    c.single_dense_per_byte = single_dense / sizeof(float);
    c.single_factor_per_byte =
        0.5 * (single_dense + pass_seconds_per_number<float>(true)) / sizeof(float);
  } else {
    c.double_factor_per_byte =
        0.5 * (dense + pass_seconds_per_number<double>(true)) / sizeof(double);
  }
  return c;
}

namespace {

// What one sample gives: its storage and the entries it asked for.
struct SampleCost {
  double bytes = 0.0;
  double entries = 0.0;
};

// compress(rows, cols) compresses an admissible leaf as the build will; near(rows, cols)
// computes a near-field leaf; matrices is 1 or 2 (both near-field leaves stored).
template <class Compress, class Near>
StorageEstimate estimate_with(const BlockTree& tree,
                              const BuildOptions& options,
                              int matrices,
                              int samples_per_level,
                              int near_samples,
                              Compress&& compress,
                              Near&& near) {
  const ClusterTree& rt = tree.rows();
  const ClusterTree& ct = tree.columns();
  const auto& leaves = tree.leaves();
  StorageEstimate estimate;
  std::map<int, std::vector<std::size_t>> admissible_by_level;
  std::vector<std::size_t> near_leaves;
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaves[k].row_cluster)];
    const Cluster& c = ct.clusters()[static_cast<std::size_t>(leaves[k].column_cluster)];
    if (leaves[k].low_rank) {
      admissible_by_level[r.level].push_back(k);
    } else {
      const double entries = 9.0 * static_cast<double>(r.size()) * static_cast<double>(c.size());
      const bool single = single_dense(options, leaves[k]);
      const double bytes =
          entries * static_cast<double>(single ? sizeof(float) : sizeof(double)) * matrices;
      estimate.dense_bytes += bytes;
      if (single) estimate.single_dense_bytes += bytes;
      if (leaves[k].row_cluster == leaves[k].column_cluster) {
        estimate.diagonal_bytes += entries * static_cast<double>(sizeof(double));
      }
      estimate.entries += entries;
      estimate.dense_entries += entries;
      near_leaves.push_back(k);
    }
  }
  // The samples of every level, compressed in parallel.
  std::vector<std::size_t> samples;
  for (const auto& [level, list] : admissible_by_level) {
    const auto count = static_cast<std::size_t>(std::min<std::size_t>(
        list.size(), static_cast<std::size_t>(std::max(samples_per_level, 1))));
    for (std::size_t s = 0; s < count; ++s) {
      samples.push_back(list[(2 * s + 1) * list.size() / (2 * count)]);
    }
  }
  struct Sample {
    double bytes_per_line = 0.0;  // storage / (rows + columns)
    double entries_per_line = 0.0;
    double entries = 0.0;
    double seconds = 0.0;
  };
  std::vector<Sample> measured(samples.size());
  parallel_for(static_cast<std::int64_t>(samples.size()),
               [&](std::int64_t begin, std::int64_t end) {
                 for (std::int64_t s = begin; s < end; ++s) {
                   const BlockLeaf& leaf = leaves[samples[static_cast<std::size_t>(s)]];
                   const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaf.row_cluster)];
                   const Cluster& c = ct.clusters()[static_cast<std::size_t>(leaf.column_cluster)];
                   const double t0 = platform::wall_clock();
                   const SampleCost a = compress(rt.items(r), ct.items(c));
                   const double seconds = platform::wall_clock() - t0;
                   const double lines = 3.0 * static_cast<double>(r.size() + c.size());
                   measured[static_cast<std::size_t>(s)] = {a.bytes / lines, a.entries / lines,
                                                            a.entries, seconds};
                 }
               });
  // A few near-field leaves, evenly spread, timed.
  std::vector<std::size_t> near_picked;
  const auto near_count = std::min<std::size_t>(
      near_leaves.size(), static_cast<std::size_t>(std::max(near_samples, 0)));
  for (std::size_t s = 0; s < near_count; ++s) {
    near_picked.push_back(near_leaves[(2 * s + 1) * near_leaves.size() / (2 * near_count)]);
  }
  std::vector<double> near_seconds(near_picked.size(), 0.0), near_entries(near_picked.size());
  parallel_for(static_cast<std::int64_t>(near_picked.size()),
               [&](std::int64_t begin, std::int64_t end) {
                 for (std::int64_t s = begin; s < end; ++s) {
                   const BlockLeaf& leaf = leaves[near_picked[static_cast<std::size_t>(s)]];
                   const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaf.row_cluster)];
                   const Cluster& c = ct.clusters()[static_cast<std::size_t>(leaf.column_cluster)];
                   const double t0 = platform::wall_clock();
                   near(rt.items(r), ct.items(c));
                   near_seconds[static_cast<std::size_t>(s)] = platform::wall_clock() - t0;
                   near_entries[static_cast<std::size_t>(s)] =
                       9.0 * static_cast<double>(r.size()) * static_cast<double>(c.size());
                 }
               });
  double timed_entries = 0.0, timed_seconds = 0.0;
  for (std::size_t s = 0; s < near_picked.size(); ++s) {
    timed_entries += near_entries[s];
    timed_seconds += near_seconds[s];
  }
  if (timed_entries > 0.0) estimate.seconds_per_near_entry = timed_seconds / timed_entries;
  timed_entries = timed_seconds = 0.0;
  for (const Sample& m : measured) {
    timed_entries += m.entries;
    timed_seconds += m.seconds;
  }
  if (timed_entries > 0.0) estimate.seconds_per_far_entry = timed_seconds / timed_entries;
  estimate.sampled_leaves = static_cast<index_t>(samples.size());
  std::size_t next = 0;
  double low_rank = 0.0;
  for (const auto& [level, list] : admissible_by_level) {
    const auto count = std::min<std::size_t>(
        list.size(), static_cast<std::size_t>(std::max(samples_per_level, 1)));
    double bytes_per_line = 0.0;
    double entries_per_line = 0.0;
    for (std::size_t s = 0; s < count; ++s) {
      bytes_per_line += measured[next + s].bytes_per_line;
      entries_per_line += measured[next + s].entries_per_line;
    }
    next += count;
    bytes_per_line /= static_cast<double>(count);
    entries_per_line /= static_cast<double>(count);
    for (std::size_t k : list) {
      const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaves[k].row_cluster)];
      const Cluster& c = ct.clusters()[static_cast<std::size_t>(leaves[k].column_cluster)];
      const double lines = 3.0 * static_cast<double>(r.size() + c.size());
      const double full = 9.0 * static_cast<double>(r.size()) * static_cast<double>(c.size());
      low_rank += std::min(bytes_per_line * lines, full * static_cast<double>(sizeof(double)));
      estimate.entries += std::min(entries_per_line * lines, full);
    }
  }
  estimate.low_rank_bytes = low_rank;
  return estimate;
}

}  // namespace

StorageEstimate estimate_storage(const BlockTree& tree,
                                 const EntryGenerator& generator,
                                 const BuildOptions& options,
                                 int samples_per_level,
                                 int near_samples) {
  const bool single = single_precision_factors(options);
  return estimate_with(
      tree, options, 1, samples_per_level, near_samples,
      [&](std::span<const index_t> rows, std::span<const index_t> cols) {
        const AcaResult a = aca(generator, rows, cols, options.aca);
        return SampleCost{stored_bytes(a, single), a.entries_evaluated};
      },
      [&](std::span<const index_t> rows, std::span<const index_t> cols) {
        thread_local std::vector<double> out;
        out.resize(9 * rows.size() * cols.size());
        generator.dense_block(rows, cols, out.data());
      });
}

StorageEstimate estimate_storage(const BlockTree& tree,
                                 const PairedEntryGenerator& generator,
                                 const BuildOptions& options,
                                 int samples_per_level,
                                 int near_samples) {
  const bool single = single_precision_factors(options);
  return estimate_with(
      tree, options, 2, samples_per_level, near_samples,
      [&](std::span<const index_t> rows, std::span<const index_t> cols) {
        const std::array<AcaResult, 2> a = aca_pair(generator, rows, cols, options.aca);
        return SampleCost{stored_bytes(a[0], single) + stored_bytes(a[1], single),
                          a[0].entries_evaluated};
      },
      [&](std::span<const index_t> rows, std::span<const index_t> cols) {
        thread_local std::vector<double> first, second;
        first.resize(9 * rows.size() * cols.size());
        second.resize(first.size());
        generator.dense_block(rows, cols, first.data(), second.data());
      });
}

}  // namespace bem::hmatrix
