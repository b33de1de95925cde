#include "dense.h"

#include <algorithm>

#include "bem/numerics/gemm.h"
#include "bem/numerics/inverse.h"
#include "bem/parallel.h"

namespace bem::numerics::test {

void multiply(index_t n, const double* a, const double* b, double* c) {
  if (n <= 0) return;
  const ThreadTeam team;
  std::fill(c, c + n * n, 0.0);
  const int tasks = detail::useful_tasks(thread_count(), n, n, n);
  const auto buffers = allocate_reals(tasks * detail::gemm_buffer_size(), "multiply");
  detail::gemm_accumulate_split(tasks, false, n, n, n, false, detail::column_major(a, n),
                                detail::column_major(b, n), c, n, buffers.get());
}

double inverse(index_t n, const double* a, index_t lda, double* ainv, index_t ldainv) {
  for (index_t j = 0; j < n; ++j) std::copy(a + j * lda, a + j * lda + n, ainv + j * ldainv);
  return inverse_in_place(n, ainv, ldainv);
}

}  // namespace bem::numerics::test
