// The storage an H-matrix will take, estimated before it is built.
#pragma once

#include <cstddef>

#include "block_tree.h"
#include "entry_generator.h"
#include "hmatrix.h"

namespace bem::hmatrix {

// Bytes are counted in doubles so that a matrix beyond a 32-bit process is still told apart.
struct StorageEstimate {
  double dense_bytes = 0.0;         // the near-field leaves: exact
  double single_dense_bytes = 0.0;  // of which stored in single precision
  // The first matrix's diagonal leaves (a cluster with itself), in double: the blocks that the
  // block-diagonal preconditioner factors, and so what its application reads.
  double diagonal_bytes = 0.0;
  double low_rank_bytes = 0.0;  // the admissible leaves: from the sampled ranks
  index_t sampled_leaves = 0;   // admissible leaves compressed for the estimate
  // Entries the build will ask of the generator (near field exact, admissible leaves from the
  // samples' row and column blocks): the measure of the build's work.
  double entries = 0.0;
  double dense_entries = 0.0;  // of which in the near field

  // The cost of an entry, timed on this mesh while the samples were built (seconds of one
  // thread): the admissible samples' and a few near-field leaves' (0 when none was timed).
  double seconds_per_far_entry = 0.0;
  double seconds_per_near_entry = 0.0;

  double total_bytes() const { return dense_bytes + low_rank_bytes; }
  // The build's seconds on `threads` threads at the timed costs.
  double build_seconds(int threads) const;
};

// The near field counted exactly; the admissible leaves grouped by the level of their row
// cluster, up to samples_per_level leaves of each level (evenly spread over the level's leaves
// in order) compressed as the build will, and every leaf of the level given the storage per
// row and column of its level's samples (capped at the leaf's dense storage). Deterministic.
// The wall seconds per stored byte and right-hand side of an H-matrix product on the threads
// of parallel_for, timed on this machine (passes over 32 MiB of leaf-sized blocks shared out
// among the threads as the product shares its leaves, all threads streaming at once, six
// right-hand sides at a time as GMRES applies the motions): dense leaves (axpy), low-rank
// factors in double and in single precision (half dot products, half axpy). Timed with the
// threads together because a second thread streaming beside the first does not double the
// rate: on this 2-core machine a pass (and the route's products) took 0.55 to 0.7 of one
// thread's time when the second core was free, and as long as one thread's when other work
// held it.
struct ProductCost {
  double dense_per_byte = 0.0;
  double single_dense_per_byte = 0.0;
  double double_factor_per_byte = 0.0;
  double single_factor_per_byte = 0.0;
};
// Only the costs of the precision the factors are stored in are timed (the others stay 0):
// two passes in double, three in single.
ProductCost product_cost(bool single_precision);

// near_samples near-field leaves (evenly spread) are computed and timed as well.
StorageEstimate estimate_storage(const BlockTree& tree,
                                 const EntryGenerator& generator,
                                 const BuildOptions& options,
                                 int samples_per_level = 3,
                                 int near_samples = 8);

// The same for both matrices of a paired generator built by HMatrix::build_pair: the storage
// of both, and the entries (and their cost) of the shared calls, counted once.
StorageEstimate estimate_storage(const BlockTree& tree,
                                 const PairedEntryGenerator& generator,
                                 const BuildOptions& options,
                                 int samples_per_level = 3,
                                 int near_samples = 8);

}  // namespace bem::hmatrix
