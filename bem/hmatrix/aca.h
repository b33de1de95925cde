// Adaptive cross approximation of an admissible block of 3 x 3 blocks, with a dense fallback.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "entry_generator.h"
#include "low_rank.h"

namespace bem::hmatrix {

enum class Pivoting {
  block,   // pivot on the 3 x 3 block of largest Frobenius norm, rank up to 3 per step
  scalar,  // classic partial pivoting on single entries, rank 1 per step (for comparison)
};

struct AcaOptions {
  double eps = 1e-4;  // relative Frobenius tolerance of the approximation
  Pivoting pivoting = Pivoting::block;
  bool recompress = true;  // QR and SVD of the factors, truncated at eps
  // Row points checked, unused, before the approximation is accepted: a residual above the
  // tolerance's share at any of them (a zero pivot row in a block that is not zero, ACA's
  // known failure) continues the approximation from it.
  int check_rows = 2;
};

struct AcaResult {
  LowRank low_rank;  // the approximation, when not dense
  // Stored dense: ACA had not converged at rank 3/4 of the block's smaller side (entries from
  // the generator), or the recompressed factors would take at least the dense storage
  // (entries from the factors).
  bool dense = false;
  std::vector<double> dense_entries;  // 3|rows| x 3|cols| when dense
  index_t rows_evaluated = 0;         // row blocks asked of the generator
  index_t columns_evaluated = 0;      // column blocks asked of the generator
  index_t aca_rank = 0;               // rank before recompression
  double entries_evaluated = 0.0;     // entries asked of the generator, dense ones included
};

// Approximates the block rows x cols (the caller's point indices) of the generator's matrix.
// Deterministic: the same inputs give the same factors bit for bit.
AcaResult aca(const EntryGenerator& generator,
              std::span<const index_t> rows,
              std::span<const index_t> cols,
              const AcaOptions& options);

// Approximates the block rows x cols of both matrices of a paired generator at once: every
// row point taken gives the rows of both from one call; each matrix pivots on its own largest
// 3 x 3 block of that row (a column point both choose is asked once), the next row point is
// the one of largest share of the new columns over both (each relative to its matrix's norm),
// and the approximation stops when both have converged. Each result is recompressed (or falls
// back to dense) on its own. The counts of evaluated blocks and entries are those of the
// shared calls, the same in both results: count them once. Block pivoting only.
// Deterministic as aca().
std::array<AcaResult, 2> aca_pair(const PairedEntryGenerator& generator,
                                  std::span<const index_t> rows,
                                  std::span<const index_t> cols,
                                  const AcaOptions& options);

}  // namespace bem::hmatrix
