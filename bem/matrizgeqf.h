// The traction-to-force matrix mtrans and the result matrix
// rigidez = mtrans g^-1 h (or mtrans g^-1 without h), by two inversions and the products
// W1 = mtrans^-1, W2 = g W1, W2 = W2^-1, rigidez = W2 h.
//
// mtrans couples equal directions only, with the same scalar matrix M_s of order npt in each:
// mtrans = M_s (x) I3 in the degree-of-freedom order. So W1 = M_s^-1 (x) I3 is formed by
// inverting M_s, and g W1 skips the terms that are exactly zero; every entry comes out as the
// dense procedure gives it.
#pragma once

#include "problem.h"

namespace bem {

// Element e's part of M_s: me[a][b] (0-based local nodes) is the integral of N_a N_b over e,
// by the 3-point rule, exactly as M_s sums it.
void mtrans_element(const Problem& p, index_t e, double me[3][3]);

// M_s: the integral of N_a N_b over every element, scattered by the elements' point numbers
// (area/6 where a = b, area/12 where a != b); npt x npt.
Matrix mtrans_scalar(const Problem& p);

// mtrans = M_s (x) I3, ngl x ngl (the dense matrix of the procedure; kept for checks).
Matrix mtrans(const Problem& p);

// g := g (minv (x) I3) in place for g of order 3 npt (leading dimension ldg), minv of order
// npt: entry (i, (b, d)) becomes the sum over a = 1 ... npt, in this order, of
// g(i, (a, d)) minv(a, b). Row panels of g are copied out one at a time per thread.
void multiply_by_direction_blocks(index_t npt, const double* minv, double* g, index_t ldg);

// Bytes of working storage the element path holds at its peak beyond the caller's arrays,
// with `threads` workers: g and h, M_s^-1, the row panels of the product with it, the
// inversion's panel and product buffers, and the assembly's per-thread row buffers.
// Without h (h_in_rigidez false) g is assembled into the caller's rigidez and everything is
// done there: M_s^-1, the panels and the inversion's workspace remain.
double working_storage_bytes(const Problem& p, int threads, bool h_in_rigidez = true);

// Writes every entry of rigidez (ngl x ngl, column-major). g is overwritten and g and h are
// released on the way; beyond them the working storage is a few panels. A singular matrix
// ends the process.
void matrizgeqf(const Problem& p, Matrix& g, Matrix& h, bool h_in_rigidez, double* rigidez);

// rigidez = mtrans g^-1 for g given in rigidez itself (the library whose result leaves h
// out): g (M_s^-1 (x) I3) in place, then its inverse in place. The same results as
// matrizgeqf without h, with no matrix of order ngl beyond rigidez.
void matrizgeqf_in_place(const Problem& p, double* rigidez);

}  // namespace bem
