// The core's matrices in the forms the tests compare: mtrans dense, g and h in matrices of
// their own, and the result matrix from them.
#pragma once

#include "bem/calculo.h"
#include "bem/matrizgeqf.h"

namespace bem::test {

// mtrans = M_s (x) I3, ngl x ngl: the dense matrix of the procedure.
Matrix mtrans(const Problem& p);

// assemble() into matrices of order ngl.
template <class Traits>
void assemble(const Problem& p, const HammerRule& rule, Matrix& g, Matrix& h) {
  bem::assemble<Traits>(p, rule, g.data(), h.data());
}

// matrizgeqf_in_place from g and h of their own: g is copied into rigidez and released, h is
// released too (at once when the result leaves it out).
void matrizgeqf(const Problem& p, Matrix& g, Matrix& h, bool h_in_rigidez, double* rigidez);

}  // namespace bem::test
