#include "matrices.h"

#include <algorithm>

namespace bem::test {

Matrix mtrans(const Problem& p) {
  const Matrix s = mtrans_scalar(p);
  Matrix m(p.ngl, p.ngl, "mtrans");
  for (index_t b = 1; b <= p.npt; ++b) {
    for (index_t a = 1; a <= p.npt; ++a) {
      for (int d = 1; d <= 3; ++d) m(dof(a, d), dof(b, d)) = s(a, b);
    }
  }
  return m;
}

void matrizgeqf(const Problem& p, Matrix& g, Matrix& h, bool h_in_rigidez, double* rigidez) {
  const index_t n = p.ngl;
  std::copy(g.data(), g.data() + n * n, rigidez);
  g.release();
  if (!h_in_rigidez) h.release();
  matrizgeqf_in_place(p, rigidez, h_in_rigidez ? &h : nullptr);
}

}  // namespace bem::test
