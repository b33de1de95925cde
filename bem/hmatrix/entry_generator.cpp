#include "entry_generator.h"

#include <cstddef>

namespace bem::hmatrix {

void EntryGenerator::dense_block(std::span<const index_t> rows,
                                 std::span<const index_t> cols,
                                 double* out) const {
  const auto m = static_cast<std::size_t>(3 * rows.size());
  for (std::size_t c = 0; c < cols.size(); ++c) {
    column_block(cols[c], rows, out + 3 * c * m);
  }
}

}  // namespace bem::hmatrix
