#include "storage_estimate.h"

#include <algorithm>
#include <map>
#include <vector>

#include "../parallel.h"

namespace bem::hmatrix {

StorageEstimate estimate_storage(const BlockTree& tree,
                                 const EntryGenerator& generator,
                                 const BuildOptions& options,
                                 int samples_per_level) {
  const ClusterTree& rt = tree.rows();
  const ClusterTree& ct = tree.columns();
  const auto& leaves = tree.leaves();
  StorageEstimate estimate;
  std::map<int, std::vector<std::size_t>> admissible_by_level;
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaves[k].row_cluster)];
    const Cluster& c = ct.clusters()[static_cast<std::size_t>(leaves[k].column_cluster)];
    if (leaves[k].low_rank) {
      admissible_by_level[r.level].push_back(k);
    } else {
      const double entries = 9.0 * static_cast<double>(r.size()) * static_cast<double>(c.size());
      estimate.dense_bytes += entries * static_cast<double>(sizeof(double));
      estimate.entries += entries;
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
  };
  std::vector<Sample> measured(samples.size());
  const bool single = single_precision_factors(options);
  parallel_for(
      static_cast<std::int64_t>(samples.size()), [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t s = begin; s < end; ++s) {
          const BlockLeaf& leaf = leaves[samples[static_cast<std::size_t>(s)]];
          const Cluster& r = rt.clusters()[static_cast<std::size_t>(leaf.row_cluster)];
          const Cluster& c = ct.clusters()[static_cast<std::size_t>(leaf.column_cluster)];
          const AcaResult a = aca(generator, rt.items(r), ct.items(c), options.aca);
          const double lines = 3.0 * static_cast<double>(r.size() + c.size());
          const double factor_bytes = static_cast<double>(a.low_rank.bytes());
          const double bytes = static_cast<double>(a.dense_entries.size() * sizeof(double)) +
                               (single ? 0.5 * factor_bytes : factor_bytes);
          measured[static_cast<std::size_t>(s)] = {bytes / lines, a.entries_evaluated / lines};
        }
      });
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

}  // namespace bem::hmatrix
